/*
 * Turns command-line arguments into a run of the specification checker or a print of the slot
 * reference, and maps the outcome to an exit code. For a check, the arguments are parsed
 * completely before the file is touched; the file is then opened, examined by check_specification
 * and closed before the findings are printed. Usage and opening errors go to `err`, so `out`
 * carries results alone.
 */
#include "cli/check_command.h"

#include "cli/commands.h"
#include "cli/file_problems.h"
#include "cli/usage.h"
#include "host/object_file.h"
#include "spec/spec_check.h"
#include "spec/vocabulary.h"

namespace kivra {
namespace {

// Returns kExitUsage so that a caller reports and leaves in one statement. The usage table must
// hold an entry for "check", because the looked-up pointer is dereferenced directly.
int check_usage(std::ostream& err, std::string_view message) {
  err << "kivra: check: " << message << "\n" << command_synopsis(*find_command_usage("check"));
  return kExitUsage;
}

}  // namespace

int run_check_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string spec, searches = "_s_all_";
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--searches") {
      if (i + 1 >= args.size()) return check_usage(err, "--searches needs a value (NAME)");
      searches = args[++i];
    } else if (a.rfind("--searches=", 0) == 0) {
      // 11 is the length of "--searches=", so "--searches=abc" gives "abc".
      searches = a.substr(11);
    } else if (!a.empty() && a[0] == '-') {
      return check_usage(err, "unknown option " + a);
    } else if (spec.empty()) {
      // An empty argument leaves `spec` empty and so counts as no specification given.
      spec = object_path_argument(a);
    } else {
      return check_usage(err, "more than one specification given");
    }
  }
  if (spec.empty()) return check_usage(err, "no specification given");

  if (std::string problem = object_file_problem(spec); !problem.empty()) {
    err << "kivra: check: " << problem << "\n";
    return kExitUsage;
  }
  std::unique_ptr<ObjectFiles> files = make_sqlite_object_files();
  if (files->open_read(spec) != 0) {
    err << "kivra: check: cannot open " << object_file_disk_path(spec);
    if (!files->last_error().empty()) err << ": " << files->last_error();
    err << "\n";
    return kExitUsage;
  }
  std::vector<SpecFinding> findings = check_specification(*files, spec, searches);
  files->close_discard(spec);
  for (const SpecFinding& f : findings) out << spec << ": " << format_finding(f) << "\n";
  if (findings.empty()) {
    out << spec << ": no problems found\n";
    return kExitOk;
  }
  out << spec << ": " << findings.size() << (findings.size() == 1 ? " problem" : " problems")
      << "\n";
  return kExitFailed;
}

int run_reference_command(const std::vector<std::string>& args, std::ostream& out,
                          std::ostream& err) {
  if (!args.empty()) {
    err << "kivra: reference: takes no arguments\n";
    return kExitUsage;
  }
  out << vocabulary_markdown();
  return kExitOk;
}

}  // namespace kivra

#include "cli/check_command.h"

#include "cli/commands.h"
#include "host/object_file.h"
#include "spec/spec_check.h"
#include "spec/vocabulary.h"

namespace kivra {
namespace {

constexpr std::string_view kCheckUsage =
    "usage: kivra check SPEC [--searches NAME]\n"
    "  Reads every object the search list reaches and reports, one line each, malformed\n"
    "  patterns, slot names the loader does not read, keyword values outside their set,\n"
    "  objects that do not exist and variables that no pattern captures.\n"
    "  Exit status: 0 clean, 1 problems found, 2 usage error or unreadable SPEC.\n";

int check_usage(std::ostream& err, std::string_view message) {
  err << "kivra: check: " << message << "\n" << kCheckUsage;
  return kExitUsage;
}

}  // namespace

int run_check_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string spec, searches = "_s_all_";
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      out << kCheckUsage;
      return kExitOk;
    }
    if (a == "--searches") {
      if (i + 1 >= args.size()) return check_usage(err, "--searches needs a value (NAME)");
      searches = args[++i];
    } else if (a.rfind("--searches=", 0) == 0) {
      searches = a.substr(11);
    } else if (!a.empty() && a[0] == '-') {
      return check_usage(err, "unknown option " + a);
    } else if (spec.empty()) {
      spec = object_path_argument(a);
    } else {
      return check_usage(err, "more than one specification given");
    }
  }
  if (spec.empty()) return check_usage(err, "no specification given");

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
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    out << "usage: kivra reference\n  Prints the reference of the specification's objects and "
           "slots (Markdown).\n";
    return kExitOk;
  }
  if (!args.empty()) {
    err << "kivra: reference: takes no arguments\n";
    return kExitUsage;
  }
  out << vocabulary_markdown();
  return kExitOk;
}

}  // namespace kivra

/*
 * Dispatches a command line to its command and carries out load, copy, import and export itself.
 * run_command_line answers help and version requests first, checks the options against the usage
 * table, then passes the remaining arguments on; each command returns the exit code. The commands
 * here share the process-wide run of process_load_run, whose host supplies the object files. A
 * load also sets state in that run and in the selection dialog before process_load_data starts,
 * and takes its trace pointer out again afterwards.
 */
#include "cli/commands.h"

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/check_command.h"
#include "cli/file_problems.h"
#include "cli/load_summary.h"
#include "cli/match_command.h"
#include "cli/project_command.h"
#include "cli/trace_page.h"
#include "cli/trace_why.h"
#include "cli/usage.h"
#include "host/disk_files.h"
#include "host/interchange.h"
#include "host/trace_jsonl.h"
#include "run/entry.h"

namespace kivra {
namespace {

// Returns kExitUsage, so a parser can report the error and stop with a single return statement.
int usage_error(std::ostream& err, std::string_view message) {
  err << "kivra: " << message << "\n" << general_usage();
  return kExitUsage;
}

// "kivra: COMMAND: X does not exist" and the like, for a file argument.
int file_error(std::ostream& err, std::string_view command, const std::string& problem) {
  err << "kivra: " << command << ": " << problem << "\n";
  return kExitFailed;
}

// Takes the value of "--name VALUE" or "--name=VALUE".
bool take_value(const std::vector<std::string>& args, size_t& i, std::string_view name,
                std::string& value) {
  // In the two-word form `i` moves onto the value, so the caller's own ++i then steps past it:
  // with "--report a.txt" at 0 and 1, `i` leaves here as 1. The "=" form leaves `i` alone. A name
  // that stands last without a value is not taken, and parse_load then reports it as an unknown
  // option.
  const std::string& a = args[i];
  if (a == name && i + 1 < args.size()) {
    value = args[++i];
    return true;
  }
  // The size test comes first because it makes a[name.size()] a valid index; the '=' keeps
  // "--reports" from passing as "--report".
  if (a.size() > name.size() && a.compare(0, name.size(), name) == 0 && a[name.size()] == '=') {
    value = a.substr(name.size() + 1);
    return true;
  }
  return false;
}

// `switches` is filled by both --searches and --preview, so the have_ flags are what tells the two
// apart. `have_selection` likewise tells an option that was given from one left out, which
// load_command passes on as a null pointer.
struct LoadOptions {
  std::string spec, report, output, switches, selection;
  std::string trace;  // --trace: the trace's file name without .jsonl or .html
  bool have_selection = false, have_preview = false, have_searches = false, verbose = false;
  bool quiet = false, json = false, replace = false;
  bool have_choice = false, decline = false;
  std::vector<std::string> choice;  // --choose: the models to confirm with
};

// Empty items are dropped: "a,,b" gives "a" and "b", and an empty text gives no items.
std::vector<std::string> split_commas(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    std::string item = text.substr(start, comma - start);
    if (!item.empty()) items.push_back(item);
    // Must come before `start` is advanced: npos + 1 wraps to 0 and the loop would begin again.
    // The last item needs no special case, since substr cuts an overlong count at the end of the
    // text.
    if (comma == std::string::npos) return items;
    start = comma + 1;
  }
}

// The dialog answers need the dialog, which only the preview flag s shows.
int check_dialog_answer(const LoadOptions& o, std::ostream& err) {
  if (o.have_choice && o.decline) {
    return usage_error(err, "load: --choose and --decline cannot be combined");
  }
  if ((o.have_choice || o.decline) && !parse_preview_switch(o.switches.c_str()).show_dialog) {
    return usage_error(err,
                       "load: --choose and --decline answer the selection dialog, "
                       "which only --preview with the flag s shows");
  }
  return kExitOk;
}

// Options may stand before or after the specification, and a repeated option overwrites the
// earlier value. Combinations are judged only after the loop, when every argument has been seen.
int parse_load(const std::vector<std::string>& args, LoadOptions& o, std::ostream& err) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string v;
    if (take_value(args, i, "--report", v)) {
      o.report = v;
    } else if (take_value(args, i, "--output", v)) {
      o.output = object_path_argument(v);
    } else if (take_value(args, i, "--searches", v)) {
      o.switches = v;
      o.have_searches = true;
    } else if (take_value(args, i, "--selection", v)) {
      o.selection = object_path_argument(v);
      o.have_selection = true;
    } else if (a == "--preview" || a.rfind("--preview=", 0) == 0) {
      // "--preview" has 9 characters and "--preview=" has 10, so "--preview=s" becomes "-ps",
      // while both "--preview" and "--preview=" become "-p".
      o.switches = "-p" + (a.size() > 9 ? a.substr(10) : std::string());
      o.have_preview = true;
    } else if (take_value(args, i, "--trace", v)) {
      o.trace = trace_base(v);
      if (o.trace.empty()) return usage_error(err, "load: --trace needs a file name");
    } else if (take_value(args, i, "--choose", v)) {
      o.choice = split_commas(v);
      o.have_choice = true;
    } else if (a == "--decline") {
      o.decline = true;
    } else if (a == "--verbose") {
      o.verbose = true;
    } else if (a == "--replace") {
      o.replace = true;
    } else if (a == "--quiet") {
      o.quiet = true;
    } else if (a == "--json") {
      o.json = true;
    } else if (!a.empty() && a[0] == '-') {
      return usage_error(err, "load: unknown option " + a);
    } else if (o.spec.empty()) {
      o.spec = object_path_argument(a);
    } else {
      return usage_error(err, "load: more than one specification given");
    }
  }
  if (o.spec.empty()) return usage_error(err, "load: no specification given");
  if (o.have_preview && o.have_searches) {
    return usage_error(err, "load: --preview and --searches cannot be combined");
  }
  // Left to the end because it reads `switches`, which a later --preview or --searches may still
  // change.
  return check_dialog_answer(o, err);
}

// The largest document import reads: a file still growing past it (or a
// file of that size) is refused rather than read without end.
constexpr size_t kDocumentLimit = size_t{1} << 30;

// Reads a whole regular file; false with the reason in `error`.
bool read_whole_file(const std::string& path, std::string& text, std::string& error) {
  error = why_not_a_regular_file(path);
  if (!error.empty()) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot be opened";
    return false;
  }
  text.clear();
  char buffer[1 << 16];
  // The last read usually comes up short and fails, yet gcount() still tells how many bytes
  // arrived; without that second test the tail of the file would be lost.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<size_t>(in.gcount()));
    // Tested after each append, so the text outgrows the limit by at most one buffer of 65536
    // bytes before the read stops.
    if (text.size() > kDocumentLimit) {
      error = "larger than 1 GiB";
      return false;
    }
  }
  // Reaching the end sets only the eof and fail bits; bad() singles out a real read error, which
  // would otherwise pass as a shorter document.
  if (in.bad()) {
    error = "cannot be read";
    return false;
  }
  return true;
}

// Ends the trace of a load and writes its page, whatever became of the load:
// a failed load is where the trace helps most.
bool finish_trace(JsonlTraceWriter& trace, const std::string& base, bool quiet, std::ostream& err) {
  // The order matters: the load's end is recorded while the writer is open, and the page is made
  // from the .jsonl file only after it has been closed.
  trace.end_load();
  if (!trace.close()) {
    err << "kivra: cannot write the trace " << base << ".jsonl\n";
    return false;
  }
  std::string error;
  if (!make_trace_page(base + ".jsonl", base + ".html", TraceLimits{}, error)) {
    err << "kivra: " << error << "\n";
    return false;
  }
  if (!quiet) err << "kivra: trace in " << base << ".jsonl, its page in " << base << ".html\n";
  return true;
}

}  // namespace

std::string object_path_argument(std::string_view arg) {
  constexpr std::string_view ext = ".kvo";
  // The strict comparison keeps an argument that is just ".kvo" whole. One suffix is removed at
  // most: "a.kvo" gives "a", "a.kvo.kvo" gives "a.kvo".
  if (arg.size() > ext.size() && arg.substr(arg.size() - ext.size()) == ext) {
    arg.remove_suffix(ext.size());
  }
  return std::string(arg);
}

// Runs in stages: parse, check the specification file, set up the process-wide state, load, finish
// the trace, then report. A load that never ran returns kExitUsage; one that ran but did not end
// normally returns kExitFailed, after its summary.
int load_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  LoadOptions o;
  if (int rc = parse_load(args, o, err); rc != kExitOk) return rc;
  if (std::string problem = object_file_problem(o.spec); !problem.empty()) {
    return file_error(err, "load", problem);
  }
  set_status_verbose(o.verbose);
  // JSON output silences the status as --quiet does.
  set_status_quiet(o.quiet || o.json);
  if (o.have_choice) process_selection_dialog().choose(o.choice);
  if (o.decline) process_selection_dialog().decline();
  JsonlTraceWriter trace;
  if (!o.trace.empty() && !trace.open(o.trace + ".jsonl")) {
    err << "kivra: cannot create the trace " << o.trace << ".jsonl\n";
    return kExitFailed;
  }
  // The run outlives this function but `trace` is a local, so the pointer is set only around the
  // load and cleared right after it.
  if (!o.trace.empty()) process_load_run().host.trace = &trace;
  auto started = std::chrono::steady_clock::now();
  process_load_run().replace_output = o.replace;
  LoadOutcome outcome =
      process_load_data(0, o.spec.c_str(), o.report.c_str(), o.output.c_str(), o.switches.c_str(),
                        o.have_selection ? o.selection.c_str() : nullptr);
  process_load_run().host.trace = nullptr;
  // A trace that cannot be finished ends the command here, before any summary, even when the load
  // itself completed.
  if (!o.trace.empty() && !finish_trace(trace, o.trace, o.quiet || o.json, err)) return kExitFailed;
  if (!outcome.ran) {
    err << "kivra: no load took place";
    // The first cause that fits is named, with the length test ahead of the others; when none
    // fits, the bare message stands.
    if (o.spec.size() > 511 || o.report.size() > 511 || o.output.size() > 511 ||
        o.selection.size() > 511 || o.switches.size() > 511) {
      err << ": an argument is longer than 511 characters";
    } else if (o.have_selection && !o.have_preview) {
      err << ": the selection file " << o.selection << " cannot be used";
    } else if (outcome.declined) {
      err << ": the choice of models was declined";
    }
    err << "\n";
    return kExitUsage;
  }
  LoadReport report;
  report.run = &process_load_run();
  report.completed = outcome.status == kRunNormalEnd;
  // The clock is read after the trace is finished, so a traced load's time includes writing its
  // page.
  report.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (!report.completed) {
    const std::string& reason = process_load_run().final_message;
    report.reason = reason.empty() ? "the run was cancelled" : reason;
  }
  // --json wins over --quiet: with both given, the summary is still printed as JSON.
  if (o.json) {
    out << summary_json(report);
  } else if (!o.quiet) {
    out << summary_text(report);
  }
  int rc = kExitOk;
  if (!report.completed) {
    err << "kivra: the load did not complete: " << report.reason << "\n";
    rc = kExitFailed;
  }
  // Checked apart from completion, so a load that completed can still return kExitFailed, and both
  // messages can appear.
  if (!outcome.timing_failure.empty()) {
    err << "kivra: " << outcome.timing_failure << "\n";
    rc = kExitFailed;
  }
  return rc;
}

int copy_command(const std::vector<std::string>& args, std::ostream& err) {
  if (args.size() != 2) return usage_error(err, "copy: expected SRC and DST");
  if (std::string problem = object_file_problem(args[0]); !problem.empty()) {
    return file_error(err, "copy", problem);
  }
  std::string src = object_path_argument(args[0]), dst = object_path_argument(args[1]);
  LoadRun& run = process_load_run();
  // copy_data reports success with 1, unlike the import and export calls below, where 0 means
  // success.
  if (copy_data(*run.host.files, *run.host.util, src.c_str(), dst.c_str()) == 1) return kExitOk;
  err << "kivra: cannot copy " << src << " to " << dst;
  if (!run.host.files->last_error().empty()) err << ": " << run.host.files->last_error();
  err << "\n";
  return kExitFailed;
}

int import_command(const std::vector<std::string>& args, std::ostream& err) {
  if (args.size() != 2) return usage_error(err, "import: expected JSON and OBJ");
  if (std::string problem = json_file_problem(args[0]); !problem.empty()) {
    return file_error(err, "import", problem);
  }
  std::string text, error;
  if (!read_whole_file(args[0], text, error)) {
    err << "kivra: cannot read " << args[0] << ": " << error << "\n";
    return kExitFailed;
  }
  // The suffix is removed for the object file calls; object_file_disk_path turns the result back
  // into the name on disk for comparing with the error text.
  std::string obj = object_path_argument(args[1]);
  if (import_object_file(*process_load_run().host.files, text, obj, error) != 0) {
    // An error about the document says where in it; one about OBJ names OBJ.
    bool about_obj = error.rfind(object_file_disk_path(obj), 0) == 0;
    return file_error(err, "import", about_obj ? error : args[0] + ": " + error);
  }
  return kExitOk;
}

int export_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty() || args.size() > 2) return usage_error(err, "export: expected OBJ [JSON]");
  if (std::string problem = object_file_problem(args[0]); !problem.empty()) {
    return file_error(err, "export", problem);
  }
  std::string json, error;
  std::string obj = object_path_argument(args[0]);
  // Tested before anything is written, because replacing the target would otherwise overwrite the
  // very object file being exported.
  if (args.size() == 2 && same_file(args[1], object_file_disk_path(obj))) {
    err << "kivra: export: " << args[1] << " is the object file itself; it is left as it was\n";
    return kExitFailed;
  }
  if (export_object_file(*process_load_run().host.files, obj, json, error) != 0) {
    err << "kivra: " << error << "\n";
    return kExitFailed;
  }
  if (args.size() == 1) {
    out << json;
    // The stream's state decides the code, so a failed write to `out` is not taken for success.
    return out ? kExitOk : kExitFailed;
  }
  // The document replaces an existing one only once it is written whole.
  remove_stale_temporaries(args[1]);
  if (!replace_file_with_text(args[1], json, error)) {
    err << "kivra: " << error << "\n";
    return kExitFailed;
  }
  return kExitOk;
}

// An unknown command has no usage entry, so it skips the option checks, matches none of the names
// below and ends in the usage error.
int run_command_line(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return usage_error(err, "no command given");
  const std::string& cmd = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (cmd == "--help" || cmd == "-h" || cmd == "help") {
    out << "kivra " << KIVRA_VERSION << ": loads process-simulation reports into object files.\n\n"
        << general_usage();
    return kExitOk;
  }
  if (cmd == "--version") {
    out << "kivra " << KIVRA_VERSION << "\n";
    return kExitOk;
  }
  // Every command has its entry in the usage table (cli/usage.cc).
  if (const CommandUsage* usage = find_command_usage(cmd)) {
    if (asks_for_help(rest, *usage)) {
      out << command_help(*usage);
      return kExitOk;
    }
    // Catches an option without its value before the command's own parser runs, so the message can
    // name what is missing.
    if (std::string missing = missing_option_value(rest, *usage); !missing.empty()) {
      err << "kivra: " << missing << "\n"
          << command_synopsis(*usage) << "kivra " << cmd << " --help shows its options.\n";
      return kExitUsage;
    }
  }
  if (cmd == "load") return load_command(rest, out, err);
  if (cmd == "copy") return copy_command(rest, err);
  if (cmd == "import") return import_command(rest, err);
  if (cmd == "export") return export_command(rest, out, err);
  if (cmd == "match") return run_match_command(rest, out, err);
  if (cmd == "project") return run_project_command(rest, err);
  if (cmd == "check") return run_check_command(rest, out, err);
  if (cmd == "reference") return run_reference_command(rest, out, err);
  if (cmd == "why") {
    int rc = why_command(*process_load_run().host.files, rest, out, err);
    // The synopsis is added here for `why` after its usage errors; the other commands' codes are
    // returned as they come.
    if (rc == kExitUsage) err << command_synopsis(*find_command_usage("why"));
    return rc;
  }
  return usage_error(err, "unknown command " + cmd);
}

}  // namespace kivra

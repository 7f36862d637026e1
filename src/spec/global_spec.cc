#include "spec/global_spec.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/disk_files.h"
#include "host/text_list.h"

namespace kivra {
namespace {

std::string read_global_slot(SpecRun& run, std::string_view slot) {
  std::string text;
  double number = 0;
  run.host.files->read_slot(run.spec_path, kGlobalSpecObject, slot, text, number);
  return text;
}

// A folder cannot take the output report.
bool is_folder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int give_up(SpecRun& run, std::string message, int status) {
  show_final_message(run, message);
  return status;
}

// The failure of an open or a create of the output object file, with the
// library's reason (which names the file).
int output_failure(SpecRun& run, std::string_view what, std::string_view reason) {
  std::string message(what);
  if (!reason.empty()) message.append(": ").append(reason);
  return give_up(run, message, kRunFileError);
}

// Opens the output object file when something exists at its path (a file
// that cannot be read included: it is not created over), else creates it. A
// path too long for the run is refused with the failure of the case.
int open_output_object(SpecRun& run) {
  ObjectFiles& files = *run.host.files;
  const std::string disk = object_file_disk_path(run.output_path);
  std::error_code ec;
  const bool exists = std::filesystem::exists(std::filesystem::symlink_status(disk, ec));
  const bool too_long = run.output_path.size() > kPathLimit;
  run.output_existed = exists;
  if (exists && run.replace_output && !too_long) {
    // The old file stays until the run is kept: a failed or stopped run
    // leaves it as it was.
    if (files.is_open(run.output_path) || files.create_replacing(run.output_path) != 0) {
      return output_failure(
          run, "Cannot create output object file",
          files.is_open(run.output_path) ? disk + ": it is open already" : files.last_error());
    }
  } else if (exists) {
    status_line(
        run, kStatusDetail,
        "Output object file " + disk + " exists: its objects are kept and the load adds to them");
    if (too_long)
      return output_failure(run, "Cannot open output object file", disk + ": path too long");
    // The file open already is the specification: the run would write its
    // output into it and then close it discarding.
    if (files.is_open(run.output_path)) {
      return output_failure(run, "Cannot open output object file", disk + ": it is open already");
    }
    if (files.open(run.output_path) != 0) {
      return output_failure(run, "Cannot open output object file", files.last_error());
    }
  } else if (too_long || run.output_path.empty()) {
    return output_failure(
        run, "Cannot create output object file",
        run.output_path.empty() ? "no output object file is named" : disk + ": path too long");
  } else if (files.create(run.output_path) != 0) {
    return output_failure(run, "Cannot create output object file", files.last_error());
  }
  run.output_open = true;
  return 1;
}

// A run whose files are not all distinct would overwrite one with another
// (the output report truncating the report or the specification, the timing
// report replacing the report): refused before anything is written, naming
// both files.
int check_distinct_files(SpecRun& run, const std::string& log_path) {
  struct Named {
    const char* role;
    std::string path;
  };
  const Named files[] = {
      {"the specification", object_file_disk_path(run.spec_path)},
      {"the report", run.report_path},
      {"the output report", log_path},
      {"the output object file", object_file_disk_path(run.output_path)},
      {"the timing report", run.timing_report},
  };
  for (size_t i = 0; i < std::size(files); ++i) {
    for (size_t j = i + 1; j < std::size(files); ++j) {
      if (!same_file(files[i].path, files[j].path)) continue;
      run.timing_report.clear();  // the timing report may be one of the two: not written
      return give_up(run,
                     "Files of the run are one file: " + std::string(files[i].role) + " " +
                         files[i].path + " and " + files[j].role + " " + files[j].path,
                     kRunFileError);
    }
  }
  return 1;
}

void write_fixed_objects(SpecRun& run) {
  ObjectFiles& files = *run.host.files;
  std::string version = run.host.registry->current_version();
  if (version.size() > 255) version.resize(255);
  if (!version.empty()) {
    files.create_object(run.output_path, "TEV Information");
    files.write_slot(run.output_path, "TEV Information", "version", kStoreReplace, version, 0);
  }
  files.create_object(run.output_path, "_parent_object_");
  files.create_object(run.output_path, "_other_object_");
  files.create_object(run.output_path, "_substitute_parent_object_");
}

}  // namespace

void parse_page_breaks(std::string list, std::array<int, 11>& codes) {
  std::string item;
  size_t n = 0;
  while (n < 10 && take_first_item(list, item) == 0) {
    codes[n++] = text_to_int(item.substr(0, 99));
  }
  if (n < 10) codes[n] = kPageBreakEnd;
  codes[10] = kPageBreakEnd;  // a full table is still terminated for the reader
}

int read_global_spec(SpecRun& run) {
  run.report_path = read_global_slot(run, "ascii file");
  if (!run.args.report.empty()) run.report_path = run.args.report;
  // Only a regular file is a report: a device or a pipe may never end, and
  // cannot be read again from the top for the next search.
  struct stat st {};
  const std::string not_a_file =
      ::stat(run.report_path.c_str(), &st) == 0 ? why_not_a_regular_file(run.report_path) : "";
  if (run.report_path.size() > kPathLimit || !not_a_file.empty() ||
      !run.report_file.open(run.report_path)) {
    return give_up(run,
                   "Cannot open ascii file: " + run.report_path +
                       (not_a_file.empty() ? "" : ": " + not_a_file),
                   kRunFileError);
  }
  // A scan through a huge report sees Stop too.
  run.report_file.set_stop_check([&run] { return poll_stop(run) != 0; });

  std::string log_path = read_global_slot(run, "output report");
  run.output_path = read_global_slot(run, "output object");
  if (!run.args.output.empty()) run.output_path = run.args.output;
  if (int status = check_distinct_files(run, log_path); status != 1) return status;

  if (log_path.size() <= kPathLimit && !log_path.empty() && !is_folder(log_path)) {
    run.log_file = std::fopen(log_path.c_str(), "wb");
  }
  if (run.log_file == nullptr) {
    return give_up(run, "Cannot create output report file: " + log_path, kRunReportError);
  }
  run.log_path = log_path;

  if (int status = open_output_object(run); status != 1) return status;
  write_fixed_objects(run);

  run.input_type = read_global_slot(run, "input file type");
  std::string page_breaks = read_global_slot(run, "page breaks");
  run.global_null_variables = read_global_slot(run, "null variable");
  parse_page_breaks(std::move(page_breaks), run.page_break_chars);
  return 1;
}

}  // namespace kivra

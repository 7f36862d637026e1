#include "spec/global_spec.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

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

// Opens the output object file when it exists on disk, else creates it. A
// path too long for the run is refused with the failure of the case.
int open_output_object(SpecRun& run) {
  ObjectFiles& files = *run.host.files;
  bool exists = false;
  if (std::FILE* f = std::fopen(object_file_disk_path(run.output_path).c_str(), "rb")) {
    exists = true;
    std::fclose(f);
  }
  const bool too_long = run.output_path.size() > kPathLimit;
  if (exists) {
    // The file open already is the specification: the run would write its
    // output into it and then close it discarding.
    if (too_long || files.is_open(run.output_path) || files.open(run.output_path) != 0) {
      return give_up(run, "Cannot open output object file", kRunFileError);
    }
  } else if (too_long || run.output_path.empty() || files.create(run.output_path) != 0) {
    return give_up(run, "Cannot create output object file", kRunFileError);
  }
  run.output_open = true;
  return 1;
}

void write_fixed_objects(SpecRun& run) {
  ObjectFiles& files = *run.host.files;
  std::string version = run.host.registry->current_version();
  if (version.size() > 255) version.resize(255);
  if (!version.empty()) {
    files.create_object(run.output_path, "TEV Information");
    files.write_slot(run.output_path, "TEV Information", "version", 'c', version, 0);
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
  if (run.report_path.size() > kPathLimit || !run.report_file.open(run.report_path)) {
    return give_up(run, "Cannot open ascii file: " + run.report_path, kRunFileError);
  }

  std::string log_path = read_global_slot(run, "output report");
  if (log_path.size() <= kPathLimit && !log_path.empty() && !is_folder(log_path)) {
    run.log_file = std::fopen(log_path.c_str(), "wb");
  }
  if (run.log_file == nullptr) {
    return give_up(run, "Cannot create output report file: " + log_path, kRunReportError);
  }
  run.log_path = log_path;

  run.output_path = read_global_slot(run, "output object");
  if (!run.args.output.empty()) run.output_path = run.args.output;
  if (int status = open_output_object(run); status != 1) return status;
  write_fixed_objects(run);

  run.input_type = read_global_slot(run, "input file type");
  std::string page_breaks = read_global_slot(run, "page breaks");
  run.global_null_variables = read_global_slot(run, "null variable");
  parse_page_breaks(std::move(page_breaks), run.page_break_chars);
  return 1;
}

}  // namespace kivra

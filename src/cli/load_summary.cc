/*
 * Turns the report of an ended load into lines of text or into one JSON document. Both forms read
 * the run through the report's pointer, so the caller must set it first. The text form adds or
 * drops lines according to how the load went, while the JSON form keeps the same keys except for
 * the reason.
 */
#include "cli/load_summary.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "host/object_file.h"

namespace kivra {
namespace {

std::string plural(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Rounds to two decimals, so 1.239 becomes "1.24 s".
std::string seconds_text(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f s", s);
  return buf;
}

// Only blocks count here, not items. An empty list also gives true, so the caller tests for that
// case itself.
bool found_nothing(const RunSummary& summary) {
  for (const SearchSummary& s : summary.searches) {
    if (s.blocks > 0) return false;
  }
  return true;
}

}  // namespace

std::string summary_text(const LoadReport& r) {
  const RunContext& run = *r.run;
  const RunSummary& sum = run.summary;
  std::string out;
  if (r.completed) {
    out = "Loaded " + run.report_path + " into " + object_file_disk_path(run.output_path) + " in " +
          seconds_text(r.seconds) + ".\n";
  } else {
    out = "The load stopped after " + seconds_text(r.seconds) + ": " + r.reason + "\n";
  }
  if (run.output_existed) {
    out += "The output object file existed: ";
    if (!r.completed) {
      out += "it is left as it was.\n";
    } else if (run.replace_output) {
      out += "it is replaced by this load's output.\n";
    } else {
      out +=
          "its objects are kept and this load added to them (--replace starts from an empty "
          "output).\n";
    }
  }
  // The labels form a column at least 6 wide. A 4-character label beside a longest one of 9 gets 5
  // blanks; as width is never below a label's size, the unsigned subtraction cannot wrap.
  size_t width = 6;
  for (const SearchSummary& s : sum.searches) width = std::max(width, s.label.size());
  for (const SearchSummary& s : sum.searches) {
    std::string label = s.label + std::string(width - s.label.size(), ' ');
    out += "  " + label + "  " + plural(s.blocks, "block", "blocks") + " found, " +
           plural(s.items, "item", "items") + " saved (" + s.object + ")\n";
  }
  if (sum.searches.empty()) out += "  no search ran\n";
  if (!sum.searches.empty() && found_nothing(sum)) {
    out += "Nothing was found: no search found a block in " + run.report_path + ".\n";
  }
  // With no output report path the two counts are left out of the text; the JSON form gives them
  // regardless.
  if (!run.log_path.empty()) {
    out += "Output report " + run.log_path + ": ";
    if (sum.errors == 0 && sum.warnings == 0) {
      out += "no errors or warnings.\n";
    } else {
      out += plural(sum.errors, "error", "errors") + ", " +
             plural(sum.warnings, "warning", "warnings") + ".\n";
    }
  }
  return out;
}

std::string summary_json(const LoadReport& r) {
  const RunContext& run = *r.run;
  nlohmann::ordered_json doc;
  doc["completed"] = r.completed;
  if (!r.completed) doc["reason"] = r.reason;
  doc["report"] = run.report_path;
  // An empty path stays empty instead of being turned into a disk path.
  doc["output"] = run.output_path.empty() ? "" : object_file_disk_path(run.output_path);
  doc["output_report"] = run.log_path;
  doc["seconds"] = r.seconds;
  // Made an array explicitly, so that a run without searches prints [] and not null.
  nlohmann::ordered_json searches = nlohmann::ordered_json::array();
  for (const SearchSummary& s : run.summary.searches) {
    searches.push_back(
        {{"search", s.label}, {"object", s.object}, {"blocks", s.blocks}, {"items", s.items}});
  }
  doc["searches"] = searches;
  doc["errors"] = run.summary.errors;
  doc["warnings"] = run.summary.warnings;
  // Texts are 8-bit; a byte that is not UTF-8 is replaced rather than refused.
  return doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace kivra

// A fixture for the connectivity readers: a report written from lines, an
// open specification file and output object file in a scratch directory,
// and the pieces a reader takes.
#ifndef KIVRA_TESTS_CONNECTIVITY_CONNECTIVITY_FIXTURE_H_
#define KIVRA_TESTS_CONNECTIVITY_CONNECTIVITY_FIXTURE_H_

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "connectivity/connectivity.h"
#include "connectivity/readers.h"
#include "support/fakes.h"

namespace kivra::testing {

using SlotTexts = std::vector<std::pair<std::string, std::string>>;
using Names = std::vector<std::string>;
using Items = std::map<std::string, SlotTexts>;

// A case of an item reader: the report lines after the section's headings
// and what the reader leaves behind.
struct ReaderCase {
  const char* name;
  Names lines;
  Items items;               // objects of the output file and their slots
  Names streams, equipment;  // "stream_list" and "_equipment_", in both files
  std::string next;          // the line read after the reader
};

// A line of texts placed at columns (counting from 0), blanks between.
inline std::string columns(const std::vector<std::pair<size_t, std::string>>& texts) {
  std::string line;
  for (const auto& [column, text] : texts) {
    if (line.size() < column) line.resize(column, ' ');
    line.replace(column, text.size(), text);
  }
  return line;
}

class ConnectivityTest : public ::testing::Test {
 protected:
  ConnectivityTest() { fresh_files(); }
  ~ConnectivityTest() override { close_files(); }

  // A new empty specification file and output object file, for the next case.
  void fresh_files() {
    close_files();
    ++generation_;
    spec_ = dir_.file("spec" + std::to_string(generation_));
    out_ = dir_.file("out" + std::to_string(generation_));
    EXPECT_EQ(t_.files->create(spec_), 0);
    EXPECT_EQ(t_.files->create(out_), 0);
  }
  void close_files() {
    if (generation_ == 0) return;
    t_.files->close_discard(spec_);
    t_.files->close_discard(out_);
  }

  // Writes the report, one newline after each line, and opens it.
  void report(const Names& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    ASSERT_TRUE(t_.run.report_file.open(dir_.write("report.txt", text)));
  }

  FlowsheetFiles files() { return FlowsheetFiles{*t_.files, out_, spec_}; }

  ReportFamily determine(std::string_view input_type) {
    ReportLines lines(t_.run);
    StatusSink status{t_.status, 7};
    return determine_connectivity(lines, files(), status, input_type);
  }

  // The slots of an object of the output file, in slot order.
  SlotTexts output_slots(std::string_view object) { return slots_of(*t_.files, out_, object); }
  // The members of a list object of a file, in order.
  Names members(const std::string& file, std::string_view object) {
    Names names;
    for (auto& [name, text] : slots_of(*t_.files, file, object)) names.push_back(name);
    return names;
  }
  Names output_members(std::string_view object) { return members(out_, object); }
  Names spec_members(std::string_view object) { return members(spec_, object); }
  bool output_has(std::string_view object) { return t_.files->object_exists(out_, object); }
  bool spec_has(std::string_view object) { return t_.files->object_exists(spec_, object); }

  // Runs `reader` on new files over `heading` followed by the case's lines,
  // and checks what it wrote and where it left the report.
  using Reader = void (*)(ReportLines&, const FlowsheetFiles&);
  void run_case(Reader reader, const Names& heading, const ReaderCase& c) {
    SCOPED_TRACE(c.name);
    fresh_files();
    Names lines = heading;
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    report(lines);
    ReportLines report_lines(t_.run);
    reader(report_lines, files());
    for (const auto& [object, slots] : c.items) EXPECT_EQ(output_slots(object), slots) << object;
    EXPECT_EQ(output_members("stream_list"), c.streams);
    EXPECT_EQ(spec_members("stream_list"), c.streams);
    EXPECT_EQ(output_members("_equipment_"), c.equipment);
    EXPECT_EQ(spec_members("_equipment_"), c.equipment);
    EXPECT_TRUE(spec_has("_stream_variable_"));
    EXPECT_EQ(next_line(), c.next);
  }

  // The report line that the next read gives, without its newline.
  std::string next_line() {
    std::string line;
    if (!t_.run.report_file.read_line(line)) return "<end>";
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }

  TempDir dir_;
  TestRun t_;
  std::string spec_, out_;
  int generation_ = 0;
};

}  // namespace kivra::testing

#endif  // KIVRA_TESTS_CONNECTIVITY_CONNECTIVITY_FIXTURE_H_

// The unit calculation sequence of "chemshare" reports: a table whose
// column-heading line of dash groups marks three columns (inlet streams;
// the unit's type, number and name; outlet streams). A unit's further
// streams may follow on continuation lines that leave the unit column
// blank. The table ends at the next page header.
#include "connectivity/readers.h"

namespace kivra {
namespace {

constexpr std::string_view kHeading = "MS\n\"+++++UNIT CALCULATION SEQUENCE ANALYSIS\"\nANY";
constexpr std::string_view kColumnHeading = "MS\n\"--------\"\nANY";
constexpr std::string_view kStop = "MS\nETN\n\"CHEMSHARE\"\nANY";
constexpr std::string_view kUnitLine =
    "MS\n#IN_STREAM_LIST[ETN]\n\"@\"\nMS\n#TYPE[T]\nMS\n#EQUIP_NUM[N]\nMS\n#EQUIP_NAME[ETN,MS]"
    "\nANY";
constexpr std::string_view kContinuationLine =
    "MS\n#IN_STREAM_LIST[ETN,MS]\n\"@\"\nMS\n\"@\"\n#OUT_STREAM_LIST[ETN,MS]\nANY";
constexpr char kMark = '@';

// Positions taken from the column-heading line (counting from 0).
struct UnitColumns {
  size_t unit = 0;     // C2: the first character of the unit column
  size_t outlets = 0;  // C3: one past the first character of the outlet column
  size_t length = 0;   // L: the heading's length, newline included
};

UnitColumns columns_of(std::string_view heading) {
  size_t p = 0;
  auto skip = [&](bool white) {
    while (p < heading.size() && is_white(heading[p]) == white) ++p;
  };
  skip(true);
  skip(false);
  skip(true);
  UnitColumns c;
  c.unit = p;
  skip(false);
  skip(true);
  c.outlets = p + 1;
  c.length = heading.size();
  return c;
}

// The mark between the inlet column and the unit column.
void mark_inlet_end(std::string& line, const UnitColumns& c) {
  if (c.unit > 0 && line.size() > c.unit - 1) line[c.unit - 1] = kMark;
}

enum class OtherLine { kRecycle, kPassOver, kEnd };

// What a line that is not a unit line means, once marked.
OtherLine classify_other_line(std::string_view marked) {
  if (marked.find("*****RECYCLE STREAM") != std::string_view::npos) return OtherLine::kRecycle;
  if (marked.find("*****") != std::string_view::npos) return OtherLine::kPassOver;
  for (char ch : marked) {
    if (ch != ' ' && ch != '\t' && ch != '\n' && ch != '\r') return OtherLine::kEnd;
  }
  return OtherLine::kPassOver;
}

void append_words(UnitCaptures& unit, std::string_view name, std::string_view words) {
  for (UnitCapture& c : unit) {
    if (c.name == name) {
      c.value.append(words);
      return;
    }
  }
}

// Reads the continuation lines after a unit line and adds their streams to
// the unit. The line that is not one is read again by the caller. False
// when the reading is to end after this unit.
bool read_continuation_lines(ReportLines& report, ConnectivityReading& reading,
                             const UnitColumns& c, UnitCaptures& unit) {
  std::string in, out;
  int64_t pos = report.tell();
  bool more = true;
  while ((more = read_connectivity_line(report, reading, kStop))) {
    std::string& line = report.line();
    mark_inlet_end(line, c);
    // The mark at C3 takes the place of the outlet column's second
    // character, where an outlet name may begin: it is kept for the text.
    char at_outlets = ' ';
    if (line.size() > c.outlets) {
      at_outlets = line[c.outlets];
      line[c.outlets] = kMark;
    }
    if (!report.matches(kContinuationLine)) break;
    for (const UnitCapture& cap : trimmed_captures(report)) {
      std::string& extra = cap.name == kInStreams ? in : out;
      extra.push_back(' ');
      if (cap.name == kOutStreams && !is_white(at_outlets)) extra.push_back(at_outlets);
      extra.append(cap.value);
    }
    pos = report.tell();
  }
  if (!report.seek(pos)) more = false;
  append_words(unit, kInStreams, in);
  append_words(unit, kOutStreams, out);
  return more;
}

}  // namespace

void read_unit_sequence(ReportLines& report, const FlowsheetFiles& files) {
  report.rewind();
  prepare_flowsheet_objects(files, true);
  report.skip_to(kHeading);
  report.skip_to(kColumnHeading);
  const UnitColumns c = columns_of(report.line());
  ConnectivityReading reading;
  std::string name;
  while (read_connectivity_line(report, reading, kStop)) {
    std::string& line = report.line();
    const std::string outlets = column_text(line, c.outlets, c.length - 1);
    if (line.size() > c.outlets) line.resize(c.outlets);
    mark_inlet_end(line, c);
    if (!report.matches(kUnitLine)) {
      OtherLine kind = classify_other_line(line);
      if (kind == OtherLine::kEnd) return;
      if (kind == OtherLine::kRecycle && !read_connectivity_line(report, reading, kStop)) return;
      continue;
    }
    UnitCaptures unit = trimmed_captures(report);
    unit.push_back({std::string(kOutStreams), outlets});
    const bool more = read_continuation_lines(report, reading, c, unit);
    write_numbered_unit(files, unit, {.negative_numbers = false, .item_type = true}, name);
    if (!more) return;
  }
}

}  // namespace kivra

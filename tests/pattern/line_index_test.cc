// The line index: it never passes over a line that the report reader
// delivers with the literal after its blanks, and it is refused where the
// reader's line ends could differ from its own.
#include "pattern/line_index.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "pattern/report_file.h"
#include "support/fakes.h"

namespace kivra {
namespace {

using testing::TempDir;

// Whether the line as the reader delivers it begins, after blanks, with `literal`.
bool begins_with(const std::string& line, std::string_view literal) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || (line[i] >= 9 && line[i] <= 13))) ++i;
  return line.compare(i, literal.size(), literal) == 0;
}

// Every piece the reader delivers, with the offset it starts at and whether
// a line starts there.
struct Piece {
  int64_t start;
  bool line_start;
  std::string text;
};

std::vector<Piece> pieces_of(const std::string& path) {
  ReportFile report;
  EXPECT_TRUE(report.open(path));
  std::vector<Piece> out;
  std::string line;
  bool line_start = true;
  for (int64_t start = 0; report.read_line(line); start = report.tell()) {
    out.push_back({start, line_start, line});
    line_start = !line.empty() && line.back() == '\n';
  }
  return out;
}

// The property the scanner relies on: from any line start, no piece before
// the index's answer begins with the literal.
void expect_no_line_passed_over(const std::string& path, const std::vector<std::string>& literals) {
  LineIndex index;
  ASSERT_TRUE(index.build(path));
  const std::vector<Piece> pieces = pieces_of(path);
  for (const std::string& literal : literals) {
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (!pieces[i].line_start) continue;
      const int64_t next = index.next(literal, pieces[i].start);
      ASSERT_GE(next, pieces[i].start);
      for (size_t j = i; j < pieces.size() && pieces[j].start < next; ++j) {
        ASSERT_FALSE(begins_with(pieces[j].text, literal))
            << "literal \"" << literal << "\" from " << pieces[i].start
            << " passes over the piece at " << pieces[j].start << ": " << pieces[j].text;
      }
      if (next < static_cast<int64_t>(std::filesystem::file_size(path))) {
        const bool is_start = std::any_of(pieces.begin(), pieces.end(), [&](const Piece& p) {
          return p.start == next && p.line_start;
        });
        ASSERT_TRUE(is_start) << next;
      }
    }
  }
}

TEST(LineIndex, AnswersAreTheLinesThatBeginWithTheLiteral) {
  TempDir dir;
  const std::string path = dir.write("r.txt",
                                     "\f  PAGE 1\n"
                                     " STREAM S1\n"
                                     "   TEMPERATURE  25\n"
                                     "\tSTREAM S2 FROM\r\n"
                                     "STREAMS\n"
                                     "  X STREAM\n"
                                     " STREAM S3");  // no newline at the end
  LineIndex index;
  ASSERT_TRUE(index.build(path));
  struct Case {
    std::string_view literal;
    int64_t from, next;
  };
  const Case cases[] = {
      {"STREAM", 0, 10},
      {"STREAM", 10, 10},
      {"STREAM", 21, 40},
      {"STREAM", 57, 57},
      {"STREAM", 65, 76},
      {"TEMPERATURE", 0, 21},
      // Lines are told apart by their first four characters: a line that
      // begins with them is a candidate, whatever follows.
      {"STREAMS", 65, 76},
      {"PAGE", 0, 0},
      {"NONE", 0, 86},
      {" STREAM", 0, 86},
      {"STREAM", 86, 86},
      // A literal too short to select lines: every line may match.
      {"STR", 21, 21},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(index.next(c.literal, c.from), c.next) << c.literal << " from " << c.from;
  }
  EXPECT_EQ(index.last_line_start(), 76);
}

TEST(LineIndex, LongLinesAreCandidatesForEveryLiteral) {
  TempDir dir;
  const std::string long_line = std::string(1500, 'x') + " STREAM S1\n";
  const std::string path = dir.write("r.txt", "a line\n" + long_line + "   STREAM S2\n");
  LineIndex index;
  ASSERT_TRUE(index.build(path));
  EXPECT_EQ(index.next("STREAM", 0), 7);
  EXPECT_EQ(index.last_line_start(), 7 + static_cast<int64_t>(long_line.size()));
  EXPECT_EQ(index.next("STREAM", 7 + static_cast<int64_t>(long_line.size()) - 100),
            7 + static_cast<int64_t>(long_line.size()));
  expect_no_line_passed_over(path, {"STREAM", "xxxx"});
}

TEST(LineIndex, IsRefusedWhereLineEndsCouldDiffer) {
  TempDir dir;
  struct Case {
    const char* what;
    std::string text;
    bool usable;
  };
  const Case cases[] = {
      {"CR LF line ends", "a\r\nb\r\n", true},
      {"a lone carriage return", "a\rb\n", false},
      {"a carriage return at the end", "a\nb\r", false},
      {"an empty file", "", true},
  };
  for (const Case& c : cases) {
    LineIndex index;
    EXPECT_EQ(index.build(dir.write("r.txt", c.text)), c.usable) << c.what;
    EXPECT_EQ(index.usable(), c.usable) << c.what;
    if (!c.usable) {
      EXPECT_EQ(index.next("abcd", 0), 0) << c.what;
    }
  }
  LineIndex missing;
  EXPECT_FALSE(missing.build(dir.file("missing.txt")));
}

TEST(LineIndex, NeverPassesOverAMatchingLineOfRandomReports) {
  TempDir dir;
  std::mt19937 rng(15);
  const char* words[] = {"STREAM", "STREAMS", "TEMP", "TEMPERATURE", "END", "X", "STRE"};
  const char* blanks[] = {"", " ", "   ", "\t", "\f", " \v "};
  for (int round = 0; round < 20; ++round) {
    std::string text;
    const int lines = 1 + static_cast<int>(rng() % 200);
    for (int i = 0; i < lines; ++i) {
      text += blanks[rng() % 6];
      text += words[rng() % 7];
      if (rng() % 3 == 0) text += std::string(rng() % 40, ' ') + words[rng() % 7];
      if (rng() % 40 == 0) text += std::string(900 + rng() % 300, 'y');  // long lines
      text += rng() % 5 == 0 ? "\r\n" : "\n";
    }
    if (rng() % 2 == 0) text += words[rng() % 7];  // a last line without a newline
    expect_no_line_passed_over(dir.write("r.txt", text),
                               {"STREAM", "STREAMS", "TEMPERATURE", "END X"});
  }
}

// A report large enough to be indexed in parts gives the index one pass
// gives: the same answer for every literal from every line start tried, the
// same last line and size, and the same refusal of a lone carriage return
// in a later part.
TEST(LineIndex, PartsGiveTheIndexOfOnePass) {
  TempDir dir;
  std::mt19937 rng(21);
  const char* words[] = {"STREAM", "TEMPERATURE", "END", "X", "PRESSURE"};
  std::string text;
  std::vector<int64_t> starts;
  while (text.size() < (size_t{40} << 20)) {
    starts.push_back(static_cast<int64_t>(text.size()));
    text += std::string(rng() % 4, ' ') + words[rng() % 5];
    if (rng() % 2000 == 0) text += std::string(1000 + rng() % 5000, 'y');
    text += rng() % 4 == 0 ? "\r\n" : "\n";
  }
  struct Case {
    const char* what;
    std::string tail;
    bool usable;
  };
  const Case cases[] = {
      {"last line without newline", "STREAM S9", true},
      {"last line ends", "END\n", true},
      {"lone carriage return near the end", "a\rb\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.write("r.txt", text + c.tail);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    LineIndex parts, one;
    EXPECT_EQ(parts.build(fd), c.usable);
    EXPECT_EQ(one.build(fd, 1), c.usable);
    ::close(fd);
    if (!c.usable) continue;
    EXPECT_EQ(parts.size(), one.size());
    EXPECT_EQ(parts.last_line_start(), one.last_line_start());
    for (int k = 0; k < 2000; ++k) {
      const int64_t from = starts[rng() % starts.size()];
      for (const char* literal : {"STREAM", "TEMPERATURE", "PRESSURE", "X"})
        ASSERT_EQ(parts.next(literal, from), one.next(literal, from)) << literal << " " << from;
    }
  }
}

}  // namespace
}  // namespace kivra

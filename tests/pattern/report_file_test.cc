#include "pattern/report_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/fakes.h"

namespace kivra {
namespace {

using kivra::testing::TempDir;

struct Piece {
  std::string text;
  int64_t pos;  // tell() after the piece
};

std::vector<Piece> read_all(ReportFile& f) {
  std::vector<Piece> out;
  std::string line;
  while (f.read_line(line)) out.push_back({line, f.tell()});
  return out;
}

// The obvious reader: every "\r\n" becomes "\n", then pieces are cut as a
// 1024-byte line reader cuts them (at most 1023 characters, newline included).
std::vector<Piece> reference_pieces(const std::string& raw) {
  std::vector<Piece> out;
  std::string cur;
  for (size_t i = 0; i < raw.size();) {
    bool crlf = raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n';
    char c = crlf ? '\n' : raw[i];
    i += crlf ? 2 : 1;
    cur.push_back(c);
    if (c == '\n' || cur.size() == kMaxLinePiece) {
      out.push_back({cur, static_cast<int64_t>(i)});
      cur.clear();
    }
  }
  if (!cur.empty()) out.push_back({cur, static_cast<int64_t>(raw.size())});
  return out;
}

std::string xs(size_t n) { return std::string(n, 'x'); }

struct PieceCase {
  const char* name;
  std::string raw;
  std::vector<Piece> want;
};

TEST(ReportFile, DeliversLinePieces) {
  std::string all_bytes;
  for (int b = 0; b < 256; ++b) {
    if (b != '\n' && b != '\r') all_bytes.push_back(static_cast<char>(b));
  }
  const std::vector<PieceCase> cases = {
      {"empty file", "", {}},
      {"plain lines", "a\nbc\n", {{"a\n", 2}, {"bc\n", 5}}},
      {"last line without newline", "a\nb", {{"a\n", 2}, {"b", 3}}},
      {"empty lines", "\n\n", {{"\n", 1}, {"\n", 2}}},
      {"crlf drops the carriage return", "a\r\nb\r\n", {{"a\n", 3}, {"b\n", 6}}},
      {"lone carriage return stays", "a\rb\n", {{"a\rb\n", 4}}},
      {"file of CR-only line ends", "a\r\rb\rc", {{"a\n", 2}, {"\n", 3}, {"b\n", 5}, {"c", 6}}},
      {"CR-only line of 1022 characters fits", xs(1022) + "\r", {{xs(1022) + "\n", 1023}}},
      {"CR-only long line comes in pieces",
       xs(1100) + "\r",
       {{xs(1023), 1023}, {xs(77) + "\n", 1101}}},
      {"two carriage returns", "a\r\r\n", {{"a\r\n", 4}}},
      {"nul bytes are ordinary",
       std::string("a\0b\n\0\nc\n", 8),
       {{std::string("a\0b\n", 4), 4}, {std::string("\0\n", 2), 6}, {"c\n", 8}}},
      {"every other byte value",
       all_bytes + "\nz\n",
       {{all_bytes + "\n", static_cast<int64_t>(all_bytes.size() + 1)},
        {"z\n", static_cast<int64_t>(all_bytes.size() + 3)}}},
      {"line of 1022 characters fits", xs(1022) + "\n", {{xs(1022) + "\n", 1023}}},
      {"line of 1023 characters leaves its newline",
       xs(1023) + "\n",
       {{xs(1023), 1023}, {"\n", 1024}}},
      {"long line comes in pieces",
       xs(2100) + "\n",
       {{xs(1023), 1023}, {xs(1023), 2046}, {xs(54) + "\n", 2101}}},
      {"crlf after 1022 characters fits", xs(1022) + "\r\n", {{xs(1022) + "\n", 1024}}},
      {"crlf split at the piece boundary",
       xs(1023) + "\r\nb\n",
       {{xs(1023), 1023}, {"\n", 1025}, {"b\n", 1027}}},
      {"lone carriage return at the piece boundary",
       xs(1022) + "\rb\n",
       {{xs(1022) + "\r", 1023}, {"b\n", 1025}}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReportFile f;
    ASSERT_TRUE(f.open(dir.write("r.txt", c.raw)));
    std::vector<Piece> got = read_all(f);
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, c.want[i].text) << "piece " << i;
      EXPECT_EQ(got[i].pos, c.want[i].pos) << "piece " << i;
    }
  }
}

// Random reports over several read buffers, with runs of carriage returns,
// NULs and long lines, against the obvious reader.
TEST(ReportFile, AgreesWithReferenceReaderAcrossBuffers) {
  std::mt19937 rng(7);
  TempDir dir;
  for (int round = 0; round < 3; ++round) {
    std::string raw;
    while (raw.size() < (size_t{5} << 19)) {
      int kind = static_cast<int>(rng() % 10);
      size_t len = kind == 0 ? rng() % 3000 : rng() % 120;
      for (size_t i = 0; i < len; ++i) {
        unsigned r = rng() % 40;
        raw.push_back(r == 0 ? '\r' : r == 1 ? '\0' : static_cast<char>('a' + r % 26));
      }
      raw += (rng() % 3 == 0) ? "\r\n" : "\n";
    }
    ReportFile f;
    ASSERT_TRUE(f.open(dir.write("r.txt", raw)));
    std::vector<Piece> got = read_all(f);
    std::vector<Piece> want = reference_pieces(raw);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i].text, want[i].text) << "piece " << i;
      ASSERT_EQ(got[i].pos, want[i].pos) << "piece " << i;
    }
  }
}

TEST(ReportFile, FirstLineLongerThanAPieceIsNumbered) {
  struct Case {
    const char* name;
    std::string raw;
    int64_t line;
  } cases[] = {
      {"no long line", "a\nb\n", 0},
      {"exactly 1023 characters", xs(1023) + "\n" + xs(1023) + "\r\n", 0},
      {"long second line", "a\n" + xs(1024) + "\nb\n" + xs(3000) + "\n", 2},
      {"long last line without line end", "a\r\nb\r\n" + xs(1500), 3},
      {"long line of a CR-only file", "a\rb\r\r" + xs(2000) + "\r", 4},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReportFile f;
    ASSERT_TRUE(f.open(dir.write("r.txt", c.raw)));
    read_all(f);
    EXPECT_EQ(f.first_long_line(), c.line);
    // Read again from the top: the same line, told once.
    ASSERT_TRUE(f.rewind());
    read_all(f);
    EXPECT_EQ(f.take_long_line_notice(), c.line);
    EXPECT_EQ(f.take_long_line_notice(), 0);
  }
}

TEST(ReportFile, EndOfFileStaysAtEnd) {
  TempDir dir;
  ReportFile f;
  ASSERT_TRUE(f.open(dir.write("r.txt", "a\n")));
  std::string line;
  ASSERT_TRUE(f.read_line(line));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(f.read_line(line));
  EXPECT_EQ(f.tell(), 2);
}

TEST(ReportFile, SeekReturnsToEveryRememberedPosition) {
  // Lines spread over several read buffers, so that some seeks leave the
  // buffer and some stay inside it.
  std::string raw;
  for (int i = 0; i < 60000; ++i) raw += "line " + std::to_string(i) + xs(i % 50) + "\r\n";
  TempDir dir;
  ReportFile f;
  ASSERT_TRUE(f.open(dir.write("r.txt", raw)));
  std::vector<int64_t> starts{0};
  std::vector<std::string> lines;
  std::string line;
  while (f.read_line(line)) {
    lines.push_back(line);
    EXPECT_EQ(f.last_line_start(), starts.back());
    starts.push_back(f.tell());
  }
  std::mt19937 rng(3);
  for (int k = 0; k < 300; ++k) {
    size_t i = rng() % lines.size();
    ASSERT_TRUE(f.seek(starts[i]));
    ASSERT_TRUE(f.read_line(line));
    ASSERT_EQ(line, lines[i]);
    ASSERT_EQ(f.tell(), starts[i + 1]);
  }
  ASSERT_TRUE(f.rewind());
  ASSERT_TRUE(f.read_line(line));
  EXPECT_EQ(line, "line 0\n");
}

TEST(ReportFile, SeekIntoALineGivesItsRest) {
  TempDir dir;
  ReportFile f;
  ASSERT_TRUE(f.open(dir.write("r.txt", "first line\r\nsecond\n")));
  std::string line;
  ASSERT_TRUE(f.read_line(line));
  ASSERT_TRUE(f.seek(6));
  ASSERT_TRUE(f.read_line(line));
  EXPECT_EQ(line, "line\n");
  // Between the carriage return and its newline: the newline alone.
  ASSERT_TRUE(f.seek(11));
  ASSERT_TRUE(f.read_line(line));
  EXPECT_EQ(line, "\n");
  EXPECT_FALSE(f.seek(-1));
}

TEST(ReportFile, SeekPastEndGivesNoLines) {
  TempDir dir;
  ReportFile f;
  ASSERT_TRUE(f.open(dir.write("r.txt", "a\nb\n")));
  std::string line;
  ASSERT_TRUE(f.seek(100));
  EXPECT_FALSE(f.read_line(line));
  ASSERT_TRUE(f.seek(2));
  ASSERT_TRUE(f.read_line(line));
  EXPECT_EQ(line, "b\n");
}

TEST(ReportFile, ReadsAPipeForward) {
  TempDir dir;
  std::string fifo = dir.file("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string raw;
  for (int i = 0; i < 5000; ++i) raw += "row " + std::to_string(i) + "\r\n";
  std::thread writer([&] {
    int fd = ::open(fifo.c_str(), O_WRONLY);
    size_t off = 0;
    while (fd >= 0 && off < raw.size()) {
      ssize_t n = ::write(fd, raw.data() + off, raw.size() - off);
      if (n <= 0) break;
      off += static_cast<size_t>(n);
    }
    if (fd >= 0) ::close(fd);
  });
  ReportFile f;
  ASSERT_TRUE(f.open(fifo));
  std::string line;
  ASSERT_TRUE(f.read_line(line));
  ASSERT_TRUE(f.read_line(line));
  EXPECT_EQ(line, "row 1\n");
  // Back to a position still in the buffer works on a pipe too.
  ASSERT_TRUE(f.seek(0));
  ASSERT_TRUE(f.read_line(line));
  EXPECT_EQ(line, "row 0\n");
  int count = 1;
  while (f.read_line(line)) ++count;
  EXPECT_EQ(count, 5000);
  EXPECT_EQ(line, "row 4999\n");
  writer.join();
}

// What a reader shows after each step, compared between a reader that
// remembers lines and one that reads every line from the file.
struct ReadView {
  bool ok;
  std::string text;
  int64_t pos, start;
  bool line_start;
  bool operator==(const ReadView&) const = default;
};

ReadView view_of(const ReportFile& f, bool ok, const std::string& text) {
  return {ok, ok ? text : std::string(), f.tell(), f.last_line_start(), f.at_line_start()};
}

// Reads with next_line or read_line, as `by_ref` says.
ReadView read_step(ReportFile& f, bool by_ref, std::string& line) {
  if (by_ref) {
    const std::string* text = f.next_line();
    return view_of(f, text != nullptr, text != nullptr ? *text : std::string());
  }
  const bool ok = f.read_line(line);
  return view_of(f, ok, line);
}

// Random reports (CR LF and LF line ends, NULs, lines longer than a piece,
// a last line without line end) read by random steps: remembering from the
// position or from an earlier line start, forgetting, seeking to line
// starts, into lines and past the end, and reading. The remembering reader
// gives every step what the plain one gives.
TEST(ReportFile, RememberedLinesReadAsTheFile) {
  std::mt19937 rng(11);
  TempDir dir;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    std::string raw;
    const size_t size = round < 3 ? 4000 : size_t{3} << 19;  // several read buffers
    while (raw.size() < size) {
      const int kind = static_cast<int>(rng() % 12);
      const size_t len = kind == 0 ? 1000 + rng() % 2100 : rng() % 90;
      for (size_t i = 0; i < len; ++i) {
        const unsigned r = rng() % 50;
        raw.push_back(r == 0 ? '\r' : r == 1 ? '\0' : static_cast<char>('a' + r % 26));
      }
      raw += rng() % 4 == 0 ? "\r\n" : "\n";
    }
    if (round % 2 == 1) raw += "tail";
    const std::string path = dir.write("r.txt", raw);
    ReportFile mem, plain;
    ASSERT_TRUE(mem.open(path));
    ASSERT_TRUE(plain.open(path));
    std::vector<int64_t> starts{0};
    std::string mem_line, plain_line;
    for (int step = 0; step < 20000; ++step) {
      const unsigned op = rng() % 40;
      if (op == 0) {
        const int64_t from = rng() % 2 == 0 ? mem.tell() : starts[rng() % starts.size()];
        mem.remember_lines_from(from);
      } else if (op == 1) {
        mem.forget_lines();
      } else if (op < 8) {
        const unsigned where = rng() % 10;
        const int64_t to = where < 8   ? starts[rng() % starts.size()]
                           : where < 9 ? static_cast<int64_t>(rng() % (raw.size() + 1))
                                       : static_cast<int64_t>(raw.size() + 5);
        ASSERT_EQ(mem.seek(to), plain.seek(to)) << "step " << step;
      } else {
        const bool by_ref = rng() % 2 == 0;
        const ReadView got = read_step(mem, by_ref, mem_line);
        const ReadView want = read_step(plain, false, plain_line);
        ASSERT_EQ(got.ok, want.ok) << "step " << step;
        ASSERT_EQ(got.text, want.text) << "step " << step;
        ASSERT_EQ(got.pos, want.pos) << "step " << step;
        ASSERT_EQ(got.start, want.start) << "step " << step;
        if (got.ok && plain.at_line_start()) starts.push_back(plain.tell());
      }
      ASSERT_EQ(mem.tell(), plain.tell()) << "step " << step;
      ASSERT_EQ(mem.last_line_start(), plain.last_line_start()) << "step " << step;
      // A line start is told only where there is one (the readers' buffers
      // hold different bytes, so either may not know where the other does).
      const auto pos = static_cast<size_t>(mem.tell());
      if (mem.at_line_start()) {
        ASSERT_TRUE(pos == 0 || (pos <= raw.size() && raw[pos - 1] == '\n')) << "step " << step;
      }
    }
    EXPECT_EQ(mem.first_long_line(), plain.first_long_line());
  }
}

// Whether `line` begins, after the blanks MS skips, with `literal`.
bool begins_with(const std::string& line, const std::string& literal) {
  size_t p = 0;
  while (p < line.size() && (line[p] == ' ' || (line[p] >= 9 && line[p] <= 13))) ++p;
  return line.compare(p, literal.size(), literal) == 0;
}

// A scan's loop over remembered lines, passing over those that cannot begin
// with the literals, stops at the same line as reading every line does (the
// first that begins with one, or the last one read when the report ends),
// with the same position and line start after it; so does a scan that
// reads on from the file past the remembered lines, or hits the end.
TEST(ReportFile, PassingOverRememberedLinesStopsWhereReadingStops) {
  std::mt19937 rng(5);
  TempDir dir;
  const std::vector<std::string> words = {"a", "ab", "abc", "abcd", "abcde", "b", "x", ""};
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::string raw;
    const int lines = 1 + static_cast<int>(rng() % 60);
    for (int i = 0; i < lines; ++i) {
      raw += std::vector<std::string>{"", " ", "\t", "\f ", "   "}[rng() % 5];
      raw += words[rng() % words.size()];
      if (rng() % 3 == 0) raw += " " + std::to_string(rng() % 100);
      if (rng() % 40 == 0) raw += std::string(1100, 'y');
      raw += rng() % 5 == 0 ? "\r\n" : "\n";
    }
    if (round % 3 == 0) raw += "abc tail";
    const std::string path = dir.write("r.txt", raw);
    ReportFile mem, plain;
    ASSERT_TRUE(mem.open(path));
    ASSERT_TRUE(plain.open(path));
    plain.set_indexing(false);
    // Remember some lines from the start, as an earlier scan of the block would.
    mem.remember_lines_from(0);
    for (int i = static_cast<int>(rng() % static_cast<unsigned>(lines + 2)); i > 0; --i)
      mem.next_line();
    for (int scan = 0; scan < 20; ++scan) {
      std::vector<std::string> literals;
      std::vector<LeadKey> keys;
      for (int n = 1 + static_cast<int>(rng() % 2); n > 0; --n) {
        literals.push_back(words[rng() % (words.size() - 1)]);
        keys.push_back(LeadKey::of_literal(literals.back()));
      }
      ASSERT_TRUE(mem.seek(0));
      ASSERT_TRUE(plain.seek(0));
      auto scan_of = [&](ReportFile& f) {
        std::string last = "<none>";
        for (;;) {
          f.pass_over_remembered(keys.data(), keys.size());
          const std::string* line = f.next_line();
          if (line == nullptr) return last;
          last = *line;
          for (const std::string& l : literals)
            if (begins_with(last, l)) return last;
        }
      };
      const std::string got = scan_of(mem), want = scan_of(plain);
      ASSERT_EQ(got, want) << "scan " << scan;
      ASSERT_EQ(mem.tell(), plain.tell()) << "scan " << scan;
      ASSERT_EQ(mem.last_line_start(), plain.last_line_start()) << "scan " << scan;
    }
  }
}

// A line from next_line stays as it is through a failed read and a seek.
TEST(ReportFile, NextLineTextOutlivesAFailedRead) {
  TempDir dir;
  ReportFile f;
  ASSERT_TRUE(f.open(dir.write("r.txt", "one\ntwo\n")));
  f.remember_lines_from(0);
  ASSERT_NE(f.next_line(), nullptr);
  const std::string* two = f.next_line();
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(f.next_line(), nullptr);
  EXPECT_EQ(*two, "two\n");
  ASSERT_TRUE(f.seek(0));
  EXPECT_EQ(*two, "two\n");
  // Read again from memory, then on from the file.
  EXPECT_EQ(*f.next_line(), "one\n");
  EXPECT_EQ(*f.next_line(), "two\n");
  EXPECT_EQ(f.next_line(), nullptr);
  EXPECT_EQ(f.tell(), 8);
}

// A stop asked for while lines are read from memory ends the report there
// too, as it does for lines read from the buffer.
TEST(ReportFile, StoppedReportReadsAsEndedFromMemory) {
  std::string raw;
  for (int i = 0; i < 40000; ++i) raw += "line " + std::to_string(i) + "\n";
  TempDir dir;
  ReportFile f;
  ASSERT_TRUE(f.open(dir.write("r.txt", raw)));
  bool stop = false;
  f.set_stop_check([&] { return stop; }, 1);
  f.remember_lines_from(0);
  std::string line;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(f.read_line(line));
  stop = true;
  while (f.read_line(line)) {
  }
  ASSERT_TRUE(f.stopped());
  ASSERT_TRUE(f.seek(0));
  EXPECT_FALSE(f.read_line(line));
  EXPECT_EQ(f.next_line(), nullptr);
}

TEST(ReportFile, ReopenStartsAfresh) {
  TempDir dir;
  ReportFile f;
  ASSERT_TRUE(f.open(dir.write("a.txt", "one\ntwo\n")));
  std::string line;
  ASSERT_TRUE(f.read_line(line));
  ASSERT_TRUE(f.open(dir.write("b.txt", "three\n")));
  EXPECT_EQ(f.tell(), 0);
  ASSERT_TRUE(f.read_line(line));
  EXPECT_EQ(line, "three\n");
  f.close();
  EXPECT_FALSE(f.is_open());
  EXPECT_FALSE(f.read_line(line));
  EXPECT_FALSE(f.seek(0));
  EXPECT_FALSE(f.open(dir.file("missing.txt")));
}

}  // namespace
}  // namespace kivra

// Reports and specifications that are wrong in every way a user can make them
// wrong: each load ends with a clear message and the right exit code, or loads
// correctly, and nothing that existed before is lost.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "cli/cli_fixture.h"

namespace kivra::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Drives the program through its commands in a temporary folder: a JSON specification is imported,
// a report is loaded with it, and the output object file is exported as JSON for checking. Tests
// change the specification or the files between these steps.
class BadInputTest : public ::testing::Test {
 protected:
  void write_spec(const json& spec) {
    dir_.write("spec.json", spec.dump());
    // ASSERT_EQ needs a function that returns nothing, and a failure ends this helper only, not
    // the test that called it.
    CommandResult r = run_kivra(dir_, "import spec.json spec");
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  CommandResult load(const std::string& extra = "") {
    return run_kivra(dir_, "load spec " + extra);
  }
  json exported(const std::string& obj) {
    CommandResult r = run_kivra(dir_, "export " + obj);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // With exceptions turned off, bad JSON gives a discarded value, on which contains is false, so
    // the test fails with its own message.
    return json::parse(r.out, nullptr, false);
  }
  TempDir dir_;
};

// The report is a function so that its text, up to 10 MB, is built only when its case runs.
struct ReportCase {
  const char* what;
  std::function<std::string()> report;
  std::vector<std::string> streams;  // output items expected
};

// Two small streams with the given line end; the second temperature has a thousands comma.
std::string blocks(const std::string& eol) {
  return "STREAM S1" + eol + "  TEMPERATURE 25.0" + eol + "STREAM S2" + eol +
         "  TEMPERATURE 1,234.5" + eol;
}

TEST_F(BadInputTest, OddReportsLoadWhatTheyHold) {
  // The listed streams are the least that must be found; further items in the output are not an
  // error.
  ReportCase cases[] = {
      {"empty report", [] { return std::string(); }, {}},
      {"LF line ends", [] { return blocks("\n"); }, {"S1", "S2"}},
      {"CRLF line ends", [] { return blocks("\r\n"); }, {"S1", "S2"}},
      // A file without a newline anywhere takes the carriage return as its line end.
      {"CR-only line ends", [] { return blocks("\r"); }, {"S1", "S2"}},
      {"no final newline",
       [] { return blocks("\n") + "STREAM S3\n  TEMPERATURE 7"; },
       {"S1", "S2", "S3"}},
      {"NUL bytes and binary",
       [] {
         std::string s;
         // 131 is odd, so every 256 steps run through all the byte values, NUL and both line end
         // characters among them.
         for (int i = 0; i < 5000; ++i) s += static_cast<char>((i * 131) & 0xff);
         // The length 4 is given because a string built from the bare literal would end at its
         // first NUL.
         return s + "\n" + blocks("\n") + std::string("\0\0\0\n", 4) +
                "STREAM S9\n TEMPERATURE 9\n";
       },
       {"S1", "S2", "S9"}},
      {"bytes above 127",
       [] {
         std::string hi;
         for (int c = 128; c < 256; ++c) hi += static_cast<char>(c);
         // The literal is split after the hex escape, which would otherwise take the digit 1 as
         // part of itself. The report also ends in high bytes without a newline.
         return hi + "\n" + "STREAM S\xe9" + "1\n  TEMPERATURE 3\xb0\n" + blocks("\n") + hi;
       },
       {"S1", "S2"}},
      {"one 10 MB line",
       [] { return std::string(10 << 20, 'x') + "\n" + blocks("\n"); },
       {"S1", "S2"}},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Removed so that streams left by the case before cannot satisfy the checks.
    fs::remove(dir_.file("out.kvo"));
    write_spec(stream_spec());
    dir_.write("report.txt", c.report());
    auto start = std::chrono::steady_clock::now();
    CommandResult r = load();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // A wide limit, meant to catch a load whose time gets out of hand, for example on the 10 MB
    // line.
    EXPECT_LT(seconds, 30.0);
    json out = exported("out");
    for (const std::string& s : c.streams) {
      EXPECT_TRUE(out.contains(s)) << s << " missing from " << out.dump();
    }
    // Written by each successful load, even for the empty report where no stream is found.
    EXPECT_TRUE(out.contains("_units_object_"));
  }
}

// The setup gets the specification before it is imported, and the folder, so a case can spoil
// either of them.
struct FailureCase {
  const char* what;
  std::function<void(json&, TempDir&)> setup;
  int exit_code;
  const char* message;  // part of standard error
};

TEST_F(BadInputTest, FailuresSayWhatAndLeaveTheOutputAsItWas) {
  FailureCase cases[] = {
      {"missing report", [](json& s, TempDir&) { s["_global_spec_"]["ascii file"] = "gone.txt"; },
       1, "Cannot open ascii file: gone.txt"},
      {"report is a folder",
       [](json& s, TempDir& d) {
         fs::create_directory(d.path() / "folder");
         s["_global_spec_"]["ascii file"] = "folder";
       },
       1, "Cannot open ascii file: folder"},
      {"output report folder missing",
       [](json& s, TempDir&) { s["_global_spec_"]["output report"] = "nodir/run.log"; }, 1,
       "Cannot create output report file: nodir/run.log"},
      {"output folder missing",
       [](json& s, TempDir&) { s["_global_spec_"]["output object"] = "nodir/out"; }, 1,
       "Cannot create output object file"},
      {"output is not an object file", [](json&, TempDir& d) { d.write("out.kvo", "garbage"); }, 1,
       "Cannot open output object file"},
      {"output is a truncated object file",
       [](json&, TempDir& d) {
         // Half of a real object file begins as a valid one does, so it tests more than the plain
         // garbage above.
         std::string whole = read_file(d.file("good.kvo"));
         d.write("out.kvo", whole.substr(0, whole.size() / 2));
       },
       1, "Cannot open output object file"},
      {"missing search list", [](json& s, TempDir&) { s.erase("_s_all_"); }, 1,
       "Search items error: _s_all_"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A good object file to damage, and an existing output to protect.
    write_spec(stream_spec());
    dir_.write("report.txt", blocks("\n"));
    fs::remove(dir_.file("out.kvo"));
    // This first load must succeed, as it makes the output that the failing load may not change.
    ASSERT_EQ(load().exit_code, 0);
    fs::copy_file(dir_.file("out.kvo"), dir_.file("good.kvo"),
                  fs::copy_options::overwrite_existing);
    json spec = stream_spec();
    // Must come before the import, so that the changed specification is the one that gets loaded.
    c.setup(spec, dir_);
    write_spec(spec);
    // Read after the setup, because two cases overwrite the output themselves; their damaged bytes
    // must be left as they are too.
    std::string before = read_file(dir_.file("out.kvo"));
    CommandResult r = load();
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir_.file("out.kvo")), before);
  }
}

TEST_F(BadInputTest, SpecificationThatIsNotAnObjectFile) {
  // Written directly under the name that load spec opens, since an import would make a proper
  // object file.
  dir_.write("spec.kvo", "not sqlite at all");
  CommandResult r = load();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("spec.kvo is not a kivra object file (not an SQLite database)"),
            std::string::npos)
      << r.err;
  // The refused file must keep its content and not be replaced by a new database.
  EXPECT_EQ(read_file(dir_.file("spec.kvo")), "not sqlite at all");
  r = run_kivra(dir_, "load missing-spec");
  EXPECT_EQ(r.exit_code, 1);
}

TEST_F(BadInputTest, MalformedPatternsInEverySlotNeverMatch) {
  // Each entry is malformed in a different way, from an open quote to a text of 1100 characters.
  const std::vector<std::string> bad = {"\"unterminated", "#X",     "#X[Q]",
                                        "#X[N,T]",        "ETN\nN", std::string(1100, 'a')};
  const char* search_slots[] = {"start pattern2",  "stop pattern1",        "stop pattern1a",
                                "stop pattern2",   "skip start1",          "skip start2",
                                "skip stop1",      "skip stop1a",          "skip stop2",
                                "range pattern",   "skip range pattern",   "header pattern",
                                "header pattern2", "start first instance", "start next instance",
                                "stop instance",   "stop all instances"};
  const char* item_slots[] = {"search pattern", "start pattern",    "stop pattern",
                              "scroll pattern", "alternate scroll", "stop scroll"};
  // The block is found, and every other pattern of the search and its item is
  // malformed; a second search has a malformed block start as well.
  json spec = stream_spec();
  size_t i = 0;
  // The counter runs on through both loops, so the six bad patterns are dealt out in turn: the 17
  // search slots use 0 to 16, and the first item slot gets entry 17 % 6 = 5, the long text.
  for (const char* slot : search_slots) spec["stream_search"][slot] = bad[i++ % bad.size()];
  spec["stream_search"]["special type"] = "instance";
  for (const char* slot : item_slots) spec["temperature"][slot] = bad[i++ % bad.size()];
  spec["temperature"]["special type"] = "scroll";
  json second = spec["stream_search"];
  second["start pattern1"] = "#NAME[ET]\n#X[N]";
  spec["second_search"] = second;
  spec["_s_all_"]["second"] = "second_search";
  write_spec(spec);
  dir_.write("report.txt", blocks("\n"));
  CommandResult r = load();
  // A malformed pattern is not an error of the load: it ends normally and still writes its units.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(exported("out").contains("_units_object_"));
}

TEST_F(BadInputTest, TenThousandSearchesLoadInLinearTime) {
  json spec = stream_spec();
  json list = json::object();
  // The keys differ but all name the same search, so one block definition is run over the report
  // 10000 times.
  for (int i = 0; i < 10000; ++i) list["s" + std::to_string(i)] = "stream_search";
  spec["_s_all_"] = list;
  write_spec(spec);
  dir_.write("report.txt", blocks("\n"));
  auto start = std::chrono::steady_clock::now();
  CommandResult r = load();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_LT(seconds, 60.0);
  EXPECT_TRUE(exported("out").contains("S2"));
}

TEST_F(BadInputTest, OverlongTemplateExpansionIsBounded) {
  json spec = stream_spec();
  json name = json::array();
  // With a stream name of 900 characters, 200 copies would come to 180000 characters. The test
  // asks only that the load ends normally, not what name results.
  for (int i = 0; i < 200; ++i) name.push_back("_NAME");
  spec["stream_search"]["object name"] = name;
  write_spec(spec);
  std::string report = "STREAM " + std::string(900, 'N') + "\n  TEMPERATURE 1\n";
  dir_.write("report.txt", report);
  CommandResult r = load();
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST_F(BadInputTest, SubstitutionCyclesAndSelfReferencingParentsEnd) {
  json spec = stream_spec();
  // Every stream substitutes for itself, and registers under a parent named
  // after itself.
  spec["stream_search"]["parent"] = {"substitute", "_NAME"};
  spec["_s_all_"]["self"] = "self_search";
  // Copied after the parent was set and then given its own, so the two searches differ only in how
  // they register the same streams.
  json self = spec["stream_search"];
  self["parent"] = {"_NAME"};
  spec["self_search"] = self;
  write_spec(spec);
  dir_.write("report.txt", blocks("\n"));
  CommandResult r = load();
  // Reaching this line at all shows that the cycles were cut; the stream itself must also still be
  // there.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  json out = exported("out");
  EXPECT_TRUE(out.contains("S1"));
}

// Wrong usage gives 2, while a load that fails gives 1. The folder is empty, so an unknown option
// is reported as such before the missing specification is noticed.
TEST_F(BadInputTest, UsageErrors) {
  struct Case {
    const char* args;
    int exit_code;
  } cases[] = {
      {"", 2},
      {"frobnicate", 2},
      {"load", 2},
      {"load spec --bogus", 2},
      {"load spec --preview --searches x", 2},
      {"copy onlyone", 2},
      {"import a.json", 2},
      {"export", 2},
      {"--help", 0},
      {"--version", 0},
  };
  for (const Case& c : cases) {
    CommandResult r = run_kivra(dir_, c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args << "\n" << r.err;
  }
}

}  // namespace
}  // namespace kivra::testing

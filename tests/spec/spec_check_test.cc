/*
 * These tests run the specification checker over a JSON specification that is imported into an
 * object file, and compare the pattern and vocabulary helpers with the code and the document they
 * describe. The checker tests start from one specification without findings, change it slot by
 * slot and expect findings for exactly those changes. The pattern test sets the problem messages
 * against what the compiled pattern marks as an error. The vocabulary tests cover the generated
 * reference document and the suggestions for misspelt slot names.
 */
#include "spec/spec_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "host/interchange.h"
#include "pattern/compiled_pattern.h"
#include "pattern/pattern_check.h"
#include "spec/vocabulary.h"
#include "support/fakes.h"

namespace kivra {
namespace {

using testing::TempDir;

// A specification that loads cleanly, and the same with one mistake of each kind.
constexpr std::string_view kCleanSpec = R"({
  "_global_spec_": {"ascii file": "r.rpt", "output report": "r.log", "output object": "out",
                    "input file type": "chemcad", "page breaks": "12"},
  "_s_all_": {"1 streams": "streams", "2 table": "table_search"},
  "streams": {"search flag": "all", "start pattern1": ["MS", "\"STREAM\"", "MS", "#S[ETN]", "MS"],
              "object name": ["_S"], "parent": ["item", "\"Flowsheet\""],
              "search object": ["temp", "comp"], "slots object": "slots",
              "units object": "units", "variable object": "_object_in_memory_",
              "overwrite variables": "yes"},
  "temp": {"search pattern": ["MS", "\"TEMP\"", "MS", "#TU[T]", "MS", "#T[N]"]},
  "comp": {"search pattern": ["MS", "_TU"], "special type": "scroll",
           "scroll pattern": ["MS", "#C[ETN]", "MS", "#X[N]"], "top skip size": "2"},
  "slots": {"temperature": "#T", "label": ["&&\"T=\"", "&T"], "unit": "#TU"},
  "units": {"kg/h": "", "#TU": ""},
  "table_search": {"search flag": "table", "table start": ["MS", "\"NAME\""],
                   "table stop": ["EOL"], "table flag": "left justified",
                   "column delimiter": "\"  \"", "search object": ["cell"],
                   "header pattern": ["MS", "\"UNIT\"", "MS", "#UNIT[ETN]", "MS"],
                   "object name": ["\"Table\""], "slots object": "table_slots"},
  "cell": {"search type": "simple", "column number": "1", "search pattern": ["MS", "\"FLOW\""],
           "cell pattern": ["MS", "#F[N]"], "search refiner objects": ["ref"]},
  "ref": {"column label": "UNITS", "line offset": "1", "cell pattern": ["MS", "#FU[ET]", "EOL"]},
  "table_slots": {"flow": "#F", "flow unit": "#FU"}
})";

// One change to the clean specification. The slot may be an existing one, which is replaced, or a
// new one, which is added beside the others.
struct Mistake {
  const char* what;
  const char* object;
  const char* slot;
  const char* value;    // the slot's new value (JSON)
  const char* message;  // a part of the finding's message
};

// Each entry must cause one finding only, so it leaves the rest intact. The malformed capture, for
// instance, is appended after #TU[T] and #T[N]; dropping those would also leave "slots" with
// variables that no pattern captures. No two entries share both object and slot, so all of them
// can be applied together without overwriting each other.
const Mistake kMistakes[] = {
    {"malformed capture", "temp", "search pattern",
     R"(["MS", "\"TEMP\"", "MS", "#TU[T]", "MS", "#T[N]", "#Q[Q]"])", "unknown capture type \"Q\""},
    {"unterminated quote", "streams", "start pattern1",
     R"(["MS", "\"STREAM", "MS", "#S[ETN]", "MS"])", "closing double quote"},
    {"ETN before N", "comp", "scroll pattern", R"(["MS", "#C[ETN]", "N"])",
     "cannot be followed by N"},
    {"misspelt slot", "streams", "start patern1", R"(["MS"])", "did you mean \"start pattern1\""},
    {"table slot in an item search", "streams", "table stop", R"(["EOL"])",
     "read only by table searches"},
    {"keyword outside its set", "streams", "search flag", R"("al")", "did you mean \"all\""},
    {"keyword of a table search object", "cell", "search type", R"("Simple")",
     "did you mean \"simple\""},
    {"open keyword near a keyword", "table_search", "table flag", R"("left justify")",
     "did you mean \"left justified\""},
    {"missing search object", "_s_all_", "3 gone", R"("no_such_search")",
     "search object \"no_such_search\" does not exist"},
    {"missing search item", "streams", "search object", R"(["temp", "comp", "tmep"])",
     "search item \"tmep\" does not exist"},
    {"template reference never captured", "streams", "object name", R"(["_SS"])",
     "variable #SS, which no pattern"},
    {"slots piece never captured", "table_slots", "flow", R"("#FF")",
     "variable #FF, which no pattern"},
};

class SpecCheck : public ::testing::Test {
 protected:
  // Imports the specification into an object file, opens it for reading and checks it from the
  // search list "_s_all_". It can be called repeatedly within a test, as each call starts from a
  // new file.
  std::vector<SpecFinding> check(const nlohmann::json& spec) {
    std::string path = dir_.file("spec");
    // The path is the same for every call, so the file of the call before is removed first. The
    // name on disk is obtained from object_file_disk_path, since it need not be the path given to
    // the import.
    std::filesystem::remove(object_file_disk_path(path));
    std::string error;
    EXPECT_EQ(import_object_file(*files_, spec.dump(), path, error), 0) << error;
    EXPECT_EQ(files_->open_read(path), 0);
    std::vector<SpecFinding> findings = check_specification(*files_, path, "_s_all_");
    // Closed before returning, because the next call deletes this file and imports it anew.
    files_->close_discard(path);
    return findings;
  }

  TempDir dir_;
  // Declared after dir_ and therefore destroyed before it, so the object files go while the
  // directory is still there.
  std::unique_ptr<ObjectFiles> files_ = make_sqlite_object_files();
};

TEST_F(SpecCheck, CleanSpecificationHasNoFinding) {
  std::vector<SpecFinding> findings = check(nlohmann::json::parse(kCleanSpec));
  // Adds one failure per finding, so that a failing run prints them all and not just their number.
  for (const SpecFinding& f : findings) ADD_FAILURE() << format_finding(f);
}

TEST_F(SpecCheck, EachSeededMistakeIsFoundAndNothingElse) {
  for (const Mistake& m : kMistakes) {
    SCOPED_TRACE(m.what);
    nlohmann::json spec = nlohmann::json::parse(kCleanSpec);
    // Replaces the slot if it exists and adds it otherwise. The specification is parsed anew in
    // each round, so mistakes do not pile up.
    spec[m.object][m.slot] = nlohmann::json::parse(m.value);
    std::vector<SpecFinding> findings = check(spec);
    // Has to be an ASSERT, since the next lines read findings[0].
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].object, m.object);
    EXPECT_NE(findings[0].message.find(m.message), std::string::npos) << findings[0].message;
  }
}

// Shows that one mistake does not hide another: "streams" has a wrong search flag here, and its
// other slots must still be reported.
TEST_F(SpecCheck, AllSeededMistakesAtOnceAreEachFound) {
  nlohmann::json spec = nlohmann::json::parse(kCleanSpec);
  for (const Mistake& m : kMistakes) spec[m.object][m.slot] = nlohmann::json::parse(m.value);
  std::vector<SpecFinding> findings = check(spec);
  EXPECT_EQ(findings.size(), std::size(kMistakes));
  // Looks for each mistake among all the findings, so the test does not depend on the order in
  // which they are reported.
  for (const Mistake& m : kMistakes) {
    bool found = std::any_of(findings.begin(), findings.end(), [&](const SpecFinding& f) {
      return f.object == m.object && f.message.find(m.message) != std::string::npos;
    });
    EXPECT_TRUE(found) << m.what;
  }
}

TEST_F(SpecCheck, SharedUnitsObjectNeedsTheVariableFromOneOfItsSearches) {
  nlohmann::json spec = nlohmann::json::parse(kCleanSpec);
  // "table_search" itself never captures #TU, but it now shares the units object with "streams",
  // whose item "temp" does. One capturing search is enough.
  spec["table_search"]["units object"] = "units";  // #TU is captured only by "streams"
  EXPECT_TRUE(check(spec).empty());
  // No search captures this variable, so it is reported once, although two searches use the units
  // object. The plain unit name "kg/h" needs no capture.
  spec["units"]["#NEVER"] = "";
  std::vector<SpecFinding> findings = check(spec);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].slot, "#NEVER");
}

// The object "x" is reached from nowhere and gives no finding of its own. The two findings come in
// a fixed order, the global object before the search list.
TEST_F(SpecCheck, MissingGlobalObjectAndSearchList) {
  std::vector<SpecFinding> findings = check(nlohmann::json::object({{"x", {{"a", "b"}}}}));
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0].object, "_global_spec_");
  EXPECT_EQ(findings[1].object, "_s_all_");
}

// Every element the matcher takes as malformed has words, and the words
// speak only of such elements (or of an ET that cannot stop, or a padded keyword).
TEST(PatternProblems, AgreeWithTheCompiledPattern) {
  // Every element is paired with every other and with itself, 23 times 23 patterns, because an
  // element's validity can depend on what follows it, as with ETN before N.
  const char* elements[] = {"MS",      "N",      "T",       "ALN",      "ET",  "ETN",
                            "ANY",     "COLON",  "EOL",     "\"A\"",    "\"A", "\"",
                            "#V[N]",   "#V[ET]", "#V[ETN]", "#V[T,MS]", "#V",  "#V[X]",
                            "#V[N,T]", "#V[MS]", "abc",     "MS ",      " N"};
  for (const char* a : elements) {
    for (const char* b : elements) {
      std::string pattern = std::string(a) + "\n" + b;
      CompiledPattern c = compile_pattern(pattern);
      bool malformed = false;
      for (const Element& e : c.elements) {
        // An element can be wrong in itself or in the way it is told to stop; either one makes the
        // pattern malformed.
        if (e.op == ElementOp::kError || e.stop == StopMode::kError) malformed = true;
      }
      std::vector<PatternProblem> problems = pattern_problems(pattern);
      if (malformed) {
        EXPECT_FALSE(problems.empty()) << pattern;
      }
      for (const PatternProblem& p : problems) {
        // A problem carries the index of its element, which only works while the checker and the
        // compiler split a pattern into the same elements.
        const Element& e = c.elements[p.element];
        bool explained = e.op == ElementOp::kError || e.stop == StopMode::kError ||
                         e.stop == StopMode::kNone || p.message.find("blanks") != std::string::npos;
        EXPECT_TRUE(explained) << pattern << ": " << p.message;
      }
    }
  }
}

// The document must match the generated text exactly, so a change to the vocabulary also needs the
// document to be written again.
TEST(Vocabulary, ReferenceInDocsIsWrittenFromTheTable) {
  std::string doc =
      testing::read_file(std::string(KIVRA_SOURCE_DIR) + "/docs/specification-reference.md");
  EXPECT_EQ(doc, vocabulary_markdown())
      << "docs/specification-reference.md is out of date: run kivra reference > "
         "docs/specification-reference.md";
}

// The suggestion bridges a lost letter, different letter case or a hyphen for a blank, and is
// empty when no name is close. The kind of object selects which slot names are considered.
TEST(Vocabulary, NearestNames) {
  struct Case {
    ObjectKind kind;
    const char* name;
    const char* nearest;
  } cases[] = {
      {ObjectKind::kSearch, "start patern1", "start pattern1"},
      {ObjectKind::kSearch, "Search Flag", "search flag"},
      {ObjectKind::kSearch, "completely different", ""},
      {ObjectKind::kSearchItem, "search patern", "search pattern"},
      {ObjectKind::kGlobal, "ascii-file", "ascii file"},
  };
  for (const Case& c : cases) EXPECT_EQ(nearest_slot_name(c.kind, c.name), c.nearest) << c.name;
}

}  // namespace
}  // namespace kivra

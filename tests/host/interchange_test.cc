// The JSON interchange: the exact export form, round trips of every byte
// value, and refusal of bad documents without touching the target file.
#include "host/interchange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "host/object_file_json.h"
#include "support/fakes.h"

namespace kivra {
namespace {

using testing::read_file;
using testing::TempDir;

class InterchangeTest : public ::testing::Test {
 protected:
  // Syncing is switched off for all files of these tests, which do not depend on data surviving a
  // crash.
  InterchangeTest() : files(make_sqlite_object_files(ObjectFileOptions{.sync = false})) {}

  std::string path(std::string_view name) const { return dir.file(name); }
  // The name on disk differs from the name passed to the object files: "foreign" is stored as
  // "foreign.kvo". Tests that look at raw bytes need this one.
  std::string disk(std::string_view name) const { return object_file_disk_path(path(name)); }

  // EXPECT is used because ASSERT returns without a value and so compiles only in void functions.
  // On failure the test goes on with whatever json holds.
  std::string export_of(std::string_view name) {
    std::string json, error;
    EXPECT_EQ(export_object_file(*files, path(name), json, error), 0) << error;
    return json;
  }
  // A failing ASSERT leaves just this helper, not the calling test.
  void import_ok(std::string_view json, std::string_view name) {
    std::string error;
    ASSERT_EQ(import_object_file(*files, json, path(name), error), 0) << error;
  }
  // Counts the entries directly in the directory, so that tests notice a temporary file left
  // behind by an import.
  size_t dir_size() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir.path()),
                                             std::filesystem::directory_iterator()));
  }

  // Declared before files, so it is destroyed after them and the directory outlives the object
  // files that use it.
  TempDir dir;
  std::unique_ptr<ObjectFiles> files;
};

TEST_F(InterchangeTest, ExportForm) {
  ASSERT_EQ(files->create(path("a")), 0);
  files->write_slot(path("a"), "pump", "ITEM MODEL", 'c', "P-1", 0);
  // The newline at the end counts as a separator: the text has three lines, the last one empty.
  // Without that third array element the import could not restore the final newline.
  files->write_slot(path("a"), "pump", "lines", 'c', "one\ntwo\n", 0);
  files->write_slot(path("a"), "pump", "flow", 'f', "12.5", 12.5);
  files->write_slot(path("a"), "pump", "both", 'f', "a\nb", -2);
  files->write_slot(path("a"), "pump", "quote", 'c', "\"\\\t\x01\x7f\xe9", 0);
  files->create_object(path("a"), "empty");
  ASSERT_EQ(files->close_keep(path("a")), 0);
  // Objects and slots keep the order in which they were written. Slots written with 'f' become an
  // object of text and number, where the text is an array if it has several lines; those written
  // with 'c' carry no number.
  EXPECT_EQ(export_of("a"),
            "{\n"
            "  \"pump\": {\n"
            "    \"ITEM MODEL\": \"P-1\",\n"
            "    \"lines\": [\n"
            "      \"one\",\n"
            "      \"two\",\n"
            "      \"\"\n"
            "    ],\n"
            "    \"flow\": {\n"
            "      \"text\": \"12.5\",\n"
            "      \"number\": 12.5\n"
            "    },\n"
            "    \"both\": {\n"
            "      \"text\": [\n"
            "        \"a\",\n"
            "        \"b\"\n"
            "      ],\n"
            "      \"number\": -2\n"
            "    },\n"
            "    \"quote\": \"\\\"\\\\\\t\\u0001\\u007f\xc3\xa9\"\n"
            "  },\n"
            "  \"empty\": {}\n"
            "}\n");
  ASSERT_EQ(files->create(path("none")), 0);
  ASSERT_EQ(files->close_keep(path("none")), 0);
  EXPECT_EQ(export_of("none"), "{}\n");
}

TEST_F(InterchangeTest, EveryByteValueSurvivesTheRoundTrip) {
  ASSERT_EQ(files->create(path("a")), 0);
  // Holds all 256 byte values including NUL, so code that handled names or texts as C strings
  // would cut it at the first byte.
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  for (int b = 0; b < 256; ++b) {
    std::string byte(1, static_cast<char>(b));
    // The byte is part of the object name, the slot name and the text, since all three have to be
    // escaped and restored.
    files->write_slot(path("a"), "object " + byte, "slot " + byte, 'c', byte + all, 0);
  }
  // JSON numbers cannot express NaN or infinity, so this slot and the next test that such values
  // survive as well. The slots after them hold the smallest and largest positive double and a
  // fraction that has no exact decimal form.
  files->write_slot(path("a"), all, all, 'f', all + "\n" + all, std::nan(""));
  files->write_slot(path("a"), all, "inf", 'f', "", -std::numeric_limits<double>::infinity());
  files->write_slot(path("a"), all, "tiny", 'f', "\n", 4.9406564584124654e-324);
  files->write_slot(path("a"), all, "big", 'f', "", 1.7976931348623157e308);
  files->write_slot(path("a"), all, "third", 'f', "", 1.0 / 3);
  ASSERT_EQ(files->close_keep(path("a")), 0);

  std::string json = export_of("a");
  import_ok(json, "b");
  // Equal exports prove that order, names, texts and numbers agree. The reads below check the
  // stored values themselves, which guards against an error that export and import would both
  // make.
  EXPECT_EQ(export_of("b"), json);
  ASSERT_EQ(files->open_read(path("b")), 0);
  std::string text;
  double number;
  for (int b = 0; b < 256; ++b) {
    std::string byte(1, static_cast<char>(b));
    ASSERT_EQ(files->read_slot(path("b"), "object " + byte, "slot " + byte, text, number), 0);
    EXPECT_EQ(text, byte + all);
  }
  files->read_slot(path("b"), all, all, text, number);
  EXPECT_EQ(text, all + "\n" + all);
  // NaN is unequal to itself, so a comparison with EXPECT_EQ would fail here even for the right
  // value.
  EXPECT_TRUE(std::isnan(number));
  files->read_slot(path("b"), all, "third", text, number);
  // The comparison is exact on purpose: the exported digits must give back the very same double.
  EXPECT_EQ(number, 1.0 / 3);
  files->close_discard(path("b"));
}

TEST_F(InterchangeTest, SlotValueForms) {
  // The value is placed as slot "s" of object "o". A missing text gives an empty one and a missing
  // number gives 0, so [] and {} have the same result, and the two fields may come in either
  // order.
  struct Case {
    const char* value;
    // A std::string rather than a C string, because one expected text contains a NUL; its length
    // of 6 is given explicitly.
    std::string text;
    double number;
  } cases[] = {
      {R"("plain")", "plain", 0},
      {R"(["a", "b", ""])", "a\nb\n", 0},
      {R"([])", "", 0},
      {R"({"text": "t", "number": 1e3})", "t", 1000},
      {R"({"number": -0.5, "text": ["x", "y"]})", "x\ny", -0.5},
      {R"({"number": 7})", "", 7},
      {R"({})", "", 0},
      {R"("\u00e9\u0000\/\b\f\r")", std::string("\xe9\0/\b\f\r", 6), 0},
      {"\"\xc3\xbf\"", "\xff", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::vector<JsonObject> objects;
    std::string error;
    // The test must stop if parsing fails, because objects[0].slots[0] would then be read from an
    // empty list.
    ASSERT_TRUE(
        parse_object_document(std::string("{\"o\": {\"s\": ") + c.value + "}}", objects, error))
        << error;
    EXPECT_EQ(objects[0].slots[0].text, c.text);
    EXPECT_EQ(objects[0].slots[0].number, c.number);
  }
}

TEST_F(InterchangeTest, BadDocumentsAreRefusedWithTheirPositionAndTheFileIsLeft) {
  struct Case {
    const char* json;
    // The start of the expected message. Lines and columns count from 1, and columns count
    // characters, not bytes: in the case of the duplicate slot with the accented name, the second
    // slot is at character 17 but at byte 19.
    const char* error;
  } cases[] = {
      {"", "line 1, column 1: unexpected end"},
      {"[]", "line 1, column 1: the document must be a JSON object"},
      {"{\"o\": {}", "line 1, column 9: unexpected end"},
      {"{\"o\": {},}", "line 1, column 10: expected a name"},
      {"{\"o\": {}} x", "line 1, column 11: unexpected text after"},
      {"{\"o\": 1}", "line 1, column 7: expected an object of slots"},
      {"{\"o\": {\"s\": 1}}", "line 1, column 13: expected a string, an array"},
      {"{\"o\": {\"s\": [\"a\", 1]}}", "line 1, column 19: expected a string in the array"},
      {"{\"o\": {\"s\": [\"a\" \"b\"]}}", "line 1, column 18: expected ',' or ']'"},
      {"{\"o\": {\"s\": \"a\\q\"}}", "line 1, column 15: invalid escape"},
      {"{\"o\": {\"s\": \"\\u12\"}}", "line 1, column 14: invalid \\u escape"},
      {"{\"o\": {\"s\": \"\\u0100\"}}", "line 1, column 14: character U+0100 does not fit"},
      {"{\"o\":\n  {\"s\": \"\xc4\x80\"}}", "line 2, column 10: character U+0100 does not fit"},
      {"{\"o\": {\"s\": \"\xe2\x82\xac\"}}", "line 1, column 14: character U+20AC does not fit"},
      {"{\"o\": {\"s\": \"\xc3\"}}", "line 1, column 14: invalid UTF-8"},
      {"{\"o\": {\"s\": \"\xff\"}}", "line 1, column 14: invalid UTF-8"},
      {"{\"o\": {\"s\": \"a\nb\"}}", "line 1, column 15: control character"},
      {"{\"o\": {\"s\": \"abc}}", "line 1, column 13: unterminated string"},
      {"{\"o\": {}, \"o\": {}}", "line 1, column 11: duplicate object name \"o\""},
      {"{\"o\": {\n\"s\": \"\",\n\"s\": \"\"}}", "line 3, column 1: duplicate slot name \"s\""},
      {"{\"\xc3\xa9\": {\"\xc3\xa9\": \"\", \"\xc3\xa9\": \"\"}}",
       "line 1, column 17: duplicate slot name \"\xc3\xa9\""},
      {"{\"o\": {\"s\": {\"text\": \"\", \"text\": \"\"}}}", "line 1, column 26: duplicate field"},
      {"{\"o\": {\"s\": {\"txt\": \"\"}}}", "line 1, column 14: unknown field"},
      {"{\"o\": {\"s\": {\"number\": \"12\"}}}", "line 1, column 24: expected a number"},
      {"{\"o\": {\"s\": {\"number\": 01}}}", "line 1, column 25: expected ',' or '}'"},
      {"{\"o\": {\"s\": {\"number\": 1.}}}", "line 1, column 26: expected a digit"},
      {"{\"o\": {\"s\": {\"number\": 1e999}}}", "line 1, column 24: number out of range"},
      {"{\"o\" {}}", "line 1, column 6: expected ':'"},
  };
  ASSERT_EQ(files->create(path("target")), 0);
  files->write_slot(path("target"), "kept", "s", 'c', "v", 0);
  ASSERT_EQ(files->close_keep(path("target")), 0);
  // Taken after the file is closed, so any later difference on disk comes from an import.
  const std::string before = read_file(disk("target"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    std::string error;
    EXPECT_NE(import_object_file(*files, c.json, path("target"), error), 0);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    // Many of the errors come after valid parts of the document, so an import that wrote while
    // still parsing would be caught here.
    EXPECT_EQ(read_file(disk("target")), before);
  }
  EXPECT_EQ(dir_size(), 1u);
}

TEST_F(InterchangeTest, ImportReplacesTheWholeFile) {
  import_ok(R"({"old": {"a": "1"}, "other": {}})", "t");
  // The three bytes in front are the UTF-8 byte order mark, which the import accepts and skips.
  // The file exists already, and its objects "old" and "other" must be gone afterwards instead of
  // being merged.
  import_ok("\xEF\xBB\xBF{\"new\": {\"b\": \"2\"}}", "t");
  EXPECT_EQ(export_of("t"), "{\n  \"new\": {\n    \"b\": \"2\"\n  }\n}\n");
  EXPECT_EQ(dir_size(), 1u);
}

TEST_F(InterchangeTest, ImportRefusesATargetThatIsNotAnObjectFileOrIsOpen) {
  // Written under the name on disk, so that path("foreign") leads to it. The import refuses to
  // replace a file it does not recognise, even with a valid document.
  dir.write("foreign.kvo", "not an object file");
  std::string error;
  EXPECT_NE(import_object_file(*files, "{}", path("foreign"), error), 0);
  EXPECT_NE(error.find("not a kivra object file"), std::string::npos) << error;
  EXPECT_EQ(read_file(disk("foreign")), "not an object file");

  import_ok("{}", "open");
  ASSERT_EQ(files->open(path("open")), 0);
  EXPECT_NE(import_object_file(*files, "{\"o\": {}}", path("open"), error), 0);
  // The file is closed without saving before the export, so the empty result comes from disk and
  // shows that the refused import changed nothing.
  files->close_discard(path("open"));
  EXPECT_EQ(export_of("open"), "{}\n");
  // Just the foreign file and the one named "open" remain; the refused imports leave no temporary
  // file.
  EXPECT_EQ(dir_size(), 2u);
}

TEST_F(InterchangeTest, ExportOfAMissingFileFailsAndAnOpenFileStaysOpen) {
  // Filled beforehand to show that a failed export clears the result instead of leaving old text
  // in it.
  std::string json = "junk", error;
  EXPECT_NE(export_object_file(*files, path("missing"), json, error), 0);
  EXPECT_NE(error.find("no such object file"), std::string::npos) << error;
  EXPECT_EQ(json, "");

  ASSERT_EQ(files->create(path("w")), 0);
  files->write_slot(path("w"), "o", "s", 'c', "unsaved", 0);
  // The file has never been closed, so its slot can only come from the open state. The export uses
  // that state and leaves closing to the caller.
  ASSERT_EQ(export_object_file(*files, path("w"), json, error), 0);
  EXPECT_NE(json.find("unsaved"), std::string::npos);
  EXPECT_TRUE(files->is_open(path("w")));
  files->close_discard(path("w"));
}

}  // namespace
}  // namespace kivra

// The SQLite object files: opening and closing rules, keep and discard,
// slot semantics, refusal of files that are not kivra object files.
#include "host/object_file.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <random>

#include "support/fakes.h"

namespace kivra {
namespace {

using testing::read_file;
using testing::TempDir;

struct SlotValue {
  std::string name, text;
  double number = 0;
};
using Content = std::vector<std::pair<std::string, std::vector<SlotValue>>>;

class ObjectFileTest : public ::testing::Test {
 protected:
  ObjectFileTest() : files(make_sqlite_object_files(ObjectFileOptions{.sync = false})) {}

  std::string path(std::string_view name) const { return dir.file(name); }
  std::string disk(std::string_view name) const { return object_file_disk_path(path(name)); }

  // Creates and keeps a file holding `content`.
  void make(std::string_view name, const Content& content) {
    ASSERT_EQ(files->create(path(name)), 0) << files->last_error();
    for (const auto& [object, slots] : content) {
      ASSERT_EQ(files->create_object(path(name), object), 0);
      for (const SlotValue& s : slots) {
        ASSERT_EQ(files->write_slot(path(name), object, s.name, 'f', s.text, s.number), 0);
      }
    }
    ASSERT_EQ(files->close_keep(path(name)), 0) << files->last_error();
  }

  // The whole content of an open file, through the public calls.
  Content content_of(const std::string& p) {
    Content content;
    std::vector<std::string> objects;
    EXPECT_EQ(files->object_names(p, objects), 0);
    for (const std::string& object : objects) {
      auto& slots = content.emplace_back(object, std::vector<SlotValue>{}).second;
      std::vector<std::string> members = files->load_members(p, object).value_or(std::vector<std::string>{});
      for (const std::string& slot : members) {
        SlotValue& v = slots.emplace_back();
        v.name = slot;
        EXPECT_EQ(files->read_slot(p, object, slot, v.text, v.number), kSlotRead);
      }
    }
    return content;
  }

  Content reopened(std::string_view name) {
    EXPECT_EQ(files->open_read(path(name)), 0) << files->last_error();
    Content c = content_of(path(name));
    files->close_discard(path(name));
    return c;
  }

  std::vector<std::string> dir_entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir;
  std::unique_ptr<ObjectFiles> files;
};

bool operator==(const SlotValue& a, const SlotValue& b) {
  bool same_number = a.number == b.number || (std::isnan(a.number) && std::isnan(b.number));
  return a.name == b.name && a.text == b.text && same_number;
}

const Content kSample = {
    {"pump", {{"ITEM MODEL", "P-1"}, {"flow", "12.5", 12.5}, {"note", std::string("a\0b\nc", 5)}}},
    {"_parent_object_", {}},
    {"stream_list", {{"S1", ""}, {"S2", ""}}},
};

TEST_F(ObjectFileTest, KeptFileReopensWithItsObjectsAndSlotsInOrder) {
  make("a", kSample);
  EXPECT_EQ(reopened("a"), kSample);
}

TEST_F(ObjectFileTest, CreatedFileReachesTheDiskOnlyWhenKept) {
  ASSERT_EQ(files->create(path("new")), 0);
  ASSERT_EQ(files->write_slot(path("new"), "o", "s", 'c', "t", 0), 0);
  EXPECT_TRUE(dir_entries().empty());
  ASSERT_EQ(files->close_discard(path("new")), 0);
  EXPECT_TRUE(dir_entries().empty());

  ASSERT_EQ(files->create(path("cancelled")), 0);
  files->after_cancel(path("cancelled"));
  EXPECT_FALSE(files->is_open(path("cancelled")));
  EXPECT_TRUE(dir_entries().empty());
}

TEST_F(ObjectFileTest, CreateRefusesAnExistingFileAndAMissingDirectory) {
  make("a", kSample);
  std::string before = read_file(disk("a"));
  EXPECT_NE(files->create(path("a")), 0);
  EXPECT_NE(files->last_error().find("already exists"), std::string::npos);
  EXPECT_EQ(read_file(disk("a")), before);

  EXPECT_NE(files->create(path("no-such-dir/b")), 0);
  EXPECT_NE(files->last_error().find("no such directory"), std::string::npos);
  EXPECT_FALSE(files->is_open(path("no-such-dir/b")));
}

TEST_F(ObjectFileTest, OpenOfAMissingFileNamesThePath) {
  EXPECT_NE(files->open(path("missing")), 0);
  EXPECT_NE(files->last_error().find(disk("missing")), std::string::npos);
  EXPECT_NE(files->open_read(path("missing")), 0);
  EXPECT_TRUE(dir_entries().empty());
}

TEST_F(ObjectFileTest, DiscardLeavesTheFileByteForByte) {
  make("a", kSample);
  std::string before = read_file(disk("a"));
  ASSERT_EQ(files->open(path("a")), 0);
  files->write_slot(path("a"), "pump", "flow", 'f', "99", 99);
  files->delete_object(path("a"), "stream_list");
  files->store_members(path("a"), "_parent_object_", {"x", "y"});
  files->write_slot(path("a"), "added", "s", 'c', "t", 0);
  ASSERT_EQ(files->close_discard(path("a")), 0);
  EXPECT_EQ(read_file(disk("a")), before);
  EXPECT_EQ(dir_entries(), std::vector<std::string>{"a.kvo"});
}

TEST_F(ObjectFileTest, KeepWithoutChangesLeavesTheFileByteForByte) {
  make("a", kSample);
  std::string before = read_file(disk("a"));
  ASSERT_EQ(files->open(path("a")), 0);
  std::string text;
  double number;
  files->read_slot(path("a"), "pump", "flow", text, number);
  ASSERT_EQ(files->close_keep(path("a")), 0);
  EXPECT_EQ(read_file(disk("a")), before);
}

TEST_F(ObjectFileTest, ReadsSeeTheWritesOfTheRun) {
  make("a", kSample);
  ASSERT_EQ(files->open(path("a")), 0);
  files->write_slot(path("a"), "pump", "flow", 'f', "3", 3);
  files->write_slot(path("a"), "valve", "ITEM MODEL", 'c', "V", 0);
  std::string text;
  double number;
  EXPECT_EQ(files->read_slot(path("a"), "pump", "flow", text, number), kSlotRead);
  EXPECT_EQ(text, "3");
  EXPECT_EQ(number, 3);
  EXPECT_TRUE(files->object_exists(path("a"), "valve"));
  files->close_discard(path("a"));
}

// Every change kind, kept: deletions free names for new objects, which then
// come last; changed slots keep their place.
TEST_F(ObjectFileTest, KeptChangesReopenInFileOrder) {
  make("a", kSample);
  std::string p = path("a");
  ASSERT_EQ(files->open(p), 0);
  files->delete_object(p, "pump");
  files->write_slot(p, "pump", "new", 'c', "n", 0);
  files->write_slot(p, "stream_list", "S1", 'f', "one", 1);
  files->delete_slot(p, "stream_list", "S2");
  files->add_member(p, "stream_list", "S2");
  files->add_member(p, "stream_list", "S3");
  files->store_members(p, "_parent_object_", {"b", "a", "b"});
  ASSERT_EQ(files->close_keep(p), 0) << files->last_error();
  Content expected = {
      {"_parent_object_", {{"b", ""}, {"a", ""}}},
      {"stream_list", {{"S1", "one", 1}, {"S2", ""}, {"S3", ""}}},
      {"pump", {{"new", "n"}}},
  };
  EXPECT_EQ(reopened("a"), expected);
}

TEST_F(ObjectFileTest, WriteSlotTypes) {
  struct Case {
    const char* before;  // nullptr: the slot is absent
    char type;
    const char* text;
    double number;
    const char* after;
    double after_number;
  } cases[] = {
      {nullptr, 'c', "v", 0, "v", 0},
      {"old", 'c', "new", 0, "new", 0},
      {"old", 'f', "2.5", 2.5, "2.5", 2.5},
      {nullptr, 'x', "line", 0, "line", 0},
      {"", 'x', "line", 0, "line", 7},
      {"one", 'x', "two", 0, "one\ntwo", 7},
      {"one", 'x', "", 0, "one\n", 7},
      {"old", '?', "new", 1, "new", 1},
  };
  ASSERT_EQ(files->create(path("w")), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before ? c.before : "(absent)") + " " + c.type + " " + c.text);
    files->delete_object(path("w"), "o");
    if (c.before) files->write_slot(path("w"), "o", "s", 'f', c.before, 7);
    ASSERT_EQ(files->write_slot(path("w"), "o", "s", c.type, c.text, c.number), 0);
    std::string text;
    double number;
    ASSERT_EQ(files->read_slot(path("w"), "o", "s", text, number), kSlotRead);
    EXPECT_EQ(text, c.after);
    EXPECT_EQ(number, c.before ? c.after_number : c.number);
  }
  files->close_discard(path("w"));
}

TEST_F(ObjectFileTest, ObjectAndSlotCalls) {
  make("a", kSample);
  std::string p = path("a");
  ASSERT_EQ(files->open(p), 0);
  std::string out = "junk";
  EXPECT_EQ(files->slot_names(p, "pump", out), 0);
  EXPECT_EQ(out, "ITEM MODEL\nflow\nnote\n");
  EXPECT_NE(files->slot_names(p, "nothing", out), 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(files->first_slot_name(p, "stream_list", out), 0);
  EXPECT_EQ(out, "S1");
  EXPECT_NE(files->first_slot_name(p, "_parent_object_", out), 0);
  EXPECT_EQ(files->slot_count(p, "pump"), 3);
  EXPECT_EQ(files->slot_count(p, "nothing"), 0);
  EXPECT_EQ(files->load_members(p, "nothing"), std::vector<std::string>{});

  // An existing slot or object is kept, never doubled.
  EXPECT_EQ(files->add_member(p, "pump", "flow"), 0);
  EXPECT_EQ(files->create_object(p, "pump"), 0);
  EXPECT_EQ(files->slot_count(p, "pump"), 3);
  std::string text;
  double number;
  files->read_slot(p, "pump", "flow", text, number);
  EXPECT_EQ(text, "12.5");

  EXPECT_EQ(files->read_slot(p, "pump", "nothing", text, number), kSlotAbsent);
  EXPECT_EQ(files->read_slot(p, "nothing", "flow", text, number), kSlotAbsent);
  EXPECT_EQ(text, "");
  EXPECT_EQ(number, 0);
  EXPECT_EQ(files->delete_object(p, "nothing"), 0);
  EXPECT_EQ(files->delete_slot(p, "pump", "nothing"), 0);

  EXPECT_EQ(files->copy_object(p, "pump", p, "pump2"), 0);
  files->write_slot(p, "pump", "flow", 'c', "changed", 0);
  files->read_slot(p, "pump2", "flow", text, number);
  EXPECT_EQ(text, "12.5");
  EXPECT_EQ(number, 12.5);
  EXPECT_NE(files->copy_object(p, "nothing", p, "x"), 0);
  files->close_discard(p);
}

TEST_F(ObjectFileTest, SeveralFilesOpenAtOnce) {
  make("a", kSample);
  ASSERT_EQ(files->open(path("a")), 0);
  ASSERT_EQ(files->create(path("b")), 0);
  ASSERT_EQ(files->copy_object(path("a"), "pump", path("b"), "copied"), 0);
  files->write_slot(path("b"), "copied", "extra", 'c', "e", 0);
  ASSERT_EQ(files->close_keep(path("b")), 0);
  ASSERT_EQ(files->close_discard(path("a")), 0);
  Content expected = {{"copied", kSample[0].second}};
  expected[0].second.push_back({"extra", "e"});
  EXPECT_EQ(reopened("b"), expected);
  EXPECT_EQ(reopened("a"), kSample);
}

TEST_F(ObjectFileTest, OpeningAnOpenFileKeepsItsWorkingCopy) {
  make("a", kSample);
  std::string p = path("a");
  ASSERT_EQ(files->open(p), 0);
  files->write_slot(p, "pump", "flow", 'c', "1", 0);
  std::string other_spelling = (dir.path() / "." / "x" / ".." / "a").string();
  ASSERT_EQ(files->open(other_spelling), 0);
  ASSERT_EQ(files->open_read(p), 0);
  std::string text;
  double number;
  files->read_slot(other_spelling, "pump", "flow", text, number);
  EXPECT_EQ(text, "1");
  EXPECT_NE(files->create(p), 0);
  ASSERT_EQ(files->close_keep(other_spelling), 0);  // one close ends it
  EXPECT_FALSE(files->is_open(p));
  EXPECT_NE(files->close_keep(p), 0);
  EXPECT_EQ(reopened("a")[0].second[1].text, "1");

  // A file open for reading cannot be taken for update behind the reader's back.
  ASSERT_EQ(files->open_read(p), 0);
  EXPECT_NE(files->open(p), 0);
  files->close_discard(p);
}

TEST_F(ObjectFileTest, ReadOnlyFileRefusesWrites) {
  make("a", kSample);
  std::string before = read_file(disk("a"));
  std::string p = path("a");
  ASSERT_EQ(files->open_read(p), 0);
  EXPECT_NE(files->write_slot(p, "pump", "flow", 'c', "x", 0), 0);
  EXPECT_NE(files->last_error().find("reading only"), std::string::npos);
  EXPECT_NE(files->create_object(p, "new"), 0);
  EXPECT_NE(files->delete_object(p, "pump"), 0);
  EXPECT_NE(files->store_members(p, "pump", {}), 0);
  EXPECT_NE(files->copy_object(p, "pump", p, "pump2"), 0);
  EXPECT_EQ(files->close_keep(p), 0);
  EXPECT_EQ(read_file(disk("a")), before);
}

TEST_F(ObjectFileTest, CallsOnAFileNotOpenAreRefused) {
  make("a", kSample);
  std::string before = read_file(disk("a"));
  std::string p = path("a");
  std::string text = "junk";
  double number = 5;
  std::vector<std::string> names{"junk"};
  EXPECT_NE(files->close_keep(p), 0);
  EXPECT_NE(files->last_error().find("not open"), std::string::npos);
  EXPECT_NE(files->close_discard(p), 0);
  EXPECT_NE(files->create_object(p, "o"), 0);
  EXPECT_NE(files->delete_object(p, "pump"), 0);
  EXPECT_FALSE(files->object_exists(p, "pump"));
  EXPECT_NE(files->copy_object(p, "pump", p, "x"), 0);
  EXPECT_NE(files->object_names(p, names), 0);
  EXPECT_TRUE(names.empty());
  EXPECT_NE(files->slot_names(p, "pump", text), 0);
  EXPECT_NE(files->first_slot_name(p, "pump", text), 0);
  EXPECT_EQ(files->slot_count(p, "pump"), -1);
  EXPECT_FALSE(files->slot_exists(p, "pump", "flow"));
  EXPECT_NE(files->add_member(p, "pump", "m"), 0);
  EXPECT_NE(files->delete_slot(p, "pump", "flow"), 0);
  EXPECT_EQ(files->read_slot(p, "pump", "flow", text, number), kSlotFileNotOpen);
  EXPECT_EQ(text, "");
  EXPECT_EQ(number, 0);
  EXPECT_NE(files->write_slot(p, "pump", "flow", 'c', "x", 0), 0);
  EXPECT_EQ(files->load_members(p, "pump"), std::nullopt);
  EXPECT_NE(files->store_members(p, "pump", {}), 0);
  EXPECT_EQ(read_file(disk("a")), before);
  EXPECT_EQ(dir_entries(), std::vector<std::string>{"a.kvo"});
}

TEST_F(ObjectFileTest, CopyFileAndSelectionCheck) {
  make("a", kSample);
  ASSERT_EQ(files->copy_file(path("a"), path("b")), 0) << files->last_error();
  EXPECT_EQ(reopened("b"), kSample);
  make("c", {{"other", {}}});
  ASSERT_EQ(files->copy_file(path("a"), path("c")), 0);  // replaces a kivra file
  EXPECT_EQ(reopened("c"), kSample);
  EXPECT_NE(files->copy_file(path("missing"), path("d")), 0);
  EXPECT_FALSE(std::filesystem::exists(disk("d")));
  ASSERT_EQ(files->open(path("b")), 0);
  EXPECT_NE(files->copy_file(path("a"), path("b")), 0);  // its working copy would go stale
  files->close_discard(path("b"));

  EXPECT_EQ(files->prepare_selection(path("a"), path("spec")), 0);
  EXPECT_NE(files->prepare_selection(path("missing"), path("spec")), 0);
  EXPECT_EQ(dir_entries(), (std::vector<std::string>{"a.kvo", "b.kvo", "c.kvo"}));
}

// Files of other kinds: each is refused by every way in, and never written.
class ForeignFileTest : public ObjectFileTest {
 protected:
  // An SQLite database built by `sql`.
  void sqlite_file(const std::string& name, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(disk(name).c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
};

TEST_F(ForeignFileTest, IsRefusedAndLeftByteForByte) {
  std::mt19937 rng(7);
  std::string noise(8192, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  dir.write("noise.kvo", noise);
  dir.write("empty.kvo", "");
  dir.write("short.kvo", "SQLite format 3");
  sqlite_file("other", "CREATE TABLE t(x); INSERT INTO t VALUES (1);");
  sqlite_file("no-tables", "PRAGMA application_id = 1263948367; PRAGMA user_version = 1;"
                           "CREATE TABLE t(x);");
  sqlite_file("wrong-columns", "PRAGMA application_id = 1263948367; PRAGMA user_version = 1;"
                               "CREATE TABLE objects(a); CREATE TABLE slots(b);");
  sqlite_file("newer", "PRAGMA application_id = 1263948367; PRAGMA user_version = 2;");
  make("truncated", {{"big", {{"text", std::string(200000, 'x')}}}, {"last", {{"s", "t"}}}});
  make("good", kSample);
  std::string whole = read_file(disk("truncated"));
  dir.write("truncated.kvo", whole.substr(0, whole.size() / 2));

  struct Case {
    const char* name;
    const char* reason;
  } cases[] = {
      {"noise", "not an SQLite database"},  {"empty", "not an SQLite database"},
      {"short", "not an SQLite database"},  {"other", "another application"},
      {"no-tables", "tables are missing"},  {"wrong-columns", "unexpected tables"},
      {"newer", "schema version 2"},        {"truncated", "malformed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string before = read_file(disk(c.name));
    EXPECT_NE(files->open(path(c.name)), 0);
    EXPECT_NE(files->last_error().find(disk(c.name)), std::string::npos) << files->last_error();
    EXPECT_NE(files->last_error().find(c.reason), std::string::npos) << files->last_error();
    EXPECT_NE(files->open_read(path(c.name)), 0);
    EXPECT_FALSE(files->is_open(path(c.name)));
    EXPECT_NE(files->create(path(c.name)), 0);
    EXPECT_NE(files->prepare_selection(path(c.name), ""), 0);
    EXPECT_NE(files->copy_file(path(c.name), path("copy")), 0);
    EXPECT_NE(files->copy_file(path("good"), path(c.name)), 0);
    EXPECT_EQ(read_file(disk(c.name)), before);
  }
  EXPECT_FALSE(std::filesystem::exists(disk("copy")));
}

// The working copy against the obvious model (whole content in vectors) over
// random runs of calls, each run kept or discarded and the file reopened.
TEST_F(ObjectFileTest, AgreesWithASimpleModelOverRandomRuns) {
  std::mt19937 rng(42);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto name = [&](const char* prefix, int n) { return prefix + std::to_string(pick(n)); };
  auto find = [](auto& list, const std::string& key) {
    return std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.first == key; });
  };
  Content model;
  make("m", model);
  std::string p = path("m");
  for (int run = 0; run < 60; ++run) {
    Content working = model;
    ASSERT_EQ(files->open(p), 0);
    for (int call = 0; call < 40; ++call) {
      std::string object = name("o", 8), slot = name("s", 14), text = name("t", 100);
      auto o = find(working, object);
      switch (pick(6)) {
        case 0:
        case 1: {
          files->write_slot(p, object, slot, 'f', text, call);
          if (o == working.end()) o = working.insert(working.end(), {object, {}});
          auto s = std::find_if(o->second.begin(), o->second.end(),
                                [&](const SlotValue& v) { return v.name == slot; });
          if (s == o->second.end()) o->second.push_back({slot, text, double(call)});
          else *s = {slot, text, double(call)};
          break;
        }
        case 2:
          files->delete_object(p, object);
          if (o != working.end()) working.erase(o);
          break;
        case 3:
          files->delete_slot(p, object, slot);
          if (o != working.end()) {
            std::erase_if(o->second, [&](const SlotValue& v) { return v.name == slot; });
          }
          break;
        case 4: {
          std::vector<std::string> members{name("s", 14), name("s", 14)};
          files->store_members(p, object, members);
          if (o == working.end()) o = working.insert(working.end(), {object, {}});
          o->second = {{members[0], ""}};
          if (members[1] != members[0]) o->second.push_back({members[1], ""});
          break;
        }
        case 5: {
          std::string target = name("o", 8);
          if (o == working.end() || target == object) break;
          files->copy_object(p, object, p, target);
          auto slots = o->second;
          auto t = find(working, target);
          if (t == working.end()) t = working.insert(working.end(), {target, {}});
          t->second = slots;
          break;
        }
      }
    }
    ASSERT_EQ(content_of(p), working) << "run " << run;
    bool keep = pick(3) != 0;
    ASSERT_EQ(keep ? files->close_keep(p) : files->close_discard(p), 0) << files->last_error();
    if (keep) model = working;
    ASSERT_EQ(reopened("m"), model) << "run " << run << (keep ? " kept" : " discarded");
  }
}

TEST_F(ObjectFileTest, NumbersAndTextsKeepEveryValue) {
  std::string all_bytes;
  for (int b = 0; b < 256; ++b) all_bytes.push_back(static_cast<char>(b));
  Content content = {{all_bytes,
                      {{all_bytes, all_bytes, std::numeric_limits<double>::quiet_NaN()},
                       {"inf", "", -std::numeric_limits<double>::infinity()},
                       {"tiny", "", 5e-324},
                       {std::string(1, '\0'), std::string(3, '\0'), -0.0}}}};
  make("n", content);
  EXPECT_EQ(reopened("n"), content);
}

}  // namespace
}  // namespace kivra

// The SQLite object files: opening and closing rules, keep and discard,
// slot semantics, refusal of files that are not kivra object files.
#include "host/object_file.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>

#include "support/fakes.h"

namespace kivra {
namespace {

using testing::read_file;
using testing::TempDir;

// One slot as the tests write and expect it. The number defaults to 0, so {"S1", ""} stands for a
// slot with empty text and number 0, the state in which add_member and store_members leave a new
// slot.
struct SlotValue {
  std::string name, text;
  double number = 0;
};
using Content = std::vector<std::pair<std::string, std::vector<SlotValue>>>;

// Fixture that gives each test its own temporary directory and its own instance of the library.
// The helpers go two ways: make, content_of and reopened use the public calls, while sqlite_file
// and query go to SQLite directly and so can build or inspect what the library itself would not
// write or show.
class ObjectFileTest : public ::testing::Test {
 protected:
  ObjectFileTest() : files(make_sqlite_object_files(ObjectFileOptions{.sync = false})) {}

  // The name as a caller passes it to the library. The file it stands for is given by disk(): the
  // file "a" appears in the directory as a.kvo, so checks on bytes or existence have to go through
  // disk() and not through path().
  std::string path(std::string_view name) const { return dir.file(name); }
  std::string disk(std::string_view name) const { return object_file_disk_path(path(name)); }

  // Creates and keeps a file holding `content`.
  void make(std::string_view name, const Content& content) {
    // An ASSERT in a helper ends the helper only, not the test that called it. After a failure
    // here the test runs on without its file, so the first failure reported is the one to look at.
    ASSERT_EQ(files->create(path(name)), 0) << files->last_error();
    for (const auto& [object, slots] : content) {
      // Objects are created explicitly because a write creates only the object it writes to.
      // Without this call an object with no slots, such as "_parent_object_" in kSample, would be
      // missing from the file.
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
      // The reference into content stays valid because nothing is appended to content until the
      // next round of the loop.
      auto& slots = content.emplace_back(object, std::vector<SlotValue>{}).second;
      std::vector<std::string> members =
          files->load_members(p, object).value_or(std::vector<std::string>{});
      for (const std::string& slot : members) {
        SlotValue& v = slots.emplace_back();
        v.name = slot;
        // The names come from load_members, so each slot listed must also be readable. An answer
        // of kSlotAbsent here would mean that the two calls disagree about the object.
        EXPECT_EQ(files->read_slot(p, object, slot, v.text, v.number), kSlotRead);
      }
      // The whole object read at once agrees with the slot by slot reads.
      SlotList all;
      // An object without slots must also answer kSlotRead, with three empty lists. kSlotAbsent is
      // the answer for an object that does not exist.
      EXPECT_EQ(files->read_slots(p, object, all), kSlotRead);
      std::vector<SlotValue> at_once;
      EXPECT_EQ(all.texts.size(), all.names.size());
      EXPECT_EQ(all.numbers.size(), all.names.size());
      // The loop stops at the shortest of the three lists. Lists of unequal length are reported by
      // the two checks above and must not lead to a read past the end of one of them.
      for (size_t i = 0; i < all.names.size() && i < all.texts.size() && i < all.numbers.size();
           ++i)
        at_once.push_back({all.names[i], all.texts[i], all.numbers[i]});
      EXPECT_EQ(at_once, slots) << object;
    }
    return content;
  }

  // Content of the file as stored on disk. Call it only after the file has been closed: on a file
  // still open for update, open_read succeeds and keeps the working copy, so this would return
  // unsaved changes and then discard them.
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
    // A directory_iterator gives the entries in no defined order, so they are sorted to be
    // comparable with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  // An SQLite database built by `sql`.
  void sqlite_file(const std::string& name, const std::string& sql) {
    // sqlite3_open creates a missing file and opens an existing one, so the same helper builds
    // files from nothing and damages files that the library has written.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(disk(name).c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
  }

  // The result of one SQL query on a file, its values joined with '|'.
  std::string query(const std::string& name, const char* sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(disk(name).c_str(), &db), SQLITE_OK);
    std::string out;
    sqlite3_exec(
        db, sql,
        [](void* to, int n, char** values, char**) {
          // Called once for each row; returning 0 lets the query go on. All rows run into one
          // string, and an SQL NULL becomes the word NULL. A row of 3, stream_list and
          // {"S1":"","S2":""} gives 3|stream_list|{"S1":"","S2":""}.
          std::string& s = *static_cast<std::string*>(to);
          for (int i = 0; i < n; ++i)
            s.append(s.empty() ? "" : "|").append(values[i] ? values[i] : "NULL");
          return 0;
        },
        &out, nullptr);
    sqlite3_close(db);
    return out;
  }

  // Declared before files, since members are destroyed in reverse order: the library ends, and
  // lets go of files still open, before the directory object is destroyed.
  TempDir dir;
  std::unique_ptr<ObjectFiles> files;
};

bool operator==(const SlotValue& a, const SlotValue& b) {
  bool same_number = a.number == b.number || (std::isnan(a.number) && std::isnan(b.number));
  return a.name == b.name && a.text == b.text && same_number;
}

// The objects are not in alphabetical order, so a file that sorted them would be noticed. One
// object has no slots, two slots have empty text, and the note holds a NUL byte. Its length is
// given as 5 because a plain literal would end after the "a". Tests refer to these entries by
// index, so changing their order breaks them.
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
  // The object "o" was never created: writing a slot creates its object as well.
  ASSERT_EQ(files->write_slot(path("new"), "o", "s", 'c', "t", 0), 0);
  // With the default options a file this small leaves not even a temporary file behind. Temporary
  // files are looked at in the tests that set early_writing_from.
  EXPECT_TRUE(dir_entries().empty());
  ASSERT_EQ(files->close_discard(path("new")), 0);
  EXPECT_TRUE(dir_entries().empty());

  ASSERT_EQ(files->create(path("cancelled")), 0);
  // A cancel also closes the file, as the next check shows, so no close_discard follows it.
  files->after_cancel(path("cancelled"));
  EXPECT_FALSE(files->is_open(path("cancelled")));
  EXPECT_TRUE(dir_entries().empty());
}

TEST_F(ObjectFileTest, CreateRefusesAnExistingFileAndAMissingDirectory) {
  make("a", kSample);
  std::string before = read_file(disk("a"));
  EXPECT_NE(files->create(path("a")), 0);
  EXPECT_NE(files->last_error().find("already exists"), std::string::npos);
  // The refusal must come before anything is written, so the bytes of the existing file are
  // compared and not only the result.
  EXPECT_EQ(read_file(disk("a")), before);

  EXPECT_NE(files->create(path("no-such-dir/b")), 0);
  EXPECT_NE(files->last_error().find("no such directory"), std::string::npos);
  EXPECT_FALSE(files->is_open(path("no-such-dir/b")));
}

TEST_F(ObjectFileTest, OpenOfAMissingFileNamesThePath) {
  EXPECT_NE(files->open(path("missing")), 0);
  EXPECT_NE(files->last_error().find(disk("missing")), std::string::npos);
  EXPECT_NE(files->open_read(path("missing")), 0);
  // SQLite by default creates a file that it is asked to open. Neither way of opening may do so
  // for a mistyped name.
  EXPECT_TRUE(dir_entries().empty());
}

TEST_F(ObjectFileTest, DiscardLeavesTheFileByteForByte) {
  make("a", kSample);
  std::string before = read_file(disk("a"));
  ASSERT_EQ(files->open(path("a")), 0);
  // The calls up to the close change a slot, delete an object, replace members and add an object.
  // The working copy takes them all, and the choice of close alone decides whether the file sees
  // them. The directory is checked as well, so a leftover journal or temporary file would be
  // noticed.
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
  // Reading brings the object into memory. Having been loaded must not make it count as changed,
  // or the close would write to the file.
  files->read_slot(path("a"), "pump", "flow", text, number);
  ASSERT_EQ(files->close_keep(path("a")), 0);
  EXPECT_EQ(read_file(disk("a")), before);
}

TEST_F(ObjectFileTest, KeepAfterRewritingTheSameValuesLeavesTheFileByteForByte) {
  make("a", kSample);
  std::string before = read_file(disk("a"));
  ASSERT_EQ(files->open(path("a")), 0);
  // What a second load of the same report writes: every value again.
  files->write_slot(path("a"), "pump", "flow", 'f', "12.5", 12.5);
  // make wrote this slot with type 'f' and number 0, and here it is written with 'c' and 0. The
  // bytes still have to match, so the type letter leaves no trace in the file.
  files->write_slot(path("a"), "pump", "ITEM MODEL", 'c', "P-1", 0);
  // The repeated S1 counts once, at its first place. The list is therefore S1, S2, which is what
  // the file already holds.
  files->store_members(path("a"), "stream_list", {"S1", "S2", "S1"});
  files->add_member(path("a"), "stream_list", "S2");
  ASSERT_EQ(files->close_keep(path("a")), 0);
  EXPECT_EQ(read_file(disk("a")), before);
}

// The counterpart of the test before: each case differs from the stored content in one respect, so
// a comparison that is too generous would lose the change. The expected content is read from the
// working copy before the close, and the bytes must differ from those before the run.
TEST_F(ObjectFileTest, RewritesThatChangeAnythingAreKept) {
  struct Case {
    const char* what;
    std::function<void(ObjectFiles&, const std::string&)> write;
  };
  const Case cases[] = {
      {"the number alone",
       [](ObjectFiles& f, const std::string& p) {
         f.write_slot(p, "pump", "flow", 'f', "12.5", 12.25);
       }},
      {"the text alone",
       [](ObjectFiles& f, const std::string& p) {
         f.write_slot(p, "pump", "flow", 'c', "12.50", 12.5);
       }},
      {"a negative zero",
       [](ObjectFiles& f, const std::string& p) {
         // Comparing contents takes -0.0 and 0.0 as equal, so only the comparison of the bytes
         // tells whether this change was kept.
         f.write_slot(p, "stream_list", "S1", 'f', "", -0.0);
       }},
      {"an appended line",
       [](ObjectFiles& f, const std::string& p) {
         // An empty line appended to "P-1" gives "P-1" followed by a newline, so empty text is
         // still a change for type 'x'.
         f.write_slot(p, "pump", "ITEM MODEL", 'x', "", 0);
       }},
      {"members reordered",
       [](ObjectFiles& f, const std::string& p) {
         f.store_members(p, "stream_list", {"S2", "S1"});
       }},
      {"a member fewer",
       [](ObjectFiles& f, const std::string& p) { f.store_members(p, "stream_list", {"S1"}); }},
      {"a member more",
       [](ObjectFiles& f, const std::string& p) {
         f.store_members(p, "stream_list", {"S1", "S2", "S3"});
       }},
      {"members of a text slot",
       [](ObjectFiles& f, const std::string& p) {
         // The names and their order are those already stored, but store_members empties the
         // slots. The change lies in the lost texts, such as "P-1", and in the lost number 12.5.
         f.store_members(p, "pump", {"ITEM MODEL", "flow", "note"});
       }},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh file. create refuses an existing one, which is why the file is
    // removed at the end of the round.
    make("a", kSample);
    const std::string before = read_file(disk("a"));
    ASSERT_EQ(files->open(path("a")), 0);
    SlotList loaded;  // the objects compared with are in memory
    files->read_slots(path("a"), "pump", loaded);
    files->read_slots(path("a"), "stream_list", loaded);
    c.write(*files, path("a"));
    Content expected = content_of(path("a"));
    ASSERT_EQ(files->close_keep(path("a")), 0);
    EXPECT_EQ(reopened("a"), expected) << c.what;
    EXPECT_NE(read_file(disk("a")), before) << c.what;
    std::filesystem::remove(disk("a"));
  }
}

TEST_F(ObjectFileTest, ReadsSeeTheWritesOfTheRun) {
  make("a", kSample);
  ASSERT_EQ(files->open(path("a")), 0);
  files->write_slot(path("a"), "pump", "flow", 'f', "3", 3);
  // Neither the object nor its slot is in the file. Both come from this one write, and
  // object_exists has to see the object before anything is kept.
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
  // Only the name is used again: the object gets none of its old slots back, and it stands behind
  // stream_list instead of first.
  files->write_slot(p, "pump", "new", 'c', "n", 0);
  files->write_slot(p, "stream_list", "S1", 'f', "one", 1);
  // Deleting S2 and adding it again puts it behind S1, and S3 follows it. S1, which was only
  // overwritten with "one" and 1, keeps the first place.
  files->delete_slot(p, "stream_list", "S2");
  files->add_member(p, "stream_list", "S2");
  files->add_member(p, "stream_list", "S3");
  // The second "b" is dropped and the first keeps its place, so the object ends with b, a.
  files->store_members(p, "_parent_object_", {"b", "a", "b"});
  ASSERT_EQ(files->close_keep(p), 0) << files->last_error();
  Content expected = {
      {"_parent_object_", {{"b", ""}, {"a", ""}}},
      {"stream_list", {{"S1", "one", 1}, {"S2", ""}, {"S3", ""}}},
      {"pump", {{"new", "n"}}},
  };
  EXPECT_EQ(reopened("a"), expected);
}

// Type 'x' appends a line: "one" and "two" give "one\ntwo", an empty slot takes the line without a
// newline before it, and the slot's old number stays. The other types, the unknown '?' among them,
// replace both text and number. On an absent slot 'x' writes just as the others do.
TEST_F(ObjectFileTest, WriteSlotTypes) {
  struct Case {
    const char* before;  // nullptr: the slot is absent
    char type;
    const char* text;
    double number;
    const char* after;
    double after_number;
  } cases[] = {
      {nullptr, 'c', "v", 0, "v", 0},       {"old", 'c', "new", 0, "new", 0},
      {"old", 'f', "2.5", 2.5, "2.5", 2.5}, {nullptr, 'x', "line", 0, "line", 0},
      {"", 'x', "line", 0, "line", 7},      {"one", 'x', "two", 0, "one\ntwo", 7},
      {"one", 'x', "", 0, "one\n", 7},      {"old", '?', "new", 1, "new", 1},
  };
  ASSERT_EQ(files->create(path("w")), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before ? c.before : "(absent)") + " " + c.type + " " + c.text);
    // Each case starts without the object. In the first round there is nothing to delete, which
    // counts as success.
    files->delete_object(path("w"), "o");
    // The earlier value gets the number 7, which none of the cases writes. A 7 read back therefore
    // proves that the write left the number alone.
    if (c.before) files->write_slot(path("w"), "o", "s", 'f', c.before, 7);
    ASSERT_EQ(files->write_slot(path("w"), "o", "s", c.type, c.text, c.number), 0);
    std::string text;
    double number;
    ASSERT_EQ(files->read_slot(path("w"), "o", "s", text, number), kSlotRead);
    EXPECT_EQ(text, c.after);
    // For a slot that was absent the number has to be the one passed in, so after_number is used
    // only where there was an earlier value.
    EXPECT_EQ(number, c.before ? c.after_number : c.number);
  }
  files->close_discard(path("w"));
}

TEST_F(ObjectFileTest, ObjectAndSlotCalls) {
  make("a", kSample);
  std::string p = path("a");
  ASSERT_EQ(files->open(p), 0);
  // The outputs start with junk to show that a call which fails or finds nothing clears them and
  // does not leave an old value behind.
  std::string out = "junk";
  EXPECT_EQ(files->slot_names(p, "pump", out), 0);
  // Each name is followed by a newline, the last one too, so the number of newlines is the number
  // of slots.
  EXPECT_EQ(out, "ITEM MODEL\nflow\nnote\n");
  EXPECT_NE(files->slot_names(p, "nothing", out), 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(files->first_slot_name(p, "stream_list", out), 0);
  EXPECT_EQ(out, "S1");
  // The object exists but has no slots, and this too gives a result other than 0. The result alone
  // does not tell an empty object from an absent one.
  EXPECT_NE(files->first_slot_name(p, "_parent_object_", out), 0);
  EXPECT_EQ(files->slot_count(p, "pump"), 3);
  // An absent object counts as 0 slots and loads as an empty list. The values -1 and nullopt are
  // kept for calls that could not be carried out, such as those on a file that is not open.
  EXPECT_EQ(files->slot_count(p, "nothing"), 0);
  EXPECT_EQ(files->load_members(p, "nothing"), std::vector<std::string>{});
  SlotList all{{"junk"}, {"junk"}, {1}};
  EXPECT_EQ(files->read_slots(p, "nothing", all), kSlotAbsent);
  EXPECT_TRUE(all.names.empty() && all.texts.empty() && all.numbers.empty());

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
  // Deleting what is not there succeeds, so callers need not check for existence first.
  EXPECT_EQ(files->delete_object(p, "nothing"), 0);
  EXPECT_EQ(files->delete_slot(p, "pump", "nothing"), 0);

  EXPECT_EQ(files->copy_object(p, "pump", p, "pump2"), 0);
  // The original is changed after the copy, and the copy must still read "12.5" and 12.5: the two
  // objects share no slots.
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
  // The source and the target are different open files. Each has its own working copy, so b can be
  // kept while a is discarded, and the copy in b can be extended without touching the object in a.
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
  // The path runs through a directory "x" that does not exist and back out of it. It still has to
  // be recognised as the same file, or the library would hold two working copies of one file.
  std::string other_spelling = (dir.path() / "." / "x" / ".." / "a").string();
  // Opening again succeeds but reads nothing anew: the unsaved "1" is still there below. The same
  // goes for open_read, which does not turn the file into a read-only one either, since the later
  // keep stores the change.
  ASSERT_EQ(files->open(other_spelling), 0);
  ASSERT_EQ(files->open_read(p), 0);
  std::string text;
  double number;
  files->read_slot(other_spelling, "pump", "flow", text, number);
  EXPECT_EQ(text, "1");
  EXPECT_NE(files->create(p), 0);
  // Opens are not counted. After three successful opens under two spellings, one close ends them
  // all, and the next close is refused.
  ASSERT_EQ(files->close_keep(other_spelling), 0);  // one close ends it
  EXPECT_FALSE(files->is_open(p));
  EXPECT_NE(files->close_keep(p), 0);
  EXPECT_EQ(reopened("a")[0].second[1].text, "1");

  // A file open for reading cannot be taken for update behind the reader's back.
  ASSERT_EQ(files->open_read(p), 0);
  // Opening goes one way only: a file open for update may be opened for reading, but one open for
  // reading has to be closed before it can be opened for update.
  EXPECT_NE(files->open(p), 0);
  files->close_discard(p);
}

TEST_F(ObjectFileTest, ReadOnlyFileRefusesWrites) {
  make("a", kSample);
  std::string before = read_file(disk("a"));
  std::string p = path("a");
  ASSERT_EQ(files->open_read(p), 0);
  // The refusal comes at the call and not at the close, so the caller learns at once that nothing
  // was recorded.
  EXPECT_NE(files->write_slot(p, "pump", "flow", 'c', "x", 0), 0);
  EXPECT_NE(files->last_error().find("reading only"), std::string::npos);
  EXPECT_NE(files->create_object(p, "new"), 0);
  EXPECT_NE(files->delete_object(p, "pump"), 0);
  EXPECT_NE(files->store_members(p, "pump", {}), 0);
  EXPECT_NE(files->copy_object(p, "pump", p, "pump2"), 0);
  // Keeping a file open for reading is no error. There is nothing to store, so it closes the file
  // like a discard.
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
  // object_exists and slot_exists can only answer false here, the same as for something absent.
  // Only last_error or one of the other calls tells a caller that the file is not open.
  EXPECT_FALSE(files->object_exists(p, "pump"));
  EXPECT_NE(files->copy_object(p, "pump", p, "x"), 0);
  EXPECT_NE(files->object_names(p, names), 0);
  EXPECT_TRUE(names.empty());
  EXPECT_NE(files->slot_names(p, "pump", text), 0);
  EXPECT_NE(files->first_slot_name(p, "pump", text), 0);
  // This is -1 and not 0, so that a file that is not open cannot pass for an object without slots.
  EXPECT_EQ(files->slot_count(p, "pump"), -1);
  EXPECT_FALSE(files->slot_exists(p, "pump", "flow"));
  EXPECT_NE(files->add_member(p, "pump", "m"), 0);
  EXPECT_NE(files->delete_slot(p, "pump", "flow"), 0);
  EXPECT_EQ(files->read_slot(p, "pump", "flow", text, number), kSlotFileNotOpen);
  EXPECT_EQ(text, "");
  EXPECT_EQ(number, 0);
  EXPECT_NE(files->write_slot(p, "pump", "flow", 'c', "x", 0), 0);
  EXPECT_EQ(files->load_members(p, "pump"), std::nullopt);
  SlotList all{{"junk"}, {"junk"}, {1}};
  EXPECT_EQ(files->read_slots(p, "pump", all), kSlotFileNotOpen);
  EXPECT_TRUE(all.names.empty() && all.texts.empty() && all.numbers.empty());
  EXPECT_NE(files->store_members(p, "pump", {}), 0);
  EXPECT_EQ(read_file(disk("a")), before);
  // None of the calls opened or created anything on its own: the directory holds the one file from
  // before.
  EXPECT_EQ(dir_entries(), std::vector<std::string>{"a.kvo"});
}

TEST_F(ObjectFileTest, CopyFileAndSelectionCheck) {
  make("a", kSample);
  ASSERT_EQ(files->copy_file(path("a"), path("b")), 0) << files->last_error();
  EXPECT_EQ(reopened("b"), kSample);
  make("c", {{"other", {}}});
  // The single object "other" has to be gone afterwards: the copy replaces the whole file and
  // merges nothing.
  ASSERT_EQ(files->copy_file(path("a"), path("c")), 0);  // replaces a kivra file
  EXPECT_EQ(reopened("c"), kSample);
  EXPECT_NE(files->copy_file(path("missing"), path("d")), 0);
  // A failed copy must not leave an empty or partial target, which a later create would refuse as
  // already existing.
  EXPECT_FALSE(std::filesystem::exists(disk("d")));
  ASSERT_EQ(files->open(path("b")), 0);
  EXPECT_NE(files->copy_file(path("a"), path("b")), 0);  // its working copy would go stale
  files->close_discard(path("b"));

  EXPECT_EQ(files->prepare_selection(path("a"), path("spec")), 0);
  // The check is about the first path. "spec" never exists as a file, and the listing below shows
  // that neither call creates it.
  EXPECT_NE(files->prepare_selection(path("missing"), path("spec")), 0);
  EXPECT_EQ(dir_entries(), (std::vector<std::string>{"a.kvo", "b.kvo", "c.kvo"}));
}

// Files of other kinds: each is refused by every way in, and never written.
using ForeignFileTest = ObjectFileTest;

TEST_F(ForeignFileTest, IsRefusedAndLeftByteForByte) {
  // A fixed seed makes the noise the same bytes in every run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::string noise(8192, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  dir.write("noise.kvo", noise);
  // SQLite itself takes an empty file for an empty database. The library must refuse it all the
  // same, as not being a database.
  dir.write("empty.kvo", "");
  // These are 15 bytes, one fewer than the 16 at the start of an SQLite file, which end with a
  // NUL.
  dir.write("short.kvo", "SQLite format 3");
  sqlite_file("other", "CREATE TABLE t(x); INSERT INTO t VALUES (1);");
  sqlite_file("no-tables",
              "PRAGMA application_id = 1263948367; PRAGMA user_version = 1;"
              "CREATE TABLE t(x);");
  sqlite_file("wrong-columns",
              "PRAGMA application_id = 1263948367; PRAGMA user_version = 1;"
              "CREATE TABLE objects(a); CREATE TABLE slots(b);");
  // This file and the next have no tables at all, yet the reason expected is the schema version.
  // The version is therefore judged before the tables are looked for.
  sqlite_file("newer", "PRAGMA application_id = 1263948367; PRAGMA user_version = 3;");
  sqlite_file("older", "PRAGMA application_id = 1263948367; PRAGMA user_version = 0;");
  sqlite_file("v2-no-tables",
              "PRAGMA application_id = 1263948367; PRAGMA user_version = 2;"
              "CREATE TABLE t(x);");
  sqlite_file("v2-wrong-columns",
              "PRAGMA application_id = 1263948367; PRAGMA user_version = 2;"
              "CREATE TABLE objects(id INTEGER PRIMARY KEY, name TEXT);");
  // The text of 200000 bytes spreads the file over many pages. Cut in half, it still starts with a
  // valid header, so the damage has to be noticed from the missing rest.
  make("truncated", {{"big", {{"text", std::string(200000, 'x')}}}, {"last", {{"s", "t"}}}});
  make("good", kSample);
  std::string whole = read_file(disk("truncated"));
  dir.write("truncated.kvo", whole.substr(0, whole.size() / 2));

  struct Case {
    const char* name;
    const char* reason;
  } cases[] = {
      {"noise", "not an SQLite database"},
      {"empty", "not an SQLite database"},
      {"short", "not an SQLite database"},
      {"other", "another application"},
      {"no-tables", "tables are missing"},
      {"wrong-columns", "unexpected tables"},
      {"newer", "schema version 3"},
      {"older", "schema version 0"},
      {"v2-no-tables", "tables are missing"},
      {"v2-wrong-columns", "unexpected tables"},
      {"truncated", "malformed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string before = read_file(disk(c.name));
    EXPECT_NE(files->open(path(c.name)), 0);
    // The message is read right after the call it belongs to, before the next failing call can
    // replace it.
    EXPECT_NE(files->last_error().find(disk(c.name)), std::string::npos) << files->last_error();
    EXPECT_NE(files->last_error().find(c.reason), std::string::npos) << files->last_error();
    EXPECT_NE(files->open_read(path(c.name)), 0);
    EXPECT_FALSE(files->is_open(path(c.name)));
    EXPECT_NE(files->create(path(c.name)), 0);
    EXPECT_NE(files->prepare_selection(path(c.name), ""), 0);
    EXPECT_NE(files->copy_file(path(c.name), path("copy")), 0);
    // The source is a good file, so the refusal can only come from the target. A copy may replace
    // an object file, but never a file of another kind.
    EXPECT_NE(files->copy_file(path("good"), path(c.name)), 0);
    EXPECT_EQ(read_file(disk(c.name)), before);
  }
  EXPECT_FALSE(std::filesystem::exists(disk("copy")));
}

// Files of schema version 1, as earlier builds wrote them (slots in a table
// of their own; ids and positions with gaps; a number NULL for NaN), in both
// forms of the unique object names: they read alike, a keep without changes
// leaves them byte for byte, and the first change rewrites them as version 2
// with the same content and file order.
TEST_F(ObjectFileTest, Version1FilesReadAndUpdate) {
  // The slots of pump are inserted with positions 7, 0 and 3, so the right order, ITEM MODEL,
  // flow, note, comes only from sorting by position. The note is written in hex because it holds a
  // NUL byte. These statements run after those of the form, which create the objects table that is
  // filled here.
  const std::string kTables =
      "PRAGMA application_id = 1263948367; PRAGMA user_version = 1;"
      "CREATE TABLE slots (object INTEGER NOT NULL REFERENCES objects(id),"
      " position INTEGER NOT NULL, name TEXT NOT NULL, text TEXT NOT NULL, number REAL,"
      " PRIMARY KEY (object, position), UNIQUE (object, name)) WITHOUT ROWID;"
      "INSERT INTO objects VALUES (2, 'pump'), (5, '_parent_object_'), (9, 'stream_list');"
      "INSERT INTO slots VALUES (2, 7, 'note', CAST(X'6100620A63' AS TEXT), 0),"
      " (2, 0, 'ITEM MODEL', 'P-1', 0), (2, 3, 'flow', '12.5', 12.5), (9, 1, 'S1', '', 0),"
      " (9, 4, 'S2', '', NULL);";
  // In the first form the unique index has a name of its own; in the second SQLite creates it for
  // the constraint, and such an index cannot be dropped alone. The rewrite has to end without
  // either.
  const std::string kForms[] = {
      "CREATE TABLE objects (id INTEGER PRIMARY KEY, name TEXT NOT NULL);"
      "CREATE UNIQUE INDEX objects_name ON objects (name);",
      "CREATE TABLE objects (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);",
  };
  Content old = kSample;
  // The number of S2 is NULL in the table and must read as NaN, not as 0.
  old[2].second[1].number = std::numeric_limits<double>::quiet_NaN();
  for (const std::string& form : kForms) {
    SCOPED_TRACE(form);
    // The round before left a file of version 2 under this name, in which CREATE TABLE would fail.
    // In the first round there is nothing to remove.
    std::filesystem::remove(disk("old"));
    sqlite_file("old", form + kTables);
    std::string before = read_file(disk("old"));
    // This only reads the file, and the keep after it changes nothing. Neither may start the
    // upgrade, which the comparison of the bytes below confirms.
    EXPECT_EQ(reopened("old"), old);
    ASSERT_EQ(files->open(path("old")), 0) << files->last_error();
    ASSERT_EQ(files->close_keep(path("old")), 0);
    EXPECT_EQ(read_file(disk("old")), before);

    std::string p = path("old");
    ASSERT_EQ(files->open(p), 0);
    files->write_slot(p, "pump", "flow", 'f', "7", 7);
    files->delete_object(p, "_parent_object_");
    files->write_slot(p, "added", "s", 'c', "t", 0);
    ASSERT_EQ(files->close_keep(p), 0) << files->last_error();
    Content expected = old;
    expected[0].second[1] = {"flow", "7", 7};
    expected.erase(expected.begin() + 1);
    expected.push_back({"added", {{"s", "t"}}});
    EXPECT_EQ(reopened("old"), expected);
    EXPECT_EQ(query("old", "PRAGMA user_version"), "2");
    EXPECT_EQ(query("old", "SELECT group_concat(name) FROM sqlite_schema"), "objects");
    // Objects keep their ids through the rewrite, gaps included: pump stays 2 and stream_list
    // stays 9. The deleted 5 is not used again; the new object gets 10, one above the highest,
    // which puts it last in the file order.
    EXPECT_EQ(query("old", "SELECT group_concat(id) FROM objects"), "2,9,10");

    ASSERT_EQ(files->open(p), 0);  // and on as a file of version 2
    files->delete_slot(p, "pump", "note");
    ASSERT_EQ(files->close_keep(p), 0) << files->last_error();
    expected[0].second.erase(expected[0].second.begin() + 2);
    EXPECT_EQ(reopened("old"), expected);
  }
}

// A process killed while committing the upgrade of a file of version 1 may
// leave the new header (version 2) on disk beside the journal that restores
// the old file. The next open rolls the journal back and reads the file as
// the version it then is, for update and for reading alike.
TEST_F(ObjectFileTest, UpgradeInterruptedMidCommitOpensAsVersion1) {
  const std::string kOld =
      "PRAGMA application_id = 1263948367; PRAGMA user_version = 1;"
      "CREATE TABLE objects (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
      "CREATE TABLE slots (object INTEGER NOT NULL, position INTEGER NOT NULL,"
      " name TEXT NOT NULL, text TEXT NOT NULL, number REAL,"
      " PRIMARY KEY (object, position), UNIQUE (object, name)) WITHOUT ROWID;"
      "INSERT INTO objects VALUES (1, 'pump');"
      "INSERT INTO slots VALUES (1, 0, 'flow', '12.5', 12.5);";
  const Content kContent = {{"pump", {{"flow", "12.5", 12.5}}}};
  sqlite_file("old", kOld);
  for (bool read_only : {false, true}) {
    SCOPED_TRACE(read_only ? "open_read" : "open");
    // The state of the disk mid-commit: a transaction whose pages spilled
    // into the file (a small cache), copied with its journal, then page 1
    // as the commit would write it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(disk("old").c_str(), &db), SQLITE_OK);
    // With room for only two pages in the cache, SQLite has to write changed pages into the file
    // before the commit and needs the journal to undo them. The 1999 rows of 200 characters, about
    // 400 kB, force this many times over.
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA cache_size = 2; BEGIN; PRAGMA user_version = 2;"
                           "CREATE TABLE objects_new (id INTEGER PRIMARY KEY, slots TEXT);"
                           "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n"
                           " WHERE i < 2000)"
                           " INSERT INTO objects_new SELECT i, hex(zeroblob(100)) FROM n;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Both copies are made while the transaction is open, because the rollback would restore the
    // file and do away with the journal. The journal has to be copied under the new file's name,
    // or SQLite would not connect it with the copy.
    std::filesystem::copy_file(disk("old"), disk("crash"),
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(disk("old") + "-journal", disk("crash") + "-journal",
                               std::filesystem::copy_options::overwrite_existing);
    // Puts "old" back to version 1, so that the second round starts from the same file as the
    // first.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::string crash = read_file(disk("crash"));
    // The version is stored in bytes 60 to 63 of the file, highest byte first, so setting byte 63
    // to 2 makes it read as 2. A version taken from these bytes before the journal is rolled back
    // would be the wrong one.
    crash[63] = 2;  // user_version, the last byte of its big-endian word
    dir.write("crash.kvo", crash);

    ASSERT_EQ(read_only ? files->open_read(path("crash")) : files->open(path("crash")), 0)
        << files->last_error();
    EXPECT_EQ(content_of(path("crash")), kContent);
    files->close_discard(path("crash"));
    EXPECT_FALSE(std::filesystem::exists(disk("crash") + "-journal"));
    // A second open, now without a journal, shows that the old state was really restored on disk
    // and not only in the first reader's view.
    EXPECT_EQ(reopened("crash"), kContent);
  }
}

// The layout as any SQLite client sees it, and damage that a client could
// cause: a slots column that is not one refuses the reads of its object
// only, with a message naming the file and the object.
TEST_F(ObjectFileTest, Version2LayoutAndItsDamage) {
  make("a", kSample);
  // The id is 3 because stream_list is the third object of kSample: a new file numbers its objects
  // from 1 in the order of their creation.
  EXPECT_EQ(query("a", "SELECT id, name, slots FROM objects WHERE name = 'stream_list'"),
            R"(3|stream_list|{"S1":"","S2":""})");
  EXPECT_EQ(query("a",
                  "SELECT group_concat(s.key) FROM objects, json_each(objects.slots) s "
                  "WHERE objects.name = 'pump'"),
            "ITEM MODEL,flow,note");
  EXPECT_EQ(query("a", "SELECT count(*) FROM sqlite_schema"), "1");  // no index on the names

  // The first value is cut off after the colon. It has 8 bytes, so the parser runs out at byte 9.
  // The second has no '{' to begin with and fails at byte 1.
  sqlite_file("a",
              "UPDATE objects SET slots = '{\"flow\":' WHERE name = 'pump';"
              "UPDATE objects SET slots = 5 WHERE name = '_parent_object_'");
  // Opening still succeeds, because the slots of an object are parsed only when that object is
  // read. One damaged object therefore does not make the rest of the file unreadable.
  ASSERT_EQ(files->open_read(path("a")), 0) << files->last_error();
  std::string text;
  double number;
  struct Case {
    const char* object;
    const char* reason;
  } cases[] = {
      {"pump", "object \"pump\": slots column: unexpected end at byte 9"},
      {"_parent_object_", "object \"_parent_object_\": slots column: expected '{' at byte 1"}};
  for (const Case& c : cases) {
    // The answer must be kSlotReadFailed and not kSlotAbsent. A caller that took damage for an
    // absent slot could go on with empty values.
    EXPECT_EQ(files->read_slot(path("a"), c.object, "flow", text, number), kSlotReadFailed);
    EXPECT_NE(files->last_error().find(disk("a") + ": damaged object file: "), std::string::npos)
        << files->last_error();
    EXPECT_NE(files->last_error().find(c.reason), std::string::npos) << files->last_error();
    EXPECT_EQ(files->slot_count(path("a"), c.object), -1);
    SlotList all{{"junk"}, {"junk"}, {1}};
    EXPECT_EQ(files->read_slots(path("a"), c.object, all), kSlotReadFailed);
    EXPECT_TRUE(all.names.empty() && all.texts.empty() && all.numbers.empty());
  }
  EXPECT_EQ(files->read_slot(path("a"), "stream_list", "S1", text, number), kSlotRead);
  files->close_discard(path("a"));
}

// Random calls on one file, made on the file and on the obvious model of its
// content (objects and slots in vectors).
struct RandomCalls {
  explicit RandomCalls(unsigned seed, int objects, int pad = 0)
      : rng(seed), objects(objects), pad(pad) {}
  // Gives 0 to n - 1. n must not be 0, as that would divide by zero, which is why call() draws a
  // padding length only if pad is set.
  int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
  std::string name(const char* prefix, int n) { return prefix + std::to_string(pick(n)); }
  template <class List>
  static auto find(List& list, const std::string& key) {
    return std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.first == key; });
  }

  void call(ObjectFiles& files, const std::string& p, Content& working, int number) {
    // All three names are drawn whether or not the call picked below needs them. The few different
    // names make calls meet the same object and slot again and again.
    std::string object = name("o", objects), slot = name("s", 14), text = name("t", 100);
    if (pad) text.append(static_cast<size_t>(pick(pad)), 'p');
    auto o = find(working, object);
    switch (pick(6)) {
      // Two of the six numbers lead to a write, so files tend to fill up faster than the deletions
      // empty them.
      case 0:
      case 1: {
        files.write_slot(p, object, slot, 'f', text, number);
        if (o == working.end()) o = working.insert(working.end(), {object, {}});
        auto s = std::find_if(o->second.begin(), o->second.end(),
                              [&](const SlotValue& v) { return v.name == slot; });
        if (s == o->second.end())
          o->second.push_back({slot, text, double(number)});
        else
          *s = {slot, text, double(number)};
        break;
      }
      case 2:
        files.delete_object(p, object);
        if (o != working.end()) working.erase(o);
        break;
      case 3:
        files.delete_slot(p, object, slot);
        // Deleting a slot neither creates a missing object nor removes one that has lost its last
        // slot.
        if (o != working.end()) {
          std::erase_if(o->second, [&](const SlotValue& v) { return v.name == slot; });
        }
        break;
      case 4: {
        // The two names can be equal, about once in 14 times, which covers a repeated member. The
        // object then has a single slot.
        std::vector<std::string> members{name("s", 14), name("s", 14)};
        files.store_members(p, object, members);
        if (o == working.end()) o = working.insert(working.end(), {object, {}});
        // Slots that existed before are emptied too: after store_members each member has empty
        // text and number 0, whatever it held.
        o->second = {{members[0], ""}};
        if (members[1] != members[0]) o->second.push_back({members[1], ""});
        break;
      }
      case 5: {
        std::string target = name("o", objects);
        // A copy of an absent object would fail, and a copy of an object onto itself is left out,
        // so the library is called only where the model has a defined result.
        if (o == working.end() || target == object) break;
        files.copy_object(p, object, p, target);
        // The slots are copied out first, because inserting a new target can move the vector's
        // elements and leave the iterator o invalid. A target that already exists keeps its place
        // and has all its slots replaced.
        auto slots = o->second;
        auto t = find(working, target);
        if (t == working.end()) t = working.insert(working.end(), {target, {}});
        t->second = slots;
        break;
      }
    }
  }

  std::mt19937 rng;
  int objects;
  int pad;  // texts get up to this many more bytes
};

// The working copy against the model over random runs of calls, each run
// kept or discarded and the file reopened.
TEST_F(ObjectFileTest, AgreesWithASimpleModelOverRandomRuns) {
  RandomCalls random(42, 8);
  Content model;
  make("m", model);
  std::string p = path("m");
  for (int run = 0; run < 60; ++run) {
    // The model changes only when the run is kept. After a discard, the file has to match the
    // model as it was before the run.
    Content working = model;
    ASSERT_EQ(files->open(p), 0);
    for (int call = 0; call < 40; ++call) random.call(*files, p, working, call);
    ASSERT_EQ(content_of(p), working) << "run " << run;
    // Two of three runs are kept on average, so the content grows over many runs while discards
    // still come between them.
    bool keep = random.pick(3) != 0;
    ASSERT_EQ(keep ? files->close_keep(p) : files->close_discard(p), 0) << files->last_error();
    if (keep) model = working;
    ASSERT_EQ(reopened("m"), model) << "run " << run << (keep ? " kept" : " discarded");
  }
}

// Created files written early from their first object on, so that every
// object the calls leave is handed to the writer: objects changed, deleted
// and created again after their rows were written, then the file kept,
// discarded or cancelled. Only a kept file is ever found at its path, and no
// temporary file outlives its close.
TEST_F(ObjectFileTest, EarlyWrittenCreatedFilesAgreeWithASimpleModel) {
  files = make_sqlite_object_files(ObjectFileOptions{.sync = false, .early_writing_from = 1});
  RandomCalls random(7, 30);
  std::vector<std::string> kept;
  for (int run = 0; run < 30; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    std::string name = "c" + std::to_string(run), p = path(name);
    Content working;
    ASSERT_EQ(files->create(p), 0);
    for (int call = 0; call < 150; ++call) random.call(*files, p, working, call);
    // By now objects may already have been written early, but not under the final path: a process
    // that looks for the file must not find a half-finished one.
    EXPECT_FALSE(std::filesystem::exists(disk(name)));
    ASSERT_EQ(content_of(p), working);
    switch (random.pick(3)) {
      case 0:
        ASSERT_EQ(files->close_keep(p), 0) << files->last_error();
        kept.push_back(name + ".kvo");
        // Names are compared as text, so c10.kvo comes before c2.kvo. The list has to be sorted
        // the same way as the one from dir_entries.
        std::sort(kept.begin(), kept.end());
        ASSERT_EQ(reopened(name), working);
        break;
      case 1: ASSERT_EQ(files->close_discard(p), 0); break;
      case 2: files->after_cancel(p); break;
    }
    // Checked after each kind of ending. Since the whole directory is compared, a leftover
    // temporary file fails here just as a wrongly kept file would.
    EXPECT_EQ(dir_entries(), kept);
  }
}

// Enough objects and bytes for the writer to work while the calls go on: full
// batches handed over, batches reused, commits along the way, and most rows
// taken early written again at the close because they changed since.
TEST_F(ObjectFileTest, EarlyWriterBusyDuringTheRunLosesNothing) {
  files = make_sqlite_object_files(ObjectFileOptions{.sync = false, .early_writing_from = 100});
  // Texts get up to 2999 extra bytes. About a third of the 15000 calls write one, so some 5000
  // texts averaging 1500 bytes, or 7.5 MB, pass through the run.
  RandomCalls random(11, 5000, 3000);
  const std::string p = path("busy");
  Content working;
  ASSERT_EQ(files->create(p), 0);
  for (int call = 0; call < 15000; ++call) random.call(*files, p, working, call);
  ASSERT_EQ(files->close_keep(p), 0) << files->last_error();
  ASSERT_EQ(reopened("busy"), working);
}

// An early writer that has started: its temporary file is beside the path
// while the run goes on, and a discard, a cancel or the end of the library
// with the file still open (as at a process exit) removes it. An opened file
// changed and left open is then byte for byte as it was, without a journal.
TEST_F(ObjectFileTest, EarlyWritingUsesOnlyATemporaryFileUntilKept) {
  make("kept", kSample);
  const std::string kept = read_file(disk("kept"));
  enum Ending { kDiscard, kCancel, kLibraryEnds };
  for (Ending ending : {kDiscard, kCancel, kLibraryEnds}) {
    SCOPED_TRACE(ending);
    // Each ending needs a new library, since the last one destroys it. The new one also writes
    // early from the first object on.
    files = make_sqlite_object_files(ObjectFileOptions{.sync = false, .early_writing_from = 1});
    // This file is opened, not created, and its change stays in the working copy. It is there to
    // show that early writing for the created file beside it does not touch it.
    ASSERT_EQ(files->open(path("kept")), 0);
    files->write_slot(path("kept"), "pump", "flow", 'f', "1", 1);
    ASSERT_EQ(files->create(path("out")), 0);
    for (int i = 0; i < 300; ++i) {
      files->write_slot(path("out"), "o" + std::to_string(i), "s", 'c', std::string(500, 'x'), 0);
    }
    std::vector<std::string> entries = dir_entries();
    // An ASSERT, because the next line reads the second entry. Sorted, kept.kvo comes first and
    // the temporary file second; out.kvo itself must not exist yet.
    ASSERT_EQ(entries.size(), 2u);
    // A search from the end that starts at position 0 can match only there, so this tests for a
    // prefix. What follows "tmp-" is left open.
    EXPECT_EQ(entries[1].rfind("out.kvo.tmp-", 0), 0u) << entries[1];
    switch (ending) {
      case kDiscard: files->close_discard(path("out")); break;
      case kCancel: files->after_cancel(path("out")); break;
      case kLibraryEnds: files.reset(); break;
    }
    // After the library has ended there is no pointer left to call. In that case "kept" was still
    // open with a change in it, and its bytes must be the same as after a discard.
    if (files) files->close_discard(path("kept"));
    EXPECT_EQ(dir_entries(), std::vector<std::string>{"kept.kvo"});
    EXPECT_EQ(read_file(disk("kept")), kept);
  }
}

TEST_F(ObjectFileTest, NumbersAndTextsKeepEveryValue) {
  // Every byte value once, used as object name, slot name and text: NUL, quotes, the backslash,
  // and bytes that are not valid UTF-8. All of them have to survive the JSON text of the slots
  // column.
  std::string all_bytes;
  for (int b = 0; b < 256; ++b) all_bytes.push_back(static_cast<char>(b));
  // JSON has no number for NaN or infinity, so these need a form of their own in the file. 5e-324
  // is the smallest positive double, which a rounding conversion would turn into 0. The strings of
  // NUL bytes are built by length, because a literal would end at the first of them.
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

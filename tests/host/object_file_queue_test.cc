// The queued writes of one file: every call sequence gives the results and
// leaves the files that the direct calls give and leave.
#include "host/object_file_queue.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "support/fakes.h"
#include "testing/faulty_object_files.h"

namespace kivra {
namespace {

constexpr std::string_view kOut = "out";    // the file whose writes are queued
constexpr std::string_view kSpec = "spec";  // another open file

enum class Op {
  kCreateObject,
  kAddMember,
  kWriteSlot,
  kReadSlot,
  kSlotNames,
  kObjectExists,
  kDeleteSlot,
  kDeleteObject,
  kStoreMembers,
  kObjectNames,
  kLastError,
};

// One call; `file` names kOut or kSpec; `slot` is also the member of
// kAddMember and the members (one a character) of kStoreMembers.
struct Call {
  Op op;
  std::string_view file, object, slot = {}, text = {};
  char type = 'c';
  double number = 0;
};

// The files of one side of a comparison: the SQLite library, optionally
// failing a write, and the calls made through `files`.
struct Side {
  explicit Side(int fail_write_slot_at) : sqlite(make_sqlite_object_files({.sync = false})) {
    faulty.fail_write_slot_at = fail_write_slot_at;
  }
  std::string path(std::string_view file) const { return dir.file(file); }

  testing::TempDir dir;
  std::unique_ptr<ObjectFiles> sqlite;
  FaultyObjectFiles faulty{*sqlite};
};

// What a call gave back, as a line. Writes queued report nothing: their
// result is not known when they return.
std::string make_call(ObjectFiles& files, const Side& side, const Call& c) {
  const std::string file = side.path(c.file);
  std::string text;
  double number = 0;
  switch (c.op) {
    case Op::kCreateObject: files.create_object(file, c.object); return "";
    case Op::kAddMember: files.add_member(file, c.object, c.slot); return "";
    case Op::kWriteSlot:
      files.write_slot(file, c.object, c.slot, c.type, c.text, c.number);
      return "";
    case Op::kReadSlot: {
      const int status = files.read_slot(file, c.object, c.slot, text, number);
      return std::to_string(status) + " " + text + " " + std::to_string(number);
    }
    case Op::kSlotNames: return std::to_string(files.slot_names(file, c.object, text)) + " " + text;
    case Op::kObjectExists: return files.object_exists(file, c.object) ? "exists" : "absent";
    case Op::kDeleteSlot: return std::to_string(files.delete_slot(file, c.object, c.slot));
    case Op::kDeleteObject: return std::to_string(files.delete_object(file, c.object));
    case Op::kStoreMembers: {
      std::vector<std::string> members;
      for (char m : c.slot) members.emplace_back(1, m);
      return std::to_string(files.store_members(file, c.object, members));
    }
    case Op::kObjectNames: {
      std::vector<std::string> names;
      files.object_names(file, names);
      for (const std::string& name : names) text += name + ",";
      return text;
    }
    case Op::kLastError: {
      // The path differs from one side to the other: it is left out.
      std::string error = files.last_error();
      if (size_t at = error.find(side.dir.path().string()); at != std::string::npos)
        error.erase(at, side.dir.path().string().size());
      return error;
    }
  }
  return "";
}

// Both files of a side after its calls, kept and read back, object by object.
std::string kept_contents(Side& side) {
  std::string all;
  auto files = make_sqlite_object_files({.sync = false});
  for (std::string_view file : {kOut, kSpec}) {
    const std::string path = side.path(file);
    if (files->open_read(path) != 0) return "cannot open " + std::string(file);
    std::vector<std::string> objects;
    files->object_names(path, objects);
    for (const std::string& object : objects) {
      all += std::string(file) + "/" + object + ":";
      SlotList slots;
      files->read_slots(path, object, slots);
      for (size_t i = 0; i < slots.names.size(); ++i)
        all += " " + slots.names[i] + "=" + slots.texts[i] + "/" + std::to_string(slots.numbers[i]);
      all += "\n";
    }
    files->close_discard(path);
  }
  return all;
}

// Makes the calls on a fresh side, through the queue when `direct_writes`
// is set (the writes before the worker starts), else directly; returns the
// results of the calls, then the kept files.
std::string run_calls(const std::vector<Call>& calls, int fail_write_slot_at,
                      std::optional<size_t> direct_writes) {
  Side side(fail_write_slot_at);
  for (std::string_view file : {kOut, kSpec}) EXPECT_EQ(side.faulty.create(side.path(file)), 0);
  std::string results;
  {
    std::optional<QueuedObjectFiles> queued;
    if (direct_writes) queued.emplace(side.faulty, side.path(kOut), *direct_writes);
    ObjectFiles& files = queued ? static_cast<ObjectFiles&>(*queued) : side.faulty;
    for (const Call& call : calls) results += make_call(files, side, call) + "\n";
    for (std::string_view file : {kOut, kSpec})
      results += "close " + std::to_string(files.close_keep(side.path(file))) + "\n";
  }
  return results + kept_contents(side);
}

struct Case {
  const char* name;
  std::vector<Call> calls;
  int fail_write_slot_at = 0;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"writes alone",
       {{Op::kCreateObject, kOut, "a"},
        {Op::kWriteSlot, kOut, "a", "object name", "a"},
        {Op::kWriteSlot, kOut, "a", "T", "20.5", 'f', 20.5},
        {Op::kAddMember, kOut, "_other_object_", "a"},
        {Op::kAddMember, kOut, "_other_object_", "a"},
        {Op::kWriteSlot, kOut, "b", "L", "one", 'x'},
        {Op::kWriteSlot, kOut, "b", "L", "two", 'x'},
        {Op::kWriteSlot, kOut, "b", "L", "", 'x'}}},
      {"reads between writes see them",
       {{Op::kWriteSlot, kOut, "a", "s", "1"},
        {Op::kReadSlot, kOut, "a", "s"},
        {Op::kWriteSlot, kOut, "a", "s", "2", 'x'},
        {Op::kAddMember, kOut, "a", "m"},
        {Op::kSlotNames, kOut, "a"},
        {Op::kCreateObject, kOut, "c"},
        {Op::kObjectExists, kOut, "c"},
        {Op::kObjectNames, kOut, ""}}},
      {"other calls on the file keep the order",
       {{Op::kWriteSlot, kOut, "a", "s", "1"},
        {Op::kDeleteSlot, kOut, "a", "s"},
        {Op::kWriteSlot, kOut, "a", "t", "2"},
        {Op::kDeleteObject, kOut, "a"},
        {Op::kAddMember, kOut, "a", "m"},
        {Op::kStoreMembers, kOut, "p", "xyz"},
        {Op::kAddMember, kOut, "p", "w"},
        {Op::kWriteSlot, kOut, "p", "y", "3"},
        {Op::kSlotNames, kOut, "p"}}},
      {"writes of another file are made in their turn",
       {{Op::kWriteSlot, kOut, "a", "s", "1"},
        {Op::kWriteSlot, kSpec, "v", "#x", "7"},
        {Op::kWriteSlot, kOut, "a", "s", "2", 'x'},
        {Op::kCreateObject, kSpec, "w"},
        {Op::kAddMember, kSpec, "w", "a"},
        {Op::kReadSlot, kSpec, "v", "#x"},
        {Op::kReadSlot, kOut, "a", "s"}}},
      {"calls naming a file that is not open",
       {{Op::kWriteSlot, "closed", "a", "s", "1"},
        {Op::kLastError, "", ""},
        {Op::kWriteSlot, kOut, "a", "s", "1"},
        {Op::kReadSlot, "closed", "a", "s"},
        {Op::kLastError, "", ""}}},
      {"a failed write is told by last_error",
       {{Op::kWriteSlot, kOut, "a", "s", "1"},
        {Op::kWriteSlot, kOut, "a", "t", "2"},
        {Op::kWriteSlot, kOut, "a", "u", "3"},
        {Op::kLastError, "", ""},
        {Op::kReadSlot, kOut, "a", "t"}},
       3},
  };
  return all;
}

TEST(QueuedObjectFiles, EveryCallGivesWhatTheDirectCallGives) {
  for (const Case& c : cases()) {
    const std::string direct = run_calls(c.calls, c.fail_write_slot_at, std::nullopt);
    for (size_t direct_writes : {0, 1, 3, 1000}) {
      EXPECT_EQ(run_calls(c.calls, c.fail_write_slot_at, direct_writes), direct)
          << c.name << ", " << direct_writes << " writes made directly first";
    }
  }
}

// Many writes, so that batches fill, are handed over and are reused.
TEST(QueuedObjectFiles, ManyWritesArriveInOrder) {
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; ++i) texts.push_back(std::string(static_cast<size_t>(i % 700), 'v'));
  std::vector<Call> calls;
  for (int i = 0; i < 3000; ++i) {
    calls.push_back({Op::kCreateObject, kOut, i % 2 ? "odd" : "even"});
    calls.push_back({Op::kWriteSlot, kOut, "all", "s", texts[static_cast<size_t>(i)], 'x'});
    calls.push_back({Op::kAddMember, kOut, "list", i % 3 ? "a" : "b"});
    if (i % 1000 == 999) calls.push_back({Op::kReadSlot, kOut, "all", "s"});
  }
  EXPECT_EQ(run_calls(calls, 0, 0), run_calls(calls, 0, std::nullopt));
}

// The SQLite library with a write that throws, as one out of memory would.
class ThrowingObjectFiles : public FaultyObjectFiles {
 public:
  ThrowingObjectFiles(ObjectFiles& inner, int throw_at) : FaultyObjectFiles(inner), at_(throw_at) {}
  int write_slot(std::string_view file, std::string_view object, std::string_view slot, char type,
                 std::string_view text, double number) override {
    if (++writes_ == at_) throw std::bad_alloc();
    return FaultyObjectFiles::write_slot(file, object, slot, type, text, number);
  }

 private:
  int at_, writes_ = 0;
};

// The queue of the file "out" over a library whose write number `throw_at` throws.
struct ThrowingQueue {
  explicit ThrowingQueue(int throw_at) : throwing(*sqlite, throw_at) {
    EXPECT_EQ(throwing.create(out), 0);
  }
  testing::TempDir dir;
  std::unique_ptr<ObjectFiles> sqlite = make_sqlite_object_files({.sync = false});
  ThrowingObjectFiles throwing;
  const std::string out = dir.file("out");
  QueuedObjectFiles files{throwing, out, 0};
};

TEST(QueuedObjectFiles, ExceptionOfAWriteReachesTheCallerAndDropsTheWritesAfterIt) {
  ThrowingQueue q(2);
  QueuedObjectFiles& files = q.files;
  const std::string& out = q.out;
  files.write_slot(out, "a", "1", 'c', "one", 0);
  files.write_slot(out, "a", "2", 'c', "two", 0);  // throws in the worker
  files.write_slot(out, "a", "3", 'c', "three", 0);
  EXPECT_THROW(files.object_exists(out, "a"), std::bad_alloc);
  // The next calls go on as after the direct write that threw.
  EXPECT_EQ(testing::slots_of(files, out, "a"),
            (std::vector<std::pair<std::string, std::string>>{{"1", "one"}}));
  files.write_slot(out, "a", "4", 'c', "four", 0);
  files.drain();
  EXPECT_EQ(testing::slots_of(files, out, "a").size(), 2u);
}

TEST(QueuedObjectFiles, ExceptionOfAWriteIsThrownByALaterWrite) {
  ThrowingQueue q(1);
  QueuedObjectFiles& files = q.files;
  const std::string& out = q.out;
  files.write_slot(out, "a", "1", 'c', "one", 0);
  // A batch is handed over when full: write until the worker has thrown.
  bool thrown = false;
  for (int i = 0; i < 1000000 && !thrown; ++i) {
    try {
      files.write_slot(out, "a", "2", 'c', std::string(100, 'x'), 0);
    } catch (const std::bad_alloc&) {
      thrown = true;
    }
  }
  EXPECT_TRUE(thrown);
  EXPECT_EQ(files.slot_count(out, "a"), 0);
}

TEST(QueuedObjectFiles, CloseEndsTheQueueing) {
  testing::TempDir dir;
  auto sqlite = make_sqlite_object_files({.sync = false});
  const std::string out = dir.file("out");
  ASSERT_EQ(sqlite->create(out), 0);
  QueuedObjectFiles files(*sqlite, out, 0);
  files.write_slot(out, "a", "s", 'c', "1", 0);
  EXPECT_EQ(files.close_keep(out), 0);
  // Refused as the direct call is, with its result.
  EXPECT_NE(files.write_slot(out, "a", "s", 'c', "2", 0), 0);
  EXPECT_NE(files.last_error().find("not open"), std::string::npos);
  ASSERT_EQ(files.open_read(out), 0);
  EXPECT_EQ(testing::slots_of(files, out, "a"),
            (std::vector<std::pair<std::string, std::string>>{{"s", "1"}}));
}

}  // namespace
}  // namespace kivra

// The working copy's name index against std::unordered_map, and the writing
// of new files large enough to go through the batched inserts.
#include "host/object_file_memory.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/object_file.h"
#include "support/fakes.h"

namespace kivra {
namespace {

using objfile::NameIndex;

// Names by position, as an object keeps its slots; a position whose name was
// removed stays unused.
struct IndexedNames {
  std::vector<std::string> names;
  NameIndex index;

  uint32_t find(const std::string& name) const {
    return index.find(name, NameIndex::hash(name),
                      [this](uint32_t p) -> std::string_view { return names[p]; });
  }
};

// Random inserts and removals over few names (so that probe sequences meet,
// wrap around the table's end and are cut by removals) and over many (so
// that the table grows), checked after every step against the obvious map.
TEST(NameIndex, AgreesWithAMapOverRandomInsertsAndRemovals) {
  for (int names_in_play : {5, 40, 3000}) {
    std::mt19937 rng(7);
    IndexedNames indexed;
    std::unordered_map<std::string, uint32_t> model;
    for (int step = 0; step < 20000; ++step) {
      std::string name = "n" + std::to_string(rng() % static_cast<unsigned>(names_in_play));
      auto it = model.find(name);
      if (it == model.end() && rng() % 3 != 0) {
        uint32_t position = static_cast<uint32_t>(indexed.names.size());
        indexed.names.push_back(name);
        indexed.index.insert(NameIndex::hash(name), position);
        model.emplace(name, position);
      } else if (it != model.end() && rng() % 2 == 0) {
        indexed.index.erase(NameIndex::hash(name), it->second);
        model.erase(it);
      }
      std::string probe = "n" + std::to_string(rng() % static_cast<unsigned>(names_in_play));
      auto expected = model.find(probe);
      ASSERT_EQ(indexed.find(probe), expected == model.end() ? NameIndex::kNone : expected->second)
          << "names " << names_in_play << ", step " << step << ", probe " << probe;
    }
    for (const auto& [name, position] : model) ASSERT_EQ(indexed.find(name), position) << name;
  }
}

TEST(NameIndex, EmptyAndClearedIndexFindNothing) {
  IndexedNames indexed;
  EXPECT_EQ(indexed.find("a"), NameIndex::kNone);
  indexed.names = {"a", "b"};
  indexed.index.insert(NameIndex::hash("a"), 0);
  indexed.index.insert(NameIndex::hash("b"), 1);
  EXPECT_EQ(indexed.find("b"), 1u);
  indexed.index.clear();
  EXPECT_TRUE(indexed.index.empty());
  EXPECT_EQ(indexed.find("a"), NameIndex::kNone);
}

class NewFileTest : public ::testing::Test {
 protected:
  NewFileTest() : files(make_sqlite_object_files(ObjectFileOptions{.sync = false})) {}
  testing::TempDir dir;
  std::unique_ptr<ObjectFiles> files;
};

// Object and slot counts that are not multiples of the batch size, objects
// without slots, a deleted object and large parents: what is read back is
// what was written, in order.
TEST_F(NewFileTest, LargeCreatedFileReadsBackInOrder) {
  const std::string p = dir.file("big");
  ASSERT_EQ(files->create(p), 0);
  std::vector<std::pair<std::string, int>> expected;  // object, slot count
  for (int o = 0; o < 1000; ++o) {
    std::string object = "item " + std::to_string(o * 7919 % 1000);
    int slots = o % 11 == 0 ? 0 : o % 9;
    files->create_object(p, object);
    for (int s = 0; s < slots; ++s)
      files->write_slot(p, object, "slot " + std::to_string(s), 'f', std::to_string(o * 100 + s), s);
    expected.emplace_back(object, slots);
  }
  files->delete_object(p, "item 0");
  std::erase_if(expected, [](const auto& e) { return e.first == "item 0"; });
  for (int m = 0; m < 777; ++m) files->add_member(p, "parent", "member " + std::to_string(m));
  expected.emplace_back("parent", 777);
  ASSERT_EQ(files->close_keep(p), 0) << files->last_error();

  ASSERT_EQ(files->open_read(p), 0) << files->last_error();
  std::vector<std::string> objects;
  ASSERT_EQ(files->object_names(p, objects), 0);
  ASSERT_EQ(objects.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(objects[i], expected[i].first);
    ASSERT_EQ(files->slot_count(p, objects[i]), expected[i].second) << objects[i];
  }
  std::string text;
  double number = 0;
  ASSERT_EQ(files->read_slot(p, "item 433", "slot 6", text, number), kSlotRead);  // o = 7
  EXPECT_EQ(text, "706");
  EXPECT_EQ(number, 6);
  ASSERT_EQ(files->read_slot(p, "parent", "member 776", text, number), kSlotRead);
  files->close_discard(p);
}

// The names stay unique in the file itself, for any client that writes to it.
TEST_F(NewFileTest, CreatedFileRefusesDuplicateNames) {
  const std::string p = dir.file("unique");
  ASSERT_EQ(files->create(p), 0);
  files->write_slot(p, "pump", "flow", 'c', "1", 0);
  ASSERT_EQ(files->close_keep(p), 0) << files->last_error();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(object_file_disk_path(p).c_str(), &db), SQLITE_OK);
  EXPECT_NE(sqlite3_exec(db, "INSERT INTO objects (id, name) VALUES (99, 'pump')", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  EXPECT_NE(sqlite3_exec(db, "INSERT INTO slots VALUES (1, 99, 'flow', '', 0)", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  sqlite3_close(db);
}

}  // namespace
}  // namespace kivra

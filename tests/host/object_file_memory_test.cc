// The working copy's name compare, hash, index and arena (against std::string and
// std::unordered_map), the copies of objects that the early writer encodes,
// and the writing of new files large enough to go through the batched
// inserts and the early writer.
#include "host/object_file_memory.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/object_file.h"
#include "host/object_file_writer.h"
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

// The word-at-a-time compare and hash of names, at every length up to past
// the longest compared inline and with one byte changed at every position:
// the compare agrees with std::string's, and the hash takes in every byte
// (a byte it skipped would send names that differ only there to one probe
// sequence).
TEST(NameBytes, CompareAgreesAndHashTakesEveryByteAtEveryLength) {
  for (size_t n = 0; n <= 80; ++n) {
    std::string a(n, '\0'), b;
    for (size_t i = 0; i < n; ++i) a[i] = static_cast<char>(i % 3 == 0 ? '\xA7' : 'a' + i % 26);
    b = a;  // another buffer with the same bytes
    EXPECT_TRUE(objfile::same_name(a, b)) << n;
    EXPECT_EQ(objfile::hash_name(a), objfile::hash_name(b)) << n;
    EXPECT_FALSE(objfile::same_name(a, a + "x")) << n;
    EXPECT_FALSE(objfile::same_name(a + "x", a)) << n;
    for (size_t i = 0; i < n; ++i) {
      std::string c = a;
      c[i] = static_cast<char>(c[i] ^ 0x01);
      EXPECT_FALSE(objfile::same_name(a, c)) << n << " at " << i;
      EXPECT_FALSE(objfile::same_name(c, a)) << n << " at " << i;
      EXPECT_NE(objfile::hash_name(a), objfile::hash_name(c)) << n << " at " << i;
    }
  }
}

// Slot names and texts: in place up to 15 bytes, on the heap or in an arena
// beyond, through assigns, appends (of its own bytes too), copies, moves and
// releases across those edges.
TEST(CompactText, AgreesWithAStringOverAssignsAppendsCopiesAndMoves) {
  objfile::Arena arena;
  for (objfile::Arena* room : {static_cast<objfile::Arena*>(nullptr), &arena}) {
    SCOPED_TRACE(room ? "arena" : "heap");
    std::mt19937 rng(11);
    objfile::CompactText text;
    std::string model;
    for (int step = 0; step < 20000; ++step) {
      const size_t n = rng() % 40;
      std::string piece(n, '\0');
      for (char& c : piece) c = static_cast<char>(rng());
      const size_t from = std::min(n / 4, model.size());
      switch (rng() % 9) {
        case 0:
          text.assign(piece, room);
          model = piece;
          break;
        case 1:
          text.append(piece, room);
          model += piece;
          break;
        case 2:
          text.push_back(static_cast<char>(n), room);
          model.push_back(static_cast<char>(n));
          break;
        case 3:  // its own bytes, which a growth moves
          text.append(text.view().substr(0, n), room);
          model += model.substr(0, n);
          break;
        case 4:  // its own bytes, moved to the front
          text.assign(text.view().substr(from), room);
          model = model.substr(from);
          break;
        case 5: {
          objfile::CompactText copy(text);
          text = std::move(copy);
          break;
        }
        case 6: {
          objfile::CompactText moved(std::move(text));
          text = moved;
          break;
        }
        case 7:
          if (rng() % 4 == 0) {
            text.release_to(room);
            model.clear();
          }
          break;
        default:
          if (model.size() > 64) {
            text.clear();
            model.clear();
          }
          break;
      }
      ASSERT_EQ(text.view(), model) << "step " << step;
    }
    text.release_to(room);
  }
}

// Pieces of every size, some given back and taken again: no two live pieces
// share a byte (each keeps the bytes written into it), and a piece given
// back is what the next piece of its size gets.
TEST(Arena, PiecesKeepTheirBytesAndReleasedOnesAreTakenAgain) {
  objfile::Arena arena;
  struct Piece {
    char* p;
    size_t n;
    char fill;
  };
  std::vector<Piece> live;
  std::mt19937 rng(5);
  for (int step = 0; step < 20000; ++step) {
    if (!live.empty() && rng() % 3 == 0) {
      const size_t i = rng() % live.size();
      const Piece gone = live[i];
      live[i] = live.back();
      live.pop_back();
      arena.release(gone.p, gone.n);
      if (objfile::Arena::keeps(gone.n) && rng() % 2 == 0) {
        char* again = static_cast<char*>(arena.allocate(gone.n));
        EXPECT_EQ(again, gone.p) << gone.n;
        live.push_back({again, gone.n, static_cast<char>(step)});
        std::memset(again, static_cast<char>(step), gone.n);
      }
      continue;
    }
    const size_t n = rng() % 8 == 0 ? 4000 + rng() % 5000 : 1 + rng() % 300;
    char* p = static_cast<char*>(arena.allocate(n));
    ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u);
    std::memset(p, static_cast<char>(step), n);
    live.push_back({p, n, static_cast<char>(step)});
  }
  for (const Piece& piece : live) {
    ASSERT_EQ(std::count(piece.p, piece.p + piece.n, piece.fill), static_cast<long>(piece.n));
    arena.release(piece.p, piece.n);
  }
}

// The look-ups of an object's slots, by name, after appends and erases, in
// slot order (which tries the slot after the latest first) and at random,
// below and above the size from which an object keeps an index, in an arena
// and on the heap: each agrees with the position in the obvious list.
TEST(Object, FindsAgreeWithTheSlotListInAnyOrder) {
  objfile::Arena arena;
  for (objfile::Arena* room : {static_cast<objfile::Arena*>(nullptr), &arena}) {
    for (unsigned names_in_play : {6u, 40u}) {
      SCOPED_TRACE(names_in_play);
      std::mt19937 rng(names_in_play);
      objfile::Object object(room);
      std::vector<std::string> model;
      auto expected = [&](const std::string& name) {
        auto it = std::find(model.begin(), model.end(), name);
        return it == model.end() ? -1 : static_cast<int>(it - model.begin());
      };
      for (int step = 0; step < 5000; ++step) {
        const std::string name = "slot " + std::to_string(rng() % names_in_play);
        switch (rng() % 5) {
          case 0: {
            bool added;
            object.find_or_append(name, added);
            ASSERT_EQ(added, expected(name) < 0);
            if (added) model.push_back(name);
            break;
          }
          case 1:
            if (const int at = expected(name); at >= 0 && rng() % 3 == 0) {
              object.erase(static_cast<size_t>(at));
              model.erase(model.begin() + at);
            }
            break;
          case 2:  // through the slots in order, from a random one
            for (size_t i = rng() % (model.size() + 1); i < model.size(); ++i)
              ASSERT_EQ(object.find(model[i]), static_cast<int>(i));
            break;
          default: ASSERT_EQ(object.find(name), expected(name)) << "step " << step; break;
        }
        ASSERT_EQ(object.slots.size(), model.size());
      }
    }
  }
}

// Slots appended in a stored row's order without their names looked up:
// the index made once they are all there finds each, and refuses a name
// held twice, below and above the size from which an object keeps an index.
TEST(Object, SlotsAppendedUnindexedAreFoundOnceReindexedUnlessANameRepeats) {
  objfile::Arena arena;
  for (size_t n : {size_t{1}, size_t{5}, size_t{11}, size_t{12}, size_t{40}}) {
    for (bool repeat : {false, true}) {
      SCOPED_TRACE(std::to_string(n) + (repeat ? " with a name twice" : ""));
      objfile::Object object(&arena);
      for (size_t i = 0; i < n; ++i) object.append_unindexed("s" + std::to_string(i));
      if (repeat) object.append_unindexed("s" + std::to_string(n / 2));
      ASSERT_EQ(object.reindex_unique(), !repeat);
      if (repeat) continue;
      for (size_t i = n; i-- > 0;) EXPECT_EQ(object.find("s" + std::to_string(i)), int(i));
      EXPECT_EQ(object.find("s" + std::to_string(n)), -1);
    }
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

// Objects of every shape: no slots, empty and NUL-holding names and texts,
// bytes that the column escapes, numbers of every kind, texts that spell
// their numbers or not, texts just short and just long enough to be copied
// in one block, long texts and more slots than a batch row usually has.
std::vector<std::unique_ptr<objfile::Object>> varied_objects() {
  using std::string_literals::operator""s;
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double kInf = std::numeric_limits<double>::infinity();
  struct SlotCase {
    std::string name, text;
    double number;
  };
  const std::vector<SlotCase> slots = {
      {"temp", "115.25", 115.25},
      {"enth", "-2.345E+05", -234500},
      {"", "", 0},
      {"nul\0"s, "a\0b"s, -0.0},
      {"q\"\\\n\x7f\xe9", "\x01\xff", kNaN},
      {"inf", "inf", kInf},
      {"tiny", "", 5e-324},
      {"other", "12.5", 12.6},
      {"big", std::string(5000, 'x'), 1e300},
      {"name of 15 byte", std::string(15, 'f'), 15},
      {"name of 16 bytes", std::string(16, 's'), 0},
  };
  std::vector<std::unique_ptr<objfile::Object>> objects;
  for (size_t o = 0; o < 3 * slots.size(); ++o) {
    auto object = std::make_unique<objfile::Object>();
    object->name = o == 3 ? "" : "object " + std::to_string(o) + std::string(o % 3, '\0');
    object->id = static_cast<int64_t>(o * o + 1);
    for (size_t s = 0; s < o % slots.size(); ++s) {
      const SlotCase& c = slots[(o + s) % slots.size()];
      objfile::Slot& slot = object->append(c.name + std::to_string(s));
      slot.text = c.text;
      slot.number = c.number;
    }
    objects.push_back(std::move(object));
  }
  auto many = std::make_unique<objfile::Object>();
  many->name = "many";
  many->id = 100000;  // after every other id
  for (int s = 0; s < 300; ++s) many->append("member " + std::to_string(s)).number = s;
  objects.push_back(std::move(many));
  return objects;
}

// The rows a table of an in-memory database holds, in id order.
std::vector<std::string> rows_of(sqlite3* db, const std::string& table) {
  std::vector<std::string> rows;
  sqlite3_stmt* stmt = nullptr;
  std::string sql = "SELECT id, CAST(name AS BLOB), slots FROM " + table + " ORDER BY id";
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK);
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::string row = std::to_string(sqlite3_column_int64(stmt, 0)) + " ";
    const char* name = static_cast<const char*>(sqlite3_column_blob(stmt, 1));
    if (name) row.append(name, static_cast<size_t>(sqlite3_column_bytes(stmt, 1)));
    row.append(" ").append(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2)));
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(stmt);
  return rows;
}

// Copies of objects taken into a batch encode to the rows the objects
// themselves encode to, and stay what they were when the objects change or
// go away after being taken.
TEST(SnapshotBatch, EncodesTheRowsOfTheObjectsAsTheyWereWhenTaken) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  for (const char* table : {"taken", "direct"}) {
    const std::string sql = objfile::objects_table_sql(table);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  }
  std::vector<std::unique_ptr<objfile::Object>> objects = varied_objects();
  const size_t count = objects.size();
  objfile::SnapshotBatch snapshots;
  objfile::RowBatch direct;
  for (const auto& object : objects) {
    snapshots.add(*object);
    direct.add(*object);
  }
  for (auto& object : objects) {
    object->name.append(" renamed");
    for (objfile::Slot& slot : object->slots) slot.text.assign(std::string(100, 'z'));
    object->append("added later");
  }
  objects.clear();
  objfile::RowBatch taken;
  snapshots.encode(taken);
  {
    // The inserters' statements are finalized before the connection closes.
    std::string error;
    objfile::RowInserter into_taken(db, "taken", "taken"), into_direct(db, "direct", "direct");
    ASSERT_TRUE(into_taken.write(taken, error)) << error;
    ASSERT_TRUE(into_direct.write(direct, error)) << error;
  }
  const std::vector<std::string> rows = rows_of(db, "direct");
  EXPECT_EQ(rows.size(), count);
  EXPECT_EQ(rows_of(db, "taken"), rows);
  EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
}

// The writer thread writes the copy taken when the object was offered, not
// the object as it is later: an object changed after its offer (and written
// again at the close, which this test leaves out) keeps its offered row.
TEST(EarlyWriter, WritesTheObjectAsOfferedThoughItChangesLater) {
  testing::TempDir dir;
  const std::string disk = object_file_disk_path(dir.file("early"));
  std::unique_ptr<objfile::EarlyWriter> writer = objfile::EarlyWriter::start(disk, false);
  ASSERT_TRUE(writer);
  std::vector<std::unique_ptr<objfile::Object>> objects = varied_objects();
  std::vector<std::vector<objfile::Slot>> offered;
  for (const auto& object : objects) {
    offered.emplace_back(object->slots.begin(), object->slots.end());
    ASSERT_TRUE(writer->offer(*object));
    for (objfile::Slot& slot : object->slots) {
      slot.text = "changed";
      slot.number = 42;
    }
    object->append("added after the offer");
  }
  std::string error;
  std::unique_ptr<objfile::NewFile> file = writer->finish(error);
  ASSERT_TRUE(file) << error;
  ASSERT_TRUE(file->finish(error)) << error;

  std::unique_ptr<ObjectFiles> files = make_sqlite_object_files(ObjectFileOptions{.sync = false});
  const std::string p = dir.file("early");
  ASSERT_EQ(files->open_read(p), 0) << files->last_error();
  std::vector<std::string> names;
  ASSERT_EQ(files->object_names(p, names), 0);
  ASSERT_EQ(names.size(), objects.size());
  for (size_t o = 0; o < objects.size(); ++o) {
    SCOPED_TRACE(o);
    ASSERT_EQ(names[o], objects[o]->name);
    ASSERT_EQ(files->slot_count(p, names[o]), static_cast<int>(offered[o].size()));
    for (const objfile::Slot& slot : offered[o]) {
      std::string text;
      double number = 0;
      ASSERT_EQ(files->read_slot(p, names[o], slot.name, text, number), kSlotRead)
          << slot.name.view();
      EXPECT_EQ(text, slot.text);
      EXPECT_TRUE(number == slot.number || (std::isnan(number) && std::isnan(slot.number)));
      EXPECT_EQ(std::signbit(number), std::signbit(slot.number));
    }
  }
  files->close_discard(p);
}

// New files, written at the close or early by the writer thread (from the
// first object on).
class NewFileTest : public ::testing::TestWithParam<size_t> {
 protected:
  NewFileTest()
      : files(make_sqlite_object_files(
            ObjectFileOptions{.sync = false, .early_writing_from = GetParam()})) {}
  testing::TempDir dir;
  std::unique_ptr<ObjectFiles> files;
};
INSTANTIATE_TEST_SUITE_P(WrittenAtClose, NewFileTest, ::testing::Values(size_t{0}));
INSTANTIATE_TEST_SUITE_P(WrittenEarly, NewFileTest, ::testing::Values(size_t{1}));

// Object and slot counts that are not multiples of the batch size, objects
// without slots, a deleted object, objects written again and large parents
// (too large to be written early): what is read back is what was written, in
// order.
TEST_P(NewFileTest, LargeCreatedFileReadsBackInOrder) {
  const std::string p = dir.file("big");
  ASSERT_EQ(files->create(p), 0);
  std::vector<std::pair<std::string, int>> expected;  // object, slot count
  for (int o = 0; o < 1000; ++o) {
    std::string object = "item " + std::to_string(o * 7919 % 1000);
    int slots = o % 11 == 0 ? 0 : o % 9;
    files->create_object(p, object);
    for (int s = 0; s < slots; ++s)
      files->write_slot(p, object, "slot " + std::to_string(s), 'f', std::to_string(o * 100 + s),
                        s);
    expected.emplace_back(object, slots);
  }
  files->delete_object(p, "item 0");
  std::erase_if(expected, [](const auto& e) { return e.first == "item 0"; });
  for (int m = 0; m < 777; ++m) files->add_member(p, "parent", "member " + std::to_string(m));
  expected.emplace_back("parent", 777);
  files->write_slot(p, "item 433", "slot 6", 'x', "more", 0);  // o = 7, long written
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
  ASSERT_EQ(files->read_slot(p, "item 433", "slot 6", text, number), kSlotRead);
  EXPECT_EQ(text, "706\nmore");
  EXPECT_EQ(number, 6);
  ASSERT_EQ(files->read_slot(p, "parent", "member 776", text, number), kSlotRead);
  files->close_discard(p);
}

// A client may write the file as it likes; a name it writes twice makes the
// file refused at the open, as damaged.
TEST_P(NewFileTest, DuplicateNameWrittenByAClientIsRefused) {
  const std::string p = dir.file("unique");
  ASSERT_EQ(files->create(p), 0);
  files->write_slot(p, "pump", "flow", 'c', "1", 0);
  ASSERT_EQ(files->close_keep(p), 0) << files->last_error();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(object_file_disk_path(p).c_str(), &db), SQLITE_OK);
  EXPECT_EQ(
      sqlite3_exec(db, "INSERT INTO objects VALUES (99, 'pump', '{}')", nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(db);
  EXPECT_NE(files->open(p), 0);
  EXPECT_EQ(
      files->last_error(),
      object_file_disk_path(p) + ": damaged object file: the object name \"pump\" is found twice");
}

// A close that cannot write (here the file size limit, as a full disk would)
// fails, and leaves neither the file nor its temporary file; with early
// writing the writer meets the failure first. Run in a child process, which
// alone gets the limit.
TEST_P(NewFileTest, WriteFailureFailsTheCloseAndLeavesNothing) {
  const std::string p = dir.file("full");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {1 << 20, 1 << 20};
    setrlimit(RLIMIT_FSIZE, &limit);
    if (files->create(p) != 0) _exit(10);
    for (int o = 0; o < 6000; ++o) {  // 6 MB of texts
      files->write_slot(p, "o" + std::to_string(o), "s", 'c', std::string(1000, 'x'), 0);
    }
    if (files->close_keep(p) == 0) _exit(11);
    if (files->last_error().find(object_file_disk_path(p) + ": cannot be written") != 0) _exit(12);
    _exit(std::filesystem::is_empty(dir.path()) ? 0 : 13);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 create, 11 close succeeded, 12 message, 13 files left";
}

}  // namespace
}  // namespace kivra

// A rerun into an existing object file: the writes to an object whose slots
// are not read yet are compared with its stored row in place. Each run here
// is made twice on copies of one file, once with every object read before
// the writes (so that every write is made in memory, as it would without the
// comparison) and once on the file as opened: both keep the same content,
// and leave the file byte for byte as it was exactly when nothing changed.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include "host/object_file.h"
#include "support/fakes.h"

namespace kivra {
namespace {

using testing::read_file;
using testing::TempDir;

struct Value {
  std::string name, text;
  double number = 0;
  bool operator==(const Value& o) const {
    return name == o.name && text == o.text &&
           (std::memcmp(&number, &o.number, sizeof number) == 0 ||
            (std::isnan(number) && std::isnan(o.number)));
  }
};
using Content = std::vector<std::pair<std::string, std::vector<Value>>>;
using Calls = std::function<void(ObjectFiles&, const std::string&)>;

class ObjectFileRerunTest : public ::testing::Test {
 protected:
  std::string path(std::string_view name) const { return dir.file(name); }
  std::string disk(std::string_view name) const { return object_file_disk_path(path(name)); }

  void make(std::string_view name, const Content& content) {
    ASSERT_EQ(files->create(path(name)), 0) << files->last_error();
    for (const auto& [object, slots] : content) {
      ASSERT_EQ(files->create_object(path(name), object), 0);
      for (const Value& s : slots)
        ASSERT_EQ(files->write_slot(path(name), object, s.name, 'f', s.text, s.number), 0);
    }
    ASSERT_EQ(files->close_keep(path(name)), 0) << files->last_error();
  }

  // Every object of an open file read whole.
  Content read_all(const std::string& p) {
    Content content;
    std::vector<std::string> objects;
    EXPECT_EQ(files->object_names(p, objects), 0);
    for (const std::string& object : objects) {
      SlotList all;
      EXPECT_EQ(files->read_slots(p, object, all), kSlotRead) << files->last_error();
      auto& slots = content.emplace_back(object, std::vector<Value>{}).second;
      for (size_t i = 0; i < all.names.size(); ++i)
        slots.push_back({all.names[i], all.texts[i], all.numbers[i]});
    }
    return content;
  }

  Content reopened(std::string_view name) {
    EXPECT_EQ(files->open_read(path(name)), 0) << files->last_error();
    Content c = read_all(path(name));
    files->close_discard(path(name));
    return c;
  }

  // Makes `calls` on a copy of `stored` read whole first and on one as
  // opened; both are kept. Returns whether the file changed, after checking
  // that both copies agree on it and on the content.
  bool rerun(const Content& stored, const Calls& calls) {
    std::filesystem::remove(disk("read"));
    std::filesystem::remove(disk("opened"));
    make("read", stored);
    EXPECT_EQ(files->copy_file(path("read"), path("opened")), 0);
    const std::string before = read_file(disk("opened")), before_read = read_file(disk("read"));
    EXPECT_EQ(files->open(path("read")), 0);
    read_all(path("read"));
    calls(*files, path("read"));
    EXPECT_EQ(files->close_keep(path("read")), 0) << files->last_error();
    EXPECT_EQ(files->open(path("opened")), 0);
    calls(*files, path("opened"));
    EXPECT_EQ(files->close_keep(path("opened")), 0) << files->last_error();
    EXPECT_EQ(reopened("opened"), reopened("read"));
    const bool changed = read_file(disk("opened")) != before;
    EXPECT_EQ(read_file(disk("read")) != before_read, changed);
    return changed;
  }

  TempDir dir;
  std::unique_ptr<ObjectFiles> files = make_sqlite_object_files(ObjectFileOptions{.sync = false});
};

// Two items, a parent of more members than an object holds without an
// index, and the registration of the parent.
Content items() {
  Content c = {
      {"_parent_object_", {{"Streams", ""}}},
      {"S1",
       {{"object name", "S1"},
        {"temperature", "215.45", 215.45},
        {"enthalpy", "-7.6159E+07", -76159000},
        {"sum", "0.3", 0.1 + 0.2},
        {"ITEM MODEL", "STREAM"}}},
      {"S2", {{"object name", "S2"}, {"note", "a\"b\n\xe9\x7f"}, {"ITEM MODEL", "STREAM"}}},
      {"Streams", {}},
  };
  for (int i = 0; i < 40; ++i) c.back().second.push_back({"M" + std::to_string(i), ""});
  return c;
}

// What a load writes of an object: each slot of its stored content.
void write_again(ObjectFiles& f, const std::string& p, const Content& c, std::string_view object,
                 size_t first = 0, size_t count = SIZE_MAX) {
  for (const auto& [name, slots] : c) {
    if (name != object) continue;
    for (size_t i = first; i < slots.size() && i - first < count; ++i) {
      const Value& s = slots[i];
      if (s.text.empty() && s.number == 0) {
        f.add_member(p, name, s.name);
      } else {
        f.write_slot(p, name, s.name, 'f', s.text, s.number);
      }
    }
  }
}

TEST_F(ObjectFileRerunTest, WritesComparedWithTheRowsKeepWhatTheyWouldInMemory) {
  const Content c = items();
  struct Case {
    const char* what;
    Calls calls;
    bool changes;
  } cases[] = {
      {"every object again",
       [&](ObjectFiles& f, const std::string& p) {
         for (const auto& object : c) write_again(f, p, c, object.first);
       },
       false},
      {"objects interleaved, slot by slot",
       [&](ObjectFiles& f, const std::string& p) {
         for (size_t i = 0; i < 40; ++i)
           for (const char* o : {"Streams", "S1", "S2", "_parent_object_"})
             write_again(f, p, c, o, i, 1);
       },
       false},
      {"the first slots only",
       [&](ObjectFiles& f, const std::string& p) {
         write_again(f, p, c, "S1", 0, 2);
         write_again(f, p, c, "Streams", 0, 10);
       },
       false},
      {"slots in another order",
       [&](ObjectFiles& f, const std::string& p) {
         write_again(f, p, c, "S1", 2);
         write_again(f, p, c, "S1", 0, 2);
       },
       false},
      {"a slot twice, a member held already added again",
       [&](ObjectFiles& f, const std::string& p) {
         write_again(f, p, c, "S1", 0, 2);
         write_again(f, p, c, "S1", 1);
         f.add_member(p, "Streams", "M0");
         f.add_member(p, "Streams", "M0");
       },
       false},
      {"reads between the writes see the stored values",
       [&](ObjectFiles& f, const std::string& p) {
         write_again(f, p, c, "S1", 0, 2);
         std::string text;
         double number;
         EXPECT_EQ(f.read_slot(p, "S1", "enthalpy", text, number), kSlotRead);
         EXPECT_EQ(text, "-7.6159E+07");
         write_again(f, p, c, "S1", 2);
         EXPECT_EQ(f.slot_count(p, "S2"), 3);
         write_again(f, p, c, "S2");
       },
       false},
      {"the same members stored",
       [&](ObjectFiles& f, const std::string& p) {
         write_again(f, p, c, "Streams", 0, 5);
         std::vector<std::string> members;
         for (int i = 0; i < 40; ++i) members.push_back("M" + std::to_string(i));
         f.store_members(p, "Streams", members);
       },
       false},
      {"a text changed",
       [&](ObjectFiles& f, const std::string& p) {
         write_again(f, p, c, "S2", 0, 1);
         f.write_slot(p, "S2", "note", 'c', "a\"b\n\xe9", 0);
         write_again(f, p, c, "S2", 2);
       },
       true},
      {"a number changed, its text not",
       [&](ObjectFiles& f, const std::string& p) {
         f.write_slot(p, "S1", "object name", 'c', "S1", 0);
         f.write_slot(p, "S1", "temperature", 'f', "215.45", 215.5);
       },
       true},
      {"a negative zero for a zero",
       [&](ObjectFiles& f, const std::string& p) {
         f.write_slot(p, "Streams", "M0", 'f', "", -0.0);
       },
       true},
      {"a slot added after the last",
       [&](ObjectFiles& f, const std::string& p) {
         write_again(f, p, c, "S2");
         f.write_slot(p, "S2", "flow", 'f', "1", 1);
       },
       true},
      {"a slot added between two",
       [&](ObjectFiles& f, const std::string& p) {
         write_again(f, p, c, "S2", 0, 1);
         f.write_slot(p, "S2", "flow", 'f', "1", 1);
         write_again(f, p, c, "S2", 1);
       },
       true},
      {"a slot deleted after its rewrite",
       [&](ObjectFiles& f, const std::string& p) {
         write_again(f, p, c, "S1", 0, 3);
         f.delete_slot(p, "S1", "enthalpy");
       },
       true},
      {"a line appended",
       [&](ObjectFiles& f, const std::string& p) {
         write_again(f, p, c, "S2", 0, 1);
         f.write_slot(p, "S2", "note", 'x', "", 0);
       },
       true},
      {"the object deleted after its rewrite",
       [&](ObjectFiles& f, const std::string& p) {
         write_again(f, p, c, "S1");
         f.delete_object(p, "S1");
       },
       true},
      {"the object deleted and made again alike",
       [&](ObjectFiles& f, const std::string& p) {
         write_again(f, p, c, "S1", 0, 2);
         f.delete_object(p, "S1");
         write_again(f, p, c, "S1");
       },
       true},
      {"a member added",
       [&](ObjectFiles& f, const std::string& p) {
         write_again(f, p, c, "Streams");
         f.add_member(p, "Streams", "M40");
       },
       true},
      {"a member of another object added",
       [&](ObjectFiles& f, const std::string& p) {
         write_again(f, p, c, "Streams", 0, 3);
         f.add_member(p, "_parent_object_", "Streams");
         f.add_member(p, "_parent_object_", "Other");
       },
       true},
      {"a member deleted",
       [&](ObjectFiles& f, const std::string& p) {
         write_again(f, p, c, "Streams", 0, 20);
         f.delete_slot(p, "Streams", "M30");
       },
       true},
      {"members stored in another order",
       [&](ObjectFiles& f, const std::string& p) {
         write_again(f, p, c, "Streams", 0, 5);
         f.store_members(p, "Streams", {"M1", "M0"});
       },
       true},
      {"an object copied over one rewritten",
       [&](ObjectFiles& f, const std::string& p) {
         write_again(f, p, c, "S2", 0, 1);
         f.copy_object(p, "S1", p, "S2");
       },
       true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(rerun(c, k.calls), k.changes);
  }
}

// Reruns that write the stored content again, in order, but for random
// changes along the way: values, new slots, slots skipped, appends,
// deletions, reads and objects left for others between the writes.
TEST_F(ObjectFileRerunTest, RandomRerunsKeepWhatTheyWouldInMemory) {
  std::mt19937 rng(17);
  auto pick = [&](unsigned n) { return static_cast<size_t>(rng() % n); };
  int changed = 0;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Content stored;
    for (int o = 0; o < 6; ++o) {
      auto& slots = stored.emplace_back("o" + std::to_string(o), std::vector<Value>{}).second;
      for (size_t s = 0, n = pick(20); s < n; ++s) {
        const double number = pick(2) ? 0.0 : static_cast<double>(pick(100)) / 8;
        slots.push_back({"s" + std::to_string(s), pick(3) ? std::to_string(number) : "", number});
      }
    }
    const unsigned odds = 1 + static_cast<unsigned>(round % 4) * 40;  // of no change, per call
    std::vector<unsigned> seeds;
    for (int i = 0; i < 8; ++i) seeds.push_back(static_cast<unsigned>(rng()));
    const Calls calls = [&stored, seeds, odds](ObjectFiles& f, const std::string& p) {
      std::mt19937 r(seeds[0]);
      auto one_in = [&](unsigned n) { return r() % n == 0; };
      for (const auto& [object, slots] : stored) {
        for (const Value& s : slots) {
          if (one_in(odds)) {
            switch (r() % 6) {
              case 0: f.write_slot(p, object, s.name, 'f', s.text + "x", s.number); break;
              case 1: f.write_slot(p, object, "new", 'c', "n", 0); break;
              case 2: f.write_slot(p, object, s.name, 'x', "more", 0); break;
              case 3: f.delete_slot(p, object, s.name); break;
              case 4: f.delete_object(p, object); break;
              case 5: f.slot_count(p, object); break;
            }
            continue;
          }
          if (one_in(8)) f.add_member(p, "o" + std::to_string(r() % 6), "s0");
          f.write_slot(p, object, s.name, 'f', s.text, s.number);
        }
      }
    };
    changed += rerun(stored, calls) ? 1 : 0;
  }
  EXPECT_GT(changed, 0);
  EXPECT_LT(changed, 60);
}

// A run that changes most objects after their first slots: rows are no
// longer compared once most of them were loaded after all, and no write is
// lost on the way, for the objects changed and the ones left alike.
TEST_F(ObjectFileRerunTest, RunChangingMostObjectsLosesNothingWhenComparisonsStop) {
  Content stored;
  for (int o = 0; o < 700; ++o) {
    stored.emplace_back("o" + std::to_string(o),
                        std::vector<Value>{{"a", "1", 1}, {"b", "two"}, {"c", ""}});
  }
  const Calls calls = [&stored](ObjectFiles& f, const std::string& p) {
    for (size_t o = 0; o < stored.size(); ++o) {
      write_again(f, p, stored, stored[o].first, 0, 1);
      const bool append = o % 7 != 0;
      if (append) f.write_slot(p, stored[o].first, "b", 'x', "more", 0);
      write_again(f, p, stored, stored[o].first, append ? 2 : 1);
    }
  };
  EXPECT_TRUE(rerun(stored, calls));
}

}  // namespace
}  // namespace kivra

// finish_parent_objects against the obvious completion of the parent lists:
// a walk that erases and appends in a vector and calls the object file for
// every member. Both run over equal random output files, and every object of
// the two files must end up with the same slots, texts and numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "capture/units.h"
#include "host/text_list.h"
#include "support/fakes.h"

namespace kivra {
namespace {

using testing::TempDir;
using testing::TestRun;
using Names = std::vector<std::string>;

constexpr const char* kSub = "__&&_substitute___";
constexpr const char* kRegistry = "_substitute_parent_object_";

// The obvious completion, one object-file call per member and step.
class Reference {
 public:
  Reference(ObjectFiles& files, std::string file) : f_(files), file_(std::move(file)) {}

  void finish(const std::string& registry) {
    for (const std::string& parent : members(registry)) {
      substitute(parent);
      prune(parent);
    }
    substitute("_other_object_");
    prune("_other_object_");
  }

 private:
  Names members(const std::string& object) {
    Names out;
    std::string names, name, text;
    double number = 0;
    f_.slot_names(file_, object, names);
    while (take_first_item(names, name) == 0) {
      f_.read_slot(file_, object, name, text, number);
      if (text.empty()) out.push_back(name);
    }
    return out;
  }

  bool substitutes_of(const std::string& member, Names& out) {
    const std::string name = kSub + member;
    if (!f_.slot_exists(file_, kRegistry, name) || !f_.object_exists(file_, name)) return false;
    out = members(name);
    return true;
  }

  struct Entry {
    std::string name;
    Names replaced;
    bool cut = false;
  };

  void substitute(const std::string& object) {
    const Names original = members(object);
    std::vector<Entry> list;
    std::unordered_map<std::string, int> listed;
    for (const std::string& name : original) {
      list.push_back({name, {}, false});
      ++listed[name];
    }
    std::unordered_set<std::string> expanded;
    Names found;
    for (size_t i = 0; i < list.size();) {
      if (list[i].cut || !substitutes_of(list[i].name, found)) {
        ++i;
        continue;
      }
      Entry entry = list[i];
      list.erase(list.begin() + static_cast<long>(i));
      --listed[entry.name];
      expanded.insert(entry.name);
      entry.replaced.push_back(entry.name);
      for (const std::string& name : found) {
        if (listed[name] > 0) continue;
        bool cycle =
            std::find(entry.replaced.begin(), entry.replaced.end(), name) != entry.replaced.end();
        if (!cycle && expanded.count(name) != 0) continue;
        list.push_back({name, entry.replaced, cycle});
        ++listed[name];
      }
    }
    if (expanded.empty()) return;
    for (const std::string& m : original)
      if (expanded.count(m) != 0) f_.delete_slot(file_, object, m);
    for (const Entry& e : list) f_.add_member(file_, object, e.name);
  }

  void prune(const std::string& object) {
    std::string model;
    double number = 0;
    for (const std::string& m : members(object)) {
      f_.read_slot(file_, m, "ITEM MODEL", model, number);
      if (model.empty()) f_.delete_slot(file_, object, m);
    }
  }

  ObjectFiles& f_;
  std::string file_;
};

using Dump = std::vector<std::tuple<std::string, std::string, std::string, double>>;

Dump dump(ObjectFiles& files, const std::string& file) {
  Dump out;
  Names objects;
  files.object_names(file, objects);
  std::string names, slot, text;
  double number = 0;
  for (const std::string& object : objects) {
    files.slot_names(file, object, names);
    out.emplace_back(object, "", "", 0);  // an object without slots is still there
    while (take_first_item(names, slot) == 0) {
      files.read_slot(file, object, slot, text, number);
      out.emplace_back(object, slot, text, number);
    }
  }
  return out;
}

// Random registrations as item saves make them, over a few names so that
// substitutes of substitutes, cycles, shared substitutes and names of text
// slots meet; sometimes a parent large enough that pruning rewrites it.
void fill(ObjectFiles& f, const std::string& file, unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto item = [&] { return std::string(1, static_cast<char>('A' + pick(10))); };
  for (const char* fixed : {"_parent_object_", "_other_object_", kRegistry})
    f.create_object(file, fixed);
  for (int i = 0; i < 10; ++i)  // items with a model, or none, or an empty one
    if (pick(3) != 0)
      f.write_slot(file, std::string(1, char('A' + i)), "ITEM MODEL", 'c', pick(4) ? "PUMP" : "",
                   0);

  Names parents = {"P", "Q", "_other_object_"};
  if (pick(8) == 0) parents.push_back(kRegistry);
  if (pick(8) == 0) parents.push_back(kSub + std::string("A"));
  for (const std::string& p : parents) {
    if (p != "_other_object_") f.add_member(file, "_parent_object_", p);
    const int count = pick(7);
    for (int m = 0; m < count; ++m) {
      if (pick(6) == 0) {
        f.write_slot(file, p, pick(2) ? "stream names" : item(), 'x', item(), 0);  // a text slot
      } else if (pick(12) == 0) {
        f.write_slot(file, p, item(), 'f', "", 2.5);  // a member holding a number
      } else {
        f.add_member(file, p, item());
      }
    }
  }
  if (pick(3) == 0) {  // a large parent: over the rewrite threshold when pruned
    f.add_member(file, "_parent_object_", "BIG");
    f.write_slot(file, "BIG", "stream names", 'c', "L0\nL1", 0);
    for (int m = 0; m < 120; ++m) {
      std::string name = "L" + std::to_string(m);
      if (m % 10 == 3) {
        f.write_slot(file, "BIG", name, 'f', "", 3.5);  // a member holding a number
      } else {
        f.add_member(file, "BIG", name);
      }
      if (pick(2)) f.write_slot(file, name, "ITEM MODEL", 'c', "HEATER", 0);
      if (m % 40 == 7) f.write_slot(file, "BIG", "note " + name, 'f', "7", 7);
    }
    f.add_member(file, "BIG", "A");
  }
  const int substituted = pick(5);
  for (int s = 0; s < substituted; ++s) {
    const std::string object = kSub + item();
    const int count = 1 + pick(3);
    for (int m = 0; m < count; ++m) f.add_member(file, object, item());
    if (pick(10) != 0) f.add_member(file, kRegistry, object);  // else never registered
  }
}

class UnitsAgreement : public ::testing::TestWithParam<bool> {};

// The parameter: the fixture is kept and opened again before the completion,
// so that the objects come from the disk and the changes are written back.
TEST_P(UnitsAgreement, FinishAgreesWithTheObviousCompletion) {
  const bool stored = GetParam();
  for (unsigned seed = 1; seed <= (stored ? 60u : 400u); ++seed) {
    TempDir dir;
    TestRun t;
    ObjectFiles& f = *t.files;
    const std::string ours = dir.file("ours"), theirs = dir.file("theirs");
    for (const std::string& file : {ours, theirs}) {
      ASSERT_EQ(f.create(file), 0);
      fill(f, file, seed);
      if (stored) {
        ASSERT_EQ(f.close_keep(file), 0);
        ASSERT_EQ(f.open(file), 0);
      }
    }
    const Dump before = dump(f, ours);
    t.run.output_path = ours;
    finish_parent_objects(t.run, "_parent_object_");
    Reference(f, theirs).finish("_parent_object_");
    if (stored) {
      for (const std::string& file : {ours, theirs}) {
        ASSERT_EQ(f.close_keep(file), 0);
        ASSERT_EQ(f.open(file), 0);
      }
    }
    const Dump want = dump(f, theirs);
    ASSERT_EQ(dump(f, ours), want) << "seed " << seed << (want == before ? " (no change)" : "");
  }
}

INSTANTIATE_TEST_SUITE_P(Units, UnitsAgreement, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Stored" : "New"; });

}  // namespace
}  // namespace kivra

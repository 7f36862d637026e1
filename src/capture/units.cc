// The units of the loaded values, and the completion of the parent member
// lists at the end of a run.
//
// A member of an object is an empty slot named after the member object. A
// parent object can also hold slots with texts (its "parent reference slot",
// the "ITEM MODEL" and "object name" of an "item" parent): those are not
// members, and the substitution and pruning here leave them as they are.
//
// A parent may list a hundred thousand members, so its completion reads the
// object once, works out the new member list in memory and writes only what
// changed: nothing when no member changes, a slot call per change when few
// do, and one rewrite of the object when many do. The names registered as
// substitute objects are read once for all parents; a member is looked up in
// the object file only when it is one of them.
#include "capture/units.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "capture/variables.h"
#include "host/text_list.h"

namespace kivra {
namespace {

constexpr std::string_view kOtherObject = "_other_object_";
constexpr std::string_view kSubstituteParentObject = "_substitute_parent_object_";
constexpr std::string_view kSubstitutePrefix = "__&&_substitute___";
// More deletions than this from one object rewrite it whole: each slot delete
// may cost as much as the object's size.
constexpr size_t kRewriteFrom = 32;

struct ViewHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using NameSet = std::unordered_set<std::string, ViewHash, std::equal_to<>>;
using ViewSet = std::unordered_set<std::string_view, ViewHash>;

void add_unit(TextVector& units, std::string_view name) {
  if (!name.empty() && !list_member(units, name)) units.emplace_back(name);
}

// An object's slots in slot order: which are members (an empty text), and the
// text and number of every slot that holds either, for a rewrite to restore.
struct ObjectSlots {
  struct Value {
    size_t at;
    std::string text;
    double number;
  };
  std::vector<std::string> names;
  std::vector<bool> member;
  std::vector<Value> values;
};

ObjectSlots read_slots(CaptureRun& run, std::string_view object) {
  ObjectSlots slots;
  SlotList all;
  if (run.host.files->read_slots(run.output_path, object, all) != kSlotRead) return slots;
  slots.names = std::move(all.names);
  slots.member.resize(slots.names.size());
  for (size_t i = 0; i < slots.names.size(); ++i) {
    std::string& text = all.texts[i];
    slots.member[i] = text.empty();
    if (!text.empty() || all.numbers[i] != 0)
      slots.values.push_back({i, std::move(text), all.numbers[i]});
  }
  return slots;
}

// The substitute objects, by the member they substitute for: the names that
// "_substitute_parent_object_" registers, without their prefix. Read on first
// use and again after that object was rewritten; a registered member is still
// looked up through find_substitute, which reads the file as it is.
class Substitutes {
 public:
  explicit Substitutes(CaptureRun& run) : run_(run) {}

  // The members of the substitute object of `member`, as find_substitute
  // gives them; false when there is none.
  bool of(std::string_view member, std::vector<std::string>& out) {
    if (registered().count(member) == 0) return false;
    return find_substitute(run_, member, out);
  }
  bool none() { return registered().empty(); }
  void rewritten(std::string_view object) {
    if (object == kSubstituteParentObject) targets_.reset();
  }

 private:
  const NameSet& registered() {
    if (targets_) return *targets_;
    targets_.emplace();
    std::optional<std::vector<std::string>> names =
        run_.host.files->load_members(run_.output_path, kSubstituteParentObject);
    if (names) {
      for (const std::string& name : *names)
        if (name.starts_with(kSubstitutePrefix))
          targets_->insert(name.substr(kSubstitutePrefix.size()));
    }
    return *targets_;
  }

  CaptureRun& run_;
  std::optional<NameSet> targets_;
};

// A name in the list being substituted, with the members it replaced on its
// way into the list.
struct Entry {
  std::string name;
  std::vector<std::string> replaced;
  bool cut = false;   // reached through a cycle: stays as it is
  bool gone = false;  // replaced by its substitutes
};

bool contains(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Replaces, in `list`, each member that has substitutes by them, appended at
// the end and examined in their turn. Each member is replaced at most once: a
// substitute that leads back to a member it replaced closes a cycle and stays
// as itself, and one already replaced on another way is not listed again.
void substitute_entries(std::deque<Entry>& list, Substitutes& substitutes) {
  ViewSet listed(2 * list.size());  // views into `list`, whose elements never move
  for (const Entry& entry : list) listed.insert(entry.name);
  ViewSet expanded;
  std::vector<std::string> found;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].cut || !substitutes.of(list[i].name, found)) continue;
    list[i].gone = true;
    listed.erase(list[i].name);
    expanded.insert(list[i].name);
    std::vector<std::string> chain = list[i].replaced;
    chain.push_back(list[i].name);
    for (std::string& name : found) {
      if (listed.count(name) != 0) continue;
      const bool cycle = contains(chain, name);
      if (!cycle && expanded.count(name) != 0) continue;
      list.push_back(Entry{std::move(name), chain, cycle, false});
      listed.insert(list.back().name);
    }
  }
}

bool has_item_model(CaptureRun& run, std::string_view member, std::string& model) {
  double number = 0;
  run.host.files->read_slot(run.output_path, member, "ITEM MODEL", model, number);
  return !model.empty();
}

// The new slot list of an object: which of its slots stay, and the members
// that join it at the end.
struct Plan {
  std::vector<bool> kept;
  std::vector<std::string> added;
  bool changes() const {
    return !added.empty() || std::find(kept.begin(), kept.end(), false) != kept.end();
  }
};

// Writes the planned slot list of `object`: its slots that stay, in order,
// then the members that join it.
void write_object(CaptureRun& run, std::string_view object, const ObjectSlots& slots,
                  const Plan& plan) {
  ObjectFiles& files = *run.host.files;
  const std::vector<bool>& kept = plan.kept;
  const std::vector<std::string>& added = plan.added;
  size_t deleted = 0;
  for (size_t i = 0; i < kept.size(); ++i) deleted += kept[i] ? 0 : 1;
  if (deleted <= kRewriteFrom) {
    // Deletions first: a member that came back through a cycle is added anew.
    for (size_t i = 0; i < kept.size(); ++i)
      if (!kept[i]) files.delete_slot(run.output_path, object, slots.names[i]);
    for (const std::string& name : added) files.add_member(run.output_path, object, name);
    return;
  }
  std::vector<std::string> names;
  names.reserve(slots.names.size() - deleted + added.size());
  for (size_t i = 0; i < kept.size(); ++i)
    if (kept[i]) names.push_back(slots.names[i]);
  names.insert(names.end(), added.begin(), added.end());
  files.store_members(run.output_path, object, names);
  for (const ObjectSlots::Value& value : slots.values)
    if (kept[value.at])
      files.write_slot(run.output_path, object, slots.names[value.at], kStoreReplace, value.text,
                       value.number);
}

// Substitution, then pruning when `prune` is set, of the members of an object.
void plan_substitution(CaptureRun& run, const ObjectSlots& slots, Substitutes& substitutes,
                       bool prune, Plan& plan) {
  std::deque<Entry> list;
  std::vector<size_t> at;  // the slot of each member the object holds now
  ViewSet texts;           // an added name equal to a text slot leaves that slot as it is
  for (size_t i = 0; i < slots.names.size(); ++i) {
    if (!slots.member[i]) {
      texts.insert(slots.names[i]);
      continue;
    }
    list.push_back(Entry{slots.names[i], {}, false, false});
    at.push_back(i);
  }
  substitute_entries(list, substitutes);
  std::string model;
  for (size_t e = 0; e < list.size(); ++e) {
    const Entry& entry = list[e];
    if (entry.gone) {
      if (e < at.size()) plan.kept[at[e]] = false;
      continue;
    }
    const bool stays = !prune || has_item_model(run, entry.name, model);
    if (e < at.size()) {
      plan.kept[at[e]] = stays;
    } else if (stays && texts.count(entry.name) == 0) {
      plan.added.push_back(entry.name);
    }
  }
}

// Substitutes and/or prunes the members of `object`, writing what changed.
void complete_object(CaptureRun& run, std::string_view object, Substitutes& substitutes,
                     bool substitute, bool prune) {
  ObjectSlots slots = read_slots(run, object);
  Plan plan{std::vector<bool>(slots.names.size(), true), {}};
  if (substitute && !substitutes.none()) {
    plan_substitution(run, slots, substitutes, prune, plan);
  } else if (prune) {
    std::string model;
    for (size_t i = 0; i < slots.names.size(); ++i)
      if (slots.member[i]) plan.kept[i] = has_item_model(run, slots.names[i], model);
  }
  if (!plan.changes()) return;
  write_object(run, object, slots, plan);
  substitutes.rewritten(object);
}

}  // namespace

std::vector<std::string> member_names(CaptureRun& run, std::string_view object) {
  ObjectSlots slots = read_slots(run, object);
  std::vector<std::string> members;
  for (size_t i = 0; i < slots.names.size(); ++i)
    if (slots.member[i]) members.push_back(std::move(slots.names[i]));
  return members;
}

void merge_search_units(CaptureRun& run) {
  if (!run.units_of_search) return;
  if (!run.units_list) run.units_list.emplace();
  TextVector& search_units = *run.units_of_search;
  size_t kept = 0;
  for (size_t i = 0; i < search_units.size(); ++i) {
    if (!search_units[i].empty() && search_units[i][0] == '#') {
      if (kept != i) search_units[kept] = std::move(search_units[i]);
      ++kept;
    } else {
      add_unit(*run.units_list, search_units[i]);
    }
  }
  search_units.resize(kept);
}

void collect_units(CaptureRun& run, std::string_view) {
  if (!run.units_of_search || !run.units_list) return;
  std::string value, line;
  for (const std::string& variable : *run.units_of_search) {
    read_variable(run, variable, value);
    while (take_first_item(value, line) == 0) {
      trim_text(line);
      add_unit(*run.units_list, line);
    }
  }
}

bool find_substitute(CaptureRun& run, std::string_view member, std::vector<std::string>& out) {
  std::string name(kSubstitutePrefix);
  name.append(member);
  if (!run.host.files->slot_exists(run.output_path, kSubstituteParentObject, name)) return false;
  if (!run.host.files->object_exists(run.output_path, name)) return false;
  out = member_names(run, name);
  return true;
}

void substitute_members(CaptureRun& run, std::string_view object) {
  Substitutes substitutes(run);
  complete_object(run, object, substitutes, true, false);
}

void prune_members(CaptureRun& run, std::string_view object) {
  Substitutes substitutes(run);
  complete_object(run, object, substitutes, false, true);
}

void finish_parent_objects(CaptureRun& run, std::string_view registry_object) {
  Substitutes substitutes(run);
  for (const std::string& parent : member_names(run, registry_object))
    complete_object(run, parent, substitutes, true, true);
  complete_object(run, kOtherObject, substitutes, true, true);
}

}  // namespace kivra

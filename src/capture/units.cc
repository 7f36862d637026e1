// The units of the loaded values, and the completion of the parent member
// lists at the end of a run.
//
// A member of an object is an empty slot named after the member object. A
// parent object can also hold slots with texts (its "parent reference slot",
// the "ITEM MODEL" and "object name" of an "item" parent): those are not
// members, and the substitution and pruning here leave them as they are.
#include "capture/units.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "capture/variables.h"
#include "host/text_list.h"

namespace kivra {
namespace {

constexpr std::string_view kOtherObject = "_other_object_";
constexpr std::string_view kSubstituteParentObject = "_substitute_parent_object_";
constexpr std::string_view kSubstitutePrefix = "__&&_substitute___";

void add_unit(TextVector& units, std::string_view name) {
  if (!name.empty() && !list_member(units, name)) units.emplace_back(name);
}

}  // namespace

std::vector<std::string> member_names(LoadRun& run, std::string_view object) {
  ObjectFiles& files = *run.host.files;
  std::vector<std::string> members;
  std::optional<std::vector<std::string>> slots = files.load_members(run.output_path, object);
  if (!slots) return members;
  std::string text;
  double number = 0;
  for (std::string& slot : *slots) {
    files.read_slot(run.output_path, object, slot, text, number);
    if (text.empty()) members.push_back(std::move(slot));
  }
  return members;
}

void merge_search_units(LoadRun& run) {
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

void collect_units(LoadRun& run, std::string_view) {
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

bool find_substitute(LoadRun& run, std::string_view member, std::vector<std::string>& out) {
  std::string name(kSubstitutePrefix);
  name.append(member);
  if (!run.host.files->slot_exists(run.output_path, kSubstituteParentObject, name)) return false;
  if (!run.host.files->object_exists(run.output_path, name)) return false;
  out = member_names(run, name);
  return true;
}

namespace {

// A member of the list being substituted, with the members it replaced on
// its way into the list.
struct Entry {
  std::string name;
  std::vector<std::string> replaced;
  bool cut = false;  // reached through a cycle: stays as it is
};

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

void substitute_members(LoadRun& run, std::string_view object) {
  const std::vector<std::string> original = member_names(run, object);
  std::vector<Entry> list;
  std::unordered_map<std::string, int> listed;
  for (const std::string& name : original) {
    list.push_back(Entry{name, {}, false});
    ++listed[name];
  }
  std::unordered_set<std::string> expanded;
  std::vector<std::string> substitutes;
  for (size_t i = 0; i < list.size();) {
    if (list[i].cut || !find_substitute(run, list[i].name, substitutes)) {
      ++i;
      continue;
    }
    Entry entry = std::move(list[i]);
    list.erase(list.begin() + static_cast<long>(i));
    --listed[entry.name];
    expanded.insert(entry.name);
    entry.replaced.push_back(entry.name);
    for (const std::string& name : substitutes) {
      if (listed[name] > 0) continue;
      // A substitute that leads back to a member it replaced closes a cycle:
      // it stays as itself. One replaced on another way is already
      // represented by its own substitutes.
      const bool cycle = contains(entry.replaced, name);
      if (!cycle && expanded.count(name) != 0) continue;
      list.push_back(Entry{name, entry.replaced, cycle});
      ++listed[name];
    }
  }
  if (expanded.empty()) return;
  // Replaced members leave the object; the members that came in join it at
  // the end, in list order.
  ObjectFiles& files = *run.host.files;
  for (const std::string& member : original)
    if (expanded.count(member) != 0) files.delete_slot(run.output_path, object, member);
  for (const Entry& entry : list) files.add_member(run.output_path, object, entry.name);
}

void prune_members(LoadRun& run, std::string_view object) {
  ObjectFiles& files = *run.host.files;
  std::string model;
  double number = 0;
  for (const std::string& member : member_names(run, object)) {
    files.read_slot(run.output_path, member, "ITEM MODEL", model, number);
    if (model.empty()) files.delete_slot(run.output_path, object, member);
  }
}

void finish_parent_objects(LoadRun& run, std::string_view registry_object) {
  for (const std::string& parent : member_names(run, registry_object)) {
    substitute_members(run, parent);
    prune_members(run, parent);
  }
  substitute_members(run, kOtherObject);
  prune_members(run, kOtherObject);
}

}  // namespace kivra

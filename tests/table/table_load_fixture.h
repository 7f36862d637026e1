// Whole loads of one "table" search: the search "search" over a report of
// tables, with the table search objects and flowsheet lists of each test.
#ifndef KIVRA_TESTS_TABLE_TABLE_LOAD_FIXTURE_H_
#define KIVRA_TESTS_TABLE_TABLE_LOAD_FIXTURE_H_

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "support/load_fixture.h"

namespace kivra::testing {

// A pattern of the given elements, one per line.
inline std::string pat(std::initializer_list<std::string_view> elements) {
  std::string p;
  for (std::string_view e : elements) {
    if (!p.empty()) p += '\n';
    p += e;
  }
  return p;
}

// A list object (members with empty texts) of the given names.
inline Slots members_of(std::initializer_list<std::string_view> names) {
  Slots s;
  for (std::string_view n : names) s.emplace_back(std::string(n), "");
  return s;
}

class TableLoadTest : public LoadFixture {
 protected:
  // The search: blocks opened by "REPORT", tables from a line "NAME ..." to
  // a line "END", labels two blanks apart, left justified; items named
  // after #NAME unless the test says otherwise; variables in memory.
  static Slots table_search(const Slots& extra) {
    Slots s = {{"search flag", "table"},
               {"start pattern1", pat({"\"REPORT\""})},
               {"table start", pat({"MS", "\"NAME\""})},
               {"table stop", pat({"MS", "\"END\""})},
               {"column delimiter", "\"  \""},
               {"table flag", "left justified"},
               {"object name", "_NAME"},
               {"parent", "skip"},
               {"slots object", "slots"},
               {"ITEM MODEL", "M"},
               {"variable object", "_object_in_memory_"}};
    set_slots(s, extra);
    return s;
  }

  // Loads `report` with the searches `searches` (named in list order) and
  // the further objects `more` (and the slots `global` of "_global_spec_");
  // the slots object "slots" maps #T and #P.
  void load_tables(const std::string& report, const std::vector<Slots>& searches,
                   const Objects& more, const Slots& global = {}) {
    Objects objects = {{"slots", {{"t", "#T"}, {"p", "#P"}}}};
    Slots list;
    for (size_t i = 0; i < searches.size(); ++i) {
      const std::string name = "search" + std::to_string(i + 1);
      list.emplace_back(std::to_string(i + 1), name);
      objects[name] = table_search(searches[i]);
    }
    objects["_s_all_"] = list;
    for (auto& [name, slots] : more) objects[name] = slots;
    write_report(report);
    write_spec(objects, global);
    ASSERT_EQ(load(), kRunNormalEnd) << log();
  }

  // "t p" of an item; "-" when the load wrote no such object.
  std::string values_of(const std::string& item) {
    if (!has_object(item)) return "-";
    return slot(item, "t") + " " + slot(item, "p");
  }

  // The number of status lines ending in `tail`.
  int lines_ending(std::string_view tail) {
    int n = 0;
    for (const std::string& line : t_.status.lines)
      if (line.ends_with(tail)) ++n;
    return n;
  }

  // The objects the load wrote besides the fixed ones.
  std::vector<std::string> items() {
    std::vector<std::string> out;
    for (const std::string& name : objects()) {
      if (name.empty() || name[0] == '_' || name == "TEV Information") continue;
      out.push_back(name);
    }
    return out;
  }
};

}  // namespace kivra::testing

#endif  // KIVRA_TESTS_TABLE_TABLE_LOAD_FIXTURE_H_

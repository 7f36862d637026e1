// Loads that take their searches from the preview search list.
#include <gtest/gtest.h>

#include <string>

#include "run/entry.h"
#include "run/run_load.h"
#include "support/load_fixture.h"

namespace kivra {
namespace {

using testing::LoadFixture;
using testing::Objects;
using testing::Slots;

// Two searches sharing the variable object "vars" of the specification: the
// first captures the case name, the second names its items after it.
Objects two_searches() {
  Slots common = {{"parent", "skip"}, {"variable object", "vars"}};
  Slots case_search = {{"search flag", "first"},
                       {"start pattern1", "\"CASE\"\nMS\n#CASE[ETN]\nMS"},
                       {"object name", "\"case\""},
                       {"slots object", "case_slots"},
                       {"ITEM MODEL", "CASE"}};
  Slots block_search = {{"search flag", "all"},
                        {"start pattern1", "\"BLOCK\"\nMS\n#NAME[ETN]\nMS"},
                        {"object name", "_CASE\n\"-\"\n_NAME"},
                        {"search object", "val"},
                        {"slots object", "slots"},
                        {"ITEM MODEL", "BLOCK"}};
  case_search.insert(case_search.end(), common.begin(), common.end());
  block_search.insert(block_search.end(), common.begin(), common.end());
  return {{"_s_all_", {{"1", "case_search"}, {"2", "block_search"}}},
          {"case_search", case_search},
          {"block_search", block_search},
          {"val", {{"search pattern", "MS\n\"VAL\"\nMS\n#V[N]"}}},
          {"case_slots", {{"case", "#CASE"}}},
          {"slots", {{"v", "#V"}}}};
}

class PreviewLoadTest : public LoadFixture {
 protected:
  void write_selection(const Slots& preview_list) {
    ObjectFiles& f = *t_.files;
    std::filesystem::remove("sel.kvo");
    ASSERT_EQ(f.create("sel"), 0);
    f.create_object("sel", "_s_all_preview_");
    for (auto& [slot, value] : preview_list)
      f.write_slot("sel", "_s_all_preview_", slot, 'c', value, 0);
    ASSERT_EQ(f.close_keep("sel"), 0);
  }
  int preview_load() {
    t_.run.args = LoadArgs{"", "", "", "-p", "sel"};
    return run_load(t_.run, "spec");
  }
};

TEST_F(PreviewLoadTest, RunsTheSearchesOfThePreviewListOnly) {
  write_report("CASE C1\nBLOCK B1\nVAL 1\n");
  write_spec(two_searches());
  write_selection({{"1", "block_search"}});
  ASSERT_EQ(preview_load(), kRunNormalEnd);
  EXPECT_EQ(t_.run.search_list_object, "_s_all_preview_");
  EXPECT_FALSE(has_object("case"));
  EXPECT_EQ(slot("-B1", "v"), "1");
}

// Former bugs.

// Reading the preview list closed the specification without keeping it and
// opened it again, so what the run had written into it (here the variables
// of the first search) was gone when the second search looked.
TEST_F(PreviewLoadTest, SpecificationKeepsWhatTheRunWroteWhileThePreviewListIsRead) {
  write_report("CASE C1\nBLOCK B1\nVAL 1\n");
  write_spec(two_searches());
  ASSERT_EQ(load(), kRunNormalEnd);
  ASSERT_EQ(slot("C1-B1", "v"), "1");  // the same searches without preview

  write_spec(two_searches());
  write_selection({{"1", "case_search"}, {"2", "block_search"}});
  ASSERT_EQ(preview_load(), kRunNormalEnd);
  EXPECT_EQ(slot("C1-B1", "v"), "1");
  EXPECT_FALSE(has_object("-B1"));
}

}  // namespace
}  // namespace kivra

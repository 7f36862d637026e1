// Former bugs of the header scans and instance searches.
#include <gtest/gtest.h>

#include <string>

#include "run/search_loop.h"
#include "support/load_fixture.h"

namespace kivra {
namespace {
using testing::LoadFixture;
using testing::Objects;
using testing::Slots;

class HeaderScanBugs : public LoadFixture {
 protected:
  Objects spec(Slots extra, const char* search_pattern = "\"VAL\"\nMS\n#V[N]") {
    Slots s = {{"search flag", "all"},
               {"start pattern1", "\"BLOCK\"\nMS\n#NAME[ETN]\nMS"},
               {"object name", "_NAME"},
               {"parent", "skip"},
               {"search object", "val"},
               {"slots object", "slots"},
               {"ITEM MODEL", "M"},
               {"variable object", "_object_in_memory_"}};
    s.insert(s.end(), extra.begin(), extra.end());
    return {{"_s_all_", {{"s", "search"}}},
            {"search", s},
            {"val", {{"search pattern", search_pattern}}},
            {"slots", {{"v", "#V"}, {"hh", "#HH"}, {"h", "#H"}}}};
  }
};

// "header pattern2" without "start pattern2" is skipped: scanned up to
// start2_pos (0 here) it would leave the report before the block, and an
// "all" search would find the same block at every pass (the Stop on poll 200
// would end it).
TEST_F(HeaderScanBugs, HeaderPattern2WithoutStartPattern2Ends) {
  write_report("TITLE\nVAL 7\nBLOCK B1\nVAL 1\nHH 5\n");
  write_spec(spec({{"header pattern2", "\"HH\"\nMS\n#HH[N]"}}));
  t_.status.stop_on_poll = 200;
  EXPECT_EQ(load(), kRunNormalEnd);
  EXPECT_EQ(slot("B1", "v"), "1");
}

TEST_F(HeaderScanBugs, HeaderPattern2WithoutStartPattern2ReadsTheBlock) {
  write_report("TITLE\nVAL 7\nBLOCK B1\nVAL 1\nHH 5\n");
  write_spec(spec({{"search flag", "first"}, {"header pattern2", "\"HH\"\nMS\n#HH[N]"}}));
  EXPECT_EQ(load(), kRunNormalEnd);
  EXPECT_EQ(slot("B1", "v"), "1");
}

// With a "header pattern", the first item of every instance is still looked
// for from the instance, not from the block's start line.
TEST_F(HeaderScanBugs, HeaderPatternLeavesEveryInstanceItsOwnData) {
  write_report("H 3\nBLOCK U1\nCASE C1\nVAL 1\nCASE C2\nVAL 2\nCASE C3\nVAL 3\nEND\n");
  write_spec(spec({{"header pattern", "\"H\"\nMS\n#H[N]"},
                   {"special type", "instance"},
                   {"object name", "_CASE"},
                   {"start first instance", "\"CASE\"\nMS\n#CASE[ETN]\nMS"},
                   {"start next instance", "\"CASE\"\nMS\n#CASE[ETN]\nMS"},
                   {"stop all instances", "\"END\""}}));
  EXPECT_EQ(load(), kRunNormalEnd);
  EXPECT_EQ(slot("C1", "v"), "1");
  EXPECT_EQ(slot("C2", "v"), "2");
  EXPECT_EQ(slot("C3", "v"), "3");
}

TEST_F(HeaderScanBugs, StopInstanceActsFromTheSecondInstanceOn) {
  write_report("TOP\nBLOCK U1\nCASE C1\nSTOPI\nVAL 1\nCASE C2\nSTOPI\nVAL 2\nCASE C3\nVAL 3\nEND\n");
  write_spec(spec({{"special type", "instance"},
                   {"object name", "_CASE"},
                   {"start first instance", "\"CASE\"\nMS\n#CASE[ETN]\nMS"},
                   {"start next instance", "\"CASE\"\nMS\n#CASE[ETN]\nMS"},
                   {"stop instance", "\"STOPI\""},
                   {"stop all instances", "\"END\""}}));
  EXPECT_EQ(load(), kRunNormalEnd);
  EXPECT_EQ(slot("C1", "v"), "1");
  EXPECT_EQ(slot("C2", "v"), "");
  EXPECT_EQ(slot("C3", "v"), "3");
}

// The carried header scan keeps its values out of the specification file:
// it once used scratch objects there and deleted a user's object of the name.
TEST_F(HeaderScanBugs, HeaderCacheLeavesTheSpecificationObjectsAlone) {
  write_report("H 3\nH 4\nBLOCK B1\nVAL 1\n");
  Objects o = spec({{"header pattern", "\"H\"\nMS\n#H[N]"},
                    {"variable object", "vars"},
                    {"slots object", "_header_scan_1_"}});
  o["_header_scan_1_"] = {{"v", "#V"}, {"h", "#H"}};
  write_spec(o);
  EXPECT_EQ(load(), kRunNormalEnd);
  EXPECT_EQ(slot("B1", "v"), "1");
  EXPECT_EQ(slot("B1", "h"), "4");
}

}  // namespace
}  // namespace kivra

// The fault-injecting object files fail exactly the call asked for.
#include "testing/faulty_object_files.h"

#include <gtest/gtest.h>

#include "support/fakes.h"

namespace kivra {
namespace {

// Calls are counted from 1 and separately by kind: the first create fails although the write fault
// is set to 2, and the creates do not move the write count.
TEST(FaultyObjectFiles, FailsOnlyTheNthCallOfItsKind) {
  testing::TempDir dir;
  auto inner = make_sqlite_object_files(ObjectFileOptions{.sync = false});
  FaultyObjectFiles files(*inner);
  std::string p = dir.file("f");
  files.fail_create_at = 1;
  files.fail_write_slot_at = 2;
  EXPECT_NE(files.create(p), 0);
  EXPECT_EQ(files.last_error(), "injected fault: create 1");
  // The failed create leaves nothing behind that would block a second one for the same path.
  ASSERT_EQ(files.create(p), 0);
  EXPECT_EQ(files.write_slot(p, "o", "a", 'c', "1", 0), 0);
  EXPECT_NE(files.write_slot(p, "o", "b", 'c', "2", 0), 0);
  EXPECT_EQ(files.write_slot(p, "o", "c", 'c', "3", 0), 0);
  EXPECT_FALSE(files.slot_exists(p, "o", "b"));
  EXPECT_EQ(files.close_keep(p), 0);
}

TEST(FaultyObjectFiles, FailedCloseKeepDiscards) {
  testing::TempDir dir;
  auto inner = make_sqlite_object_files(ObjectFileOptions{.sync = false});
  FaultyObjectFiles files(*inner);
  // A failing close_keep still closes the file but drops its content, so a newly created file does
  // not exist afterwards.
  files.fail_close_keep_at = 1;
  std::string p = dir.file("f");
  ASSERT_EQ(files.create(p), 0);
  EXPECT_NE(files.close_keep(p), 0);
  EXPECT_FALSE(files.is_open(p));
  EXPECT_NE(files.open(p), 0);  // nothing was kept
}

}  // namespace
}  // namespace kivra

// Memory running out on the threads that share a load's work: the work of a
// thread that cannot allocate is done without it, and a failure to allocate
// on the thread that started the others is thrown to its caller once they
// are joined. Neither ends the process. (This binary replaces the global
// operator new to make chosen allocations fail, so these tests have one of
// their own.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "host/object_file.h"
#include "pattern/line_index.h"
#include "support/fakes.h"

namespace {

enum class Failing { kNone, kOtherThreads, kThisThread };
std::atomic<Failing> failing{Failing::kNone};
std::thread::id failing_around;  // the thread the choice is made from
// Only large allocations fail: the buffers and lists of the work shared.
constexpr size_t kLarge = size_t{64} << 10;

bool fails(size_t n) {
  const Failing f = failing.load(std::memory_order_relaxed);
  if (f == Failing::kNone || n < kLarge) return false;
  return (std::this_thread::get_id() == failing_around) == (f == Failing::kThisThread);
}

// Large allocations fail where `where` says while it lives.
struct FailingScope {
  explicit FailingScope(Failing where) {
    failing_around = std::this_thread::get_id();
    failing.store(where);
  }
  ~FailingScope() { failing.store(Failing::kNone); }
};

}  // namespace

// GCC takes the frees below for frees of what operator new returned.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(size_t n) {
  if (fails(n)) throw std::bad_alloc();
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace kivra {
namespace {

using testing::TempDir;

// A report large enough to be indexed in parts.
TEST(LineIndexOutOfMemory, PartsThatCannotAllocateLeaveNoIndexAndEndNothing) {
  TempDir dir;
  std::string text;
  while (text.size() < (size_t{9} << 20)) text += "STREAM S1\n  TEMPERATURE 20.5\n";
  const std::string path = dir.write("r.txt", text);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    FailingScope scope(Failing::kOtherThreads);
    LineIndex index;
    EXPECT_FALSE(index.build(fd, 4));
  }
  {
    FailingScope scope(Failing::kThisThread);
    LineIndex index;
    EXPECT_THROW(index.build(fd, 4), std::bad_alloc);
  }
  LineIndex index;
  EXPECT_TRUE(index.build(fd, 4));
  ::close(fd);
}

// A stored file large enough for its object list to be read in parts.
TEST(ObjectListOutOfMemory, ReaderThatCannotAllocateLeavesItsPartToTheOpen) {
  TempDir dir;
  const std::string name = dir.file("big");
  std::unique_ptr<ObjectFiles> files = make_sqlite_object_files(ObjectFileOptions{.sync = false});
  ASSERT_EQ(files->create(name), 0) << files->last_error();
  ASSERT_EQ(files->close_keep(name), 0) << files->last_error();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(object_file_disk_path(name).c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                         "70000) INSERT INTO objects SELECT i, 'item ' || i, '{}' FROM n",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  std::vector<std::string> names;
  {
    FailingScope scope(Failing::kOtherThreads);
    ASSERT_EQ(files->open_read(name), 0) << files->last_error();
  }
  ASSERT_EQ(files->object_names(name, names), 0);
  ASSERT_EQ(names.size(), 70000u);
  EXPECT_EQ(names.front(), "item 1");
  EXPECT_EQ(names[40000], "item 40001");
  EXPECT_EQ(names.back(), "item 70000");
  files->close_discard(name);
}

}  // namespace
}  // namespace kivra

// A process killed at any moment of a run leaves each object file either as
// it was before the run or holding all the run's writes, and always openable,
// also while a created file is being written early.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "host/interchange.h"
#include "host/object_file.h"
#include "support/fakes.h"

namespace kivra {
namespace {

using testing::read_file;
using testing::TempDir;

// The run: updates and additions in an existing file, a deletion, and a new file.
int run_writes(ObjectFiles& files, const std::string& existing, const std::string& created) {
  if (files.open(existing) != 0 || files.create(created) != 0) return 1;
  for (int i = 0; i < 3000; ++i) {
    std::string object = "o" + std::to_string(i % 50), slot = "s" + std::to_string(i);
    std::string text(static_cast<size_t>(i % 300), static_cast<char>('a' + i % 26));
    files.write_slot(existing, object, slot, 'f', text, i);
    files.write_slot(created, object, slot, 'c', text, 0);
  }
  files.delete_object(existing, "o7");
  return files.close_keep(created) != 0 || files.close_keep(existing) != 0;
}

std::string exported(ObjectFiles& files, const std::string& path) {
  std::string json, error;
  EXPECT_EQ(export_object_file(files, path, json, error), 0) << error;
  return json;
}

TEST(ObjectFileKill, KilledRunLeavesEveryFileBeforeOrAfterAndOpenable) {
  TempDir dir;
  auto files = make_sqlite_object_files();
  std::string existing = dir.file("existing"), created = dir.file("created");
  ASSERT_EQ(files->create(existing), 0);
  for (int i = 0; i < 50; ++i) {
    files->write_slot(existing, "o" + std::to_string(i), "first", 'c', std::string(500, 'z'), 0);
  }
  ASSERT_EQ(files->close_keep(existing), 0);
  const std::string original = read_file(object_file_disk_path(existing));
  const std::string before = exported(*files, existing);

  // What a run that is not killed leaves, computed on copies.
  std::string existing_copy = dir.file("existing-copy"), created_copy = dir.file("created-copy");
  ASSERT_EQ(files->copy_file(existing, existing_copy), 0);
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(run_writes(*files, existing_copy, created_copy), 0) << files->last_error();
  auto run_time = std::chrono::steady_clock::now() - start;
  const std::string after = exported(*files, existing_copy);
  const std::string created_after = exported(*files, created_copy);
  ASSERT_NE(before, after);

  std::mt19937 rng(2024);
  auto span = std::chrono::duration_cast<std::chrono::microseconds>(run_time).count() * 3 / 2 + 1;
  int kept = 0;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    dir.write("existing.kvo", original);
    std::filesystem::remove(object_file_disk_path(created));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Every other round writes the created file early, from its tenth object on.
      auto child_files = make_sqlite_object_files(
          ObjectFileOptions{.early_writing_from = round % 2 ? size_t{10} : size_t{4096}});
      _exit(run_writes(*child_files, existing, created));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % static_cast<unsigned>(span)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);

    std::string now = exported(*files, existing);
    EXPECT_TRUE(now == before || now == after);
    if (now == before) {
      EXPECT_EQ(read_file(object_file_disk_path(existing)), original);
    } else {
      ++kept;
    }
    if (std::filesystem::exists(object_file_disk_path(created))) {
      EXPECT_EQ(exported(*files, created), created_after);
    }
  }
  RecordProperty("rounds_kept", kept);
}

}  // namespace
}  // namespace kivra

/*
 * Compares paths by the file they reach, and replaces a file by writing a temporary one beside it
 * and renaming that into place. The temporary name carries the process id, and the clean-up reads
 * the id back out of the name to decide whether the writer is gone, so both sides must agree on
 * the "PREFIX" + "PID-" form. Nothing is kept between calls.
 */
#include "host/disk_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

namespace kivra {
namespace {

namespace fs = std::filesystem;

// Falls back step by step: the canonical path, else the absolute path tidied as text, else the
// path as given.
std::string resolved(std::string_view path) {
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(path), ec);
  if (ec) return std::string(path);
  fs::path canonical = fs::weakly_canonical(p, ec);
  return (ec ? p.lexically_normal() : canonical).string();
}

// The process id in a name "PREFIX" + "PID-...", or 0.
pid_t pid_after(std::string_view name, std::string_view prefix) {
  if (name.substr(0, prefix.size()) != prefix) return 0;
  long long pid = 0;
  size_t i = prefix.size();
  // The bound on pid ends the loop before a long run of digits can overflow; the check below then
  // refuses the value. With prefix "a.kvo.tmp-", the name "a.kvo.tmp-12-ff" gives 12, while
  // "a.kvo.tmp-12" gives 0 because no '-' follows the digits.
  for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && pid < (1LL << 31); ++i) {
    pid = pid * 10 + (name[i] - '0');
  }
  if (i == prefix.size() || i >= name.size() || name[i] != '-' || pid >= (1LL << 31)) return 0;
  return static_cast<pid_t>(pid);
}

// Signal 0 only tests for the process. A failure with EPERM means that it exists under another
// user, so ESRCH alone counts as gone.
bool process_is_gone(pid_t pid) {
  return pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// One write may take only part of the text, so the rest is offered again until nothing is left.
bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

bool same_file(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return false;
  struct stat sa {
  }, sb{};
  const bool a_exists = ::stat(std::string(a).c_str(), &sa) == 0;
  const bool b_exists = ::stat(std::string(b).c_str(), &sb) == 0;
  if (a_exists && b_exists) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (a_exists != b_exists) return false;
  return resolved(a) == resolved(b);
}

std::string why_not_a_regular_file(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  return "";
}

std::string temporary_name(const std::string& path) {
  std::random_device rd;
  for (;;) {
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".tmp-%d-%08x%08x", static_cast<int>(::getpid()), rd(),
                  rd());
    std::string tmp = path + suffix;
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link also counts as a name in use.
    if (!fs::exists(fs::symlink_status(tmp, ec))) return tmp;
  }
}

bool replace_file_with_text(const std::string& path, std::string_view text, std::string& error) {
  // A symbolic link is followed: the file it names is the one replaced.
  std::string target = path;
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(path, ec))) {
    fs::path real = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (!ec) target = real.string();
  }
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    error =
        path + ": cannot be written: " + (S_ISDIR(st.st_mode) ? "a folder" : "not a regular file");
    return false;
  }
  std::string tmp = temporary_name(target);
  // O_EXCL makes the open fail if another process took the name after temporary_name looked.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = path + ": cannot be written: " + std::strerror(errno);
    return false;
  }
  // The data is flushed before the rename, so that a crash cannot leave the final name on a file
  // with missing content.
  bool ok = write_all(fd, text) && ::fsync(fd) == 0;
  if (ok && exists) ok = ::fchmod(fd, st.st_mode & 07777) == 0;
  // The later close and unlink may change errno, so the first failure's reason is kept here.
  int saved = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    error = path + ": cannot be written: " + std::strerror(saved);
  }
  return ok;
}

void remove_stale_temporaries(const std::string& path) {
  fs::path p(path);
  fs::path dir = p.parent_path();
  if (dir.empty()) dir = ".";
  const std::string base = p.filename().string();
  std::string stem = base;
  constexpr std::string_view kExt = ".kvo";
  // For "a.kvo" the stem is "a"; a file named just ".kvo" keeps its whole name.
  if (stem.size() > kExt.size() &&
      stem.compare(stem.size() - kExt.size(), kExt.size(), kExt) == 0) {
    stem.resize(stem.size() - kExt.size());
  }
  const std::string tmp_prefix = base + ".tmp-";
  const std::string import_prefix = stem + ".import-";
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    pid_t pid = pid_after(name, tmp_prefix);
    if (pid == 0) pid = pid_after(name, import_prefix);
    if (pid != 0 && process_is_gone(pid)) {
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  }
}

}  // namespace kivra

#include "cli/file_problems.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "cli/commands.h"
#include "host/object_file.h"
#include "host/sqlite_store.h"

namespace kivra {
namespace {

namespace fs = std::filesystem;

// The first bytes of a file; empty when it cannot be read.
std::string file_head(const std::string& path, size_t size) {
  std::string head(size, '\0');
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return "";
  head.resize(std::fread(head.data(), 1, size, f));
  std::fclose(f);
  return head;
}

// A JSON document starts, after blanks and a byte-order mark, with { or [.
bool looks_like_json(const std::string& path) {
  std::string head = file_head(path, 512);
  size_t i = head.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  while (i < head.size() && std::strchr(" \t\r\n", head[i]) != nullptr) ++i;
  return i < head.size() && (head[i] == '{' || head[i] == '[');
}

bool looks_like_object_file(const std::string& path) {
  return file_head(path, 16) == std::string_view("SQLite format 3\0", 16);
}

// "X does not exist" and the like for a path that is no readable regular
// file; empty for one that is.
std::string path_problem(const std::string& path) {
  std::error_code ec;
  fs::file_status st = fs::status(path, ec);
  if (st.type() == fs::file_type::not_found) return path + " does not exist";
  if (ec) return path + ": " + ec.message();
  if (st.type() == fs::file_type::directory) return path + " is a folder";
  if (st.type() != fs::file_type::regular) return path + " is not a regular file";
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return path + " cannot be opened: " + std::strerror(errno);
  std::fclose(f);
  return "";
}

// The object-file layer says "PATH: not a kivra object file (WHY)".
std::string reworded(const std::string& disk, const std::string& error) {
  std::string prefix = disk + ": not a kivra object file";
  if (error.rfind(prefix, 0) == 0)
    return disk + " is not a kivra object file" + error.substr(prefix.size());
  return error;
}

}  // namespace

std::string object_file_problem(std::string_view arg) {
  std::string typed(arg);
  std::string disk = object_file_disk_path(object_path_argument(arg));
  std::error_code ec;
  // "x.json" names the file x.json.kvo; when only x.json exists, say what it is.
  if (typed != disk && !fs::exists(disk, ec) && fs::exists(typed, ec)) {
    if (std::string problem = path_problem(typed); !problem.empty()) return problem;
    if (looks_like_json(typed))
      return typed + " is not an object file; convert it with kivra import";
    return typed + " is not an object file (the name of an object file ends in .kvo)";
  }
  if (std::string problem = path_problem(disk); !problem.empty()) return problem;
  std::string error;
  if (objfile::check_object_file(disk, error)) return "";
  if (looks_like_json(disk)) return disk + " is not an object file; convert it with kivra import";
  return reworded(disk, error);
}

std::string text_file_problem(const std::string& path) { return path_problem(path); }

std::string json_file_problem(const std::string& path) {
  if (std::string problem = path_problem(path); !problem.empty()) return problem;
  if (looks_like_object_file(path)) {
    return path + " is an object file, not a JSON document; kivra export writes its document";
  }
  return "";
}

}  // namespace kivra

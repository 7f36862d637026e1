/*
 * Asks the open files first, then the disk, where a dangling link or a status that cannot be read
 * counts as existing.
 */
#include "host/object_file_exists.h"

#include <filesystem>
#include <system_error>

namespace kivra {

bool object_file_exists(const ObjectFiles& files, std::string_view path) {
  if (files.is_open(path)) return true;
  std::error_code ec;
  return std::filesystem::symlink_status(object_file_disk_path(path), ec).type() !=
         std::filesystem::file_type::not_found;
}

}  // namespace kivra

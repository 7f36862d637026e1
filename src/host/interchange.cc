/*
 * Turns an object file into JSON text and back, through the calls of ObjectFiles. Export walks
 * objects and then their slots, appending to one string. Import parses the whole text, fills a
 * scratch object file, closes it with keep and copies it over the destination, in that order, so
 * that a failure on the way leaves the old file untouched.
 */
#include "host/interchange.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "host/object_file_json.h"

namespace kivra {
namespace {

// The file must be open already. On failure `out` may hold part of a document, which the caller
// clears.
int write_document(ObjectFiles& files, std::string_view path, std::string& out,
                   std::string& error) {
  std::vector<std::string> objects;
  if (files.object_names(path, objects) != 0) {
    error = files.last_error();
    return 1;
  }
  std::string text;
  double number = 0;
  out.clear();
  out.push_back('{');
  for (size_t i = 0; i < objects.size(); ++i) {
    if (i) out.push_back(',');
    out.append("\n  ");
    append_json_string(out, objects[i]);
    out.append(": {");
    std::optional<std::vector<std::string>> slots = files.load_members(path, objects[i]);
    if (!slots) {
      error = files.last_error();
      return 1;
    }
    for (size_t j = 0; j < slots->size(); ++j) {
      if (files.read_slot(path, objects[i], (*slots)[j], text, number) != kSlotRead) {
        error = files.last_error();
        return 1;
      }
      if (j) out.push_back(',');
      out.append("\n    ");
      append_json_string(out, (*slots)[j]);
      out.append(": ");
      append_json_slot_value(out, text, number, 4);
    }
    if (!slots->empty()) out.append("\n  ");
    out.push_back('}');
  }
  // Without objects the text is "{}" and a newline; otherwise the closing brace gets a line of its
  // own.
  if (!objects.empty()) out.push_back('\n');
  out.append("}\n");
  return 0;
}

// An object-file path next to `path` that names no file yet. The process id
// in its name lets a later import remove it when this process was killed.
std::string scratch_path(std::string_view path) {
  std::random_device rd;
  for (;;) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".import-%d-%08x%08x", static_cast<int>(::getpid()), rd(),
                  rd());
    std::string scratch = std::string(path) + suffix;
    std::error_code ec;
    // The test is on the disk path, extension included, since that is the name the scratch file
    // will take.
    if (!std::filesystem::exists(object_file_disk_path(scratch), ec)) return scratch;
  }
}

// Each object is created before its slots are written, so one without slots is kept too. Stops at
// the first failure and leaves the reason in last_error().
int fill(ObjectFiles& files, const std::vector<JsonObject>& objects, const std::string& path) {
  for (const JsonObject& object : objects) {
    if (files.create_object(path, object.name) != 0) return 1;
    for (const JsonSlot& slot : object.slots) {
      if (files.write_slot(path, object.name, slot.name, 'f', slot.text, slot.number) != 0) {
        return 1;
      }
    }
  }
  return 0;
}

}  // namespace

int export_object_file(ObjectFiles& files, std::string_view path, std::string& json_out,
                       std::string& error) {
  json_out.clear();
  bool was_open = files.is_open(path);
  if (!was_open && files.open_read(path) != 0) {
    error = files.last_error();
    return 1;
  }
  int result = write_document(files, path, json_out, error);
  // Only a file opened here is closed, and discarding suits it because it was opened for reading.
  if (!was_open) files.close_discard(path);
  if (result != 0) json_out.clear();
  return result;
}

int import_object_file(ObjectFiles& files, std::string_view json_text, std::string_view path,
                       std::string& error) {
  std::vector<JsonObject> objects;
  if (!parse_object_document(json_text, objects, error)) return 1;
  if (files.is_open(path)) {
    error = object_file_disk_path(path) + ": the object file is open";
    return 1;
  }
  // The document goes into a file of its own first; the copy over `path`
  // replaces the old file in one step.
  std::string scratch = scratch_path(path);
  if (files.create(scratch) != 0) {
    error = object_file_disk_path(path) + ": cannot be written (" + files.last_error() + ")";
    return 1;
  }
  int result = fill(files, objects, scratch);
  // The error is copied before the discard, as last_error() holds just the latest message. On
  // success the scratch file must be closed with keep first: copy_file works from the disk, not
  // from the working copy.
  if (result != 0) {
    error = files.last_error();
    files.close_discard(scratch);
  } else if (files.close_keep(scratch) != 0 || files.copy_file(scratch, path) != 0) {
    error = files.last_error();
    result = 1;
  }
  // Runs on success and failure alike; a scratch file that is absent or cannot be removed does not
  // change the result.
  std::error_code ec;
  std::filesystem::remove(object_file_disk_path(scratch), ec);
  return result;
}

}  // namespace kivra

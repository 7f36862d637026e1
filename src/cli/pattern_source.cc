/*
 * Finds the text of a pattern from a command-line argument. An existing file or standard input is
 * read whole and its line ends are normalised; otherwise the argument may be split into a slot
 * reference, whose text is read through the object-file layer. Problems come back as text, and an
 * empty string means success.
 */
#include "cli/pattern_source.h"

#include <cstdio>
#include <filesystem>

#include "cli/commands.h"
#include "cli/file_problems.h"
#include "host/object_file.h"

namespace kivra {
namespace {

// False when the file cannot be opened or read.
bool read_whole_file(const std::string& path, std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  text.clear();
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  // fread returns 0 both at the end and on an error, so the error flag tells them apart; it must
  // be read before fclose.
  bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

std::string without_cr_before_lf(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only the CR directly before an LF goes: CR CR LF becomes CR LF, and a CR at the very end
    // stays.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

std::string read_slot_pattern(const SlotReference& ref, std::string& pattern) {
  // Checked before opening, so that the user gets a worded reason such as a missing file or a
  // folder.
  if (std::string problem = object_file_problem(ref.spec); !problem.empty()) return problem;
  std::string spec = object_path_argument(ref.spec);
  std::string disk = object_file_disk_path(spec);
  std::unique_ptr<ObjectFiles> files = make_sqlite_object_files();
  if (files->open_read(spec) != 0) return files->last_error();
  std::string problem;
  double number = 0;
  if (!files->object_exists(spec, ref.object)) {
    problem = disk + " has no object " + quoted(ref.object);
  } else if (!files->slot_exists(spec, ref.object, ref.slot)) {
    problem =
        "the object " + quoted(ref.object) + " of " + disk + " has no slot " + quoted(ref.slot);
  } else if (files->read_slot(spec, ref.object, ref.slot, pattern, number) != kSlotRead) {
    problem = disk + ": the slot " + quoted(ref.slot) + " of " + quoted(ref.object) +
              " cannot be read: " + files->last_error();
  }
  // Once open_read has succeeded, every outcome passes here. The messages above take last_error()
  // before this call.
  files->close_discard(spec);
  return problem;
}

}  // namespace

std::optional<SlotReference> parse_slot_reference(std::string_view arg) {
  // In "m:ob:x:s" the colons found are at 1 and 6, which gives "m", "ob:x" and "s".
  size_t first = arg.find(':'), last = arg.rfind(':');
  if (first == std::string_view::npos || first == last) return std::nullopt;
  SlotReference ref{std::string(arg.substr(0, first)),
                    std::string(arg.substr(first + 1, last - first - 1)),
                    std::string(arg.substr(last + 1))};
  if (ref.spec.empty() || ref.object.empty() || ref.slot.empty()) return std::nullopt;
  return ref;
}

std::string read_pattern_argument(std::string_view arg, std::string& pattern) {
  std::string path(arg);
  std::error_code ec;
  // An existing file wins over a slot reference, even when its name holds two colons.
  if (path != "-" && !std::filesystem::exists(path, ec)) {
    if (std::optional<SlotReference> ref = parse_slot_reference(arg)) {
      return read_slot_pattern(*ref, pattern);
    }
  }
  if (path == "-")
    path = "/dev/stdin";
  else if (std::string problem = text_file_problem(path); !problem.empty())
    return problem;
  if (!read_whole_file(path, pattern)) return "cannot read the pattern file " + std::string(arg);
  pattern = without_cr_before_lf(pattern);
  return "";
}

}  // namespace kivra

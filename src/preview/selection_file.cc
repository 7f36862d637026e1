/*
 * Opens and closes the selection file for the preview steps and turns a failing status into a text
 * for the user.
 */
#include "preview/selection_file.h"

#include "host/object_file_exists.h"

namespace kivra {
namespace {

// The result is appended straight to a path: a last error "disk full" gives ": disk full", and no
// last error adds nothing.
std::string reason(const ObjectFiles& files) {
  return files.last_error().empty() ? std::string() : ": " + files.last_error();
}

}  // namespace

bool open_selection_file(ObjectFiles& files, std::string_view selection, bool create,
                         std::string& error) {
  // Existence is tested first, so a file that is there but cannot be opened is reported and never
  // reaches create().
  if (object_file_exists(files, selection)) {
    if (files.open(selection) == 0) return true;
    error = "cannot open the selection file " + std::string(selection) + reason(files);
    return false;
  }
  if (!create) {
    error = "the selection file " + std::string(selection) +
            " does not exist: no earlier preview to take the models from";
    return false;
  }
  if (files.create(selection) == 0) return true;
  error = "cannot create the selection file " + std::string(selection) + reason(files);
  return false;
}

bool keep_selection_file(ObjectFiles& files, std::string_view selection, std::string& error) {
  if (files.close_keep(selection) == 0) return true;
  error = "cannot write the selection file " + std::string(selection) + reason(files);
  return false;
}

}  // namespace kivra

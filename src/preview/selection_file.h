// Opening the selection object file for the preview's steps.
#ifndef KIVRA_PREVIEW_SELECTION_FILE_H_
#define KIVRA_PREVIEW_SELECTION_FILE_H_

#include <string>
#include <string_view>

#include "host/object_file.h"

namespace kivra {

// Opens the selection file for update; with `create`, a file that does not
// exist is created. False, with `error` naming the file and the reason, when
// it can be neither.
bool open_selection_file(ObjectFiles& files, std::string_view selection, bool create,
                         std::string& error);

// Closes the selection file keeping what was written; false, with `error`
// set, when that fails (nothing written reached the disk).
bool keep_selection_file(ObjectFiles& files, std::string_view selection, std::string& error);

}  // namespace kivra

#endif  // KIVRA_PREVIEW_SELECTION_FILE_H_

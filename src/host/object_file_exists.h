// Whether an object file exists, as the object-file library names its files.
#ifndef KIVRA_HOST_OBJECT_FILE_EXISTS_H_
#define KIVRA_HOST_OBJECT_FILE_EXISTS_H_

#include <string_view>

#include "host/object_file.h"

namespace kivra {

// True when `path` names an object file that is open in `files` or is on the
// disk (under its disk path, extension included). What is on the disk need
// not be a readable object file: opening it then fails.
bool object_file_exists(const ObjectFiles& files, std::string_view path);

}  // namespace kivra

#endif  // KIVRA_HOST_OBJECT_FILE_EXISTS_H_

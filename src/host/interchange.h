// Conversion between an object file and its JSON document (object_file_json.h
// describes the document).
#ifndef KIVRA_HOST_INTERCHANGE_H_
#define KIVRA_HOST_INTERCHANGE_H_

#include <string>
#include <string_view>

#include "host/object_file.h"

namespace kivra {

// Writes the document of the object file `path` into `json_out`: two-space
// indentation, objects and slots in file order, so that the same file always
// gives the same text. A file that is not open is opened for reading and
// closed again; one already open is read from its working copy and stays
// open. Returns 0, or non-zero with `error` set.
int export_object_file(ObjectFiles& files, std::string_view path, std::string& json_out,
                       std::string& error);

// Replaces the object file `path` whole with the content of the document.
// The document is read completely first: a malformed one, or one with a
// duplicate name, is refused with "line L, column C: ..." in `error`. The file
// is replaced in one step and only after everything is written, so that on
// any failure it is left as it was. An existing file that is not a kivra
// object file, or a file open in `files`, is refused. Returns 0 or non-zero.
int import_object_file(ObjectFiles& files, std::string_view json_text, std::string_view path,
                       std::string& error);

}  // namespace kivra

#endif  // KIVRA_HOST_INTERCHANGE_H_

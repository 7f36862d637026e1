// The JSON form of an object file: reading and writing the document of the
// import and export commands. Texts are 8-bit: byte b is the character U+00bb
// of the JSON text, so every byte string has a JSON form and back.
//
// The document is one JSON object; its keys are the object names in file
// order and each value is a JSON object whose keys are the slot names in slot
// order. A slot value is a string, an array of strings (the lines of the text,
// joined with newlines), or {"text": string or array, "number": number}. The
// number may also be the string "nan", "inf" or "-inf", which JSON numbers
// cannot express.
#ifndef KIVRA_HOST_OBJECT_FILE_JSON_H_
#define KIVRA_HOST_OBJECT_FILE_JSON_H_

#include <string>
#include <string_view>
#include <vector>

namespace kivra {

struct JsonSlot {
  std::string name;
  std::string text;
  double number = 0;
};

struct JsonObject {
  std::string name;
  std::vector<JsonSlot> slots;
};

// Reads a whole document into `objects`. On failure returns false and sets
// `error` to "line L, column C: what" (lines and columns count from 1,
// columns in characters); a duplicate object, slot or field name is a failure.
bool parse_object_document(std::string_view json, std::vector<JsonObject>& objects,
                           std::string& error);

// Appends `bytes` as a JSON string, quotes included.
void append_json_string(std::string& out, std::string_view bytes);

// Appends a slot value in its shortest form: a string, the array of the
// text's lines when it holds a newline, the object form when `number` is not 0.
// `indent` is the indentation of the line the value starts on.
void append_json_slot_value(std::string& out, std::string_view text, double number, int indent);

}  // namespace kivra

#endif  // KIVRA_HOST_OBJECT_FILE_JSON_H_

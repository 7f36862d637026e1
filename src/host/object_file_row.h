// The row of an object in a file of schema version 2: the object's slots in
// one column, a JSON object text whose keys are the slot names in slot order.
// A value is the slot's text as a string when its number is 0, otherwise
// {"text": TEXT, "number": N}; N is a JSON number, or the string "nan", "inf"
// or "-inf". Texts are 8-bit: byte b is the character U+00bb. The column is
// written in pure ASCII (quote, backslash and newline as \", \\ and \n, the
// other control bytes and the bytes 0x80 to 0xFF as \u00XX), so it is valid
// text and valid JSON for any SQLite client. A number is written in the
// shortest text that reads back as it exactly, as std::to_chars writes it.
#ifndef KIVRA_HOST_OBJECT_FILE_ROW_H_
#define KIVRA_HOST_OBJECT_FILE_ROW_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/object_file_memory.h"

namespace kivra::objfile {

// A slot seen in place, as a copy taken of an object's slots holds it.
struct SlotView {
  std::string_view name, text;
  double number = 0;
};

// The most bytes that the slots column of `slots` can take.
size_t max_slots_column_size(std::span<const Slot> slots);
size_t max_slots_column_size(std::span<const SlotView> slots);
// Writes the slots column of `slots` at `out`, which has room for
// max_slots_column_size(slots) bytes, and returns the end of what it wrote.
char* write_slots_column(char* out, std::span<const Slot> slots);
char* write_slots_column(char* out, std::span<const SlotView> slots);
// Appends the slots column of `slots` to `out`.
void append_slots_column(std::string& out, std::span<const Slot> slots);

// Whether `rest`, a slots column from just after its '{' or after a ',' that
// parts two slots, starts with the slot `name` holding `text` and `number`,
// followed by a ',' or by the column's final '}'. If so, the slot and that
// byte are taken off `rest`, which ends empty after the last slot. The bytes
// are compared with those the writer above writes, but that a number may
// also be spelled as the slot's text when that reads back as the number: a
// column that spells the slot otherwise (another client's blanks or escapes)
// is not matched, though it may hold the same value. `scratch` is room
// reused from call to call.
bool take_written_slot(std::string_view& rest, std::string_view name, std::string_view text,
                       double number, std::string& scratch);

// Reads a slots column into `object`, whose slots it replaces. Besides what
// the writer above produces it reads what another client may write: blanks
// between the tokens, the other JSON escapes, the characters U+0080 to U+00FF
// as UTF-8, the fields of a value in either order or missing (empty text,
// number 0). A text that is not such a column (a character beyond U+00FF, a
// slot named twice, ...) is refused with `error` saying what and at which byte;
// the object is then left without slots.
bool read_slots_column(std::string_view column, Object& object, std::string& error);

}  // namespace kivra::objfile

#endif  // KIVRA_HOST_OBJECT_FILE_ROW_H_

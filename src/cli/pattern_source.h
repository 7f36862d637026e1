// Where `kivra match` takes its pattern from: a pattern file, standard input,
// or a slot of a mapping specification.
#ifndef KIVRA_CLI_PATTERN_SOURCE_H_
#define KIVRA_CLI_PATTERN_SOURCE_H_

#include <optional>
#include <string>
#include <string_view>

namespace kivra {

// A pattern in a slot of a specification: "SPEC:OBJECT:SLOT", SPEC an object
// file path (with or without .kvo) up to the first colon, SLOT the text after
// the last colon, OBJECT what lies between (blanks and colons kept).
struct SlotReference {
  std::string spec, object, slot;
};

// The reference `arg` spells, or nullopt when it holds fewer than two colons
// or an empty part.
std::optional<SlotReference> parse_slot_reference(std::string_view arg);

// Reads the pattern `arg` names into `pattern`: "-" is standard input; an
// existing file is a pattern file; any other argument with two colons is a
// SlotReference. A carriage return before a line feed is dropped from a
// pattern file (or standard input), so that a file written with CRLF line
// ends gives the same elements; a slot's text is taken as the loader takes
// it. Returns empty, or the problem in words: the file and why it cannot be
// read, or the object or slot that does not exist.
std::string read_pattern_argument(std::string_view arg, std::string& pattern);

}  // namespace kivra

#endif  // KIVRA_CLI_PATTERN_SOURCE_H_

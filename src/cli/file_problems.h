// What is wrong with a file named on the command line, in words for people:
// the file and the reason, and what to do when there is an obvious remedy.
#ifndef KIVRA_CLI_FILE_PROBLEMS_H_
#define KIVRA_CLI_FILE_PROBLEMS_H_

#include <string>
#include <string_view>

namespace kivra {

// Why `arg` (an object-file argument as typed, with or without ".kvo") cannot
// be read as an object file: "X does not exist", "X is a folder", "X is not
// an object file; convert it with kivra import" for a file that holds a JSON
// document, or "X is not a kivra object file (...)" with the object-file
// layer's reason. Empty when it opens as an object file.
std::string object_file_problem(std::string_view arg);

// Why `path` cannot be read as a text file: "X does not exist", "X is a
// folder", "X is not a regular file"; empty when it can be opened.
std::string text_file_problem(const std::string& path);

// As text_file_problem, and "X is an object file, not a JSON document; ..."
// for an object file given where a JSON document is expected.
std::string json_file_problem(const std::string& path);

}  // namespace kivra

#endif  // KIVRA_CLI_FILE_PROBLEMS_H_

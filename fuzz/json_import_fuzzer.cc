// Imports arbitrary bytes as a JSON object document into a scratch object
// file: bad documents must be refused cleanly, good ones must export again to
// a document that imports to the same file.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/interchange.h"
#include "host/object_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    auto d =
        std::filesystem::temp_directory_path() / ("kivra-json-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d.string();
  }();
  auto files = kivra::make_sqlite_object_files(kivra::ObjectFileOptions{.sync = false});
  std::string path = dir + "/target", again = dir + "/again";
  std::string json(reinterpret_cast<const char*>(data), size), error, out, out_again;
  if (kivra::import_object_file(*files, json, path, error) == 0) {
    if (kivra::export_object_file(*files, path, out, error) != 0) std::abort();
    if (kivra::import_object_file(*files, out, again, error) != 0) std::abort();
    if (kivra::export_object_file(*files, again, out_again, error) != 0) std::abort();
    if (out != out_again) std::abort();
  } else if (error.rfind("line ", 0) != 0) {
    std::abort();  // every refusal of a document names its position
  }
  return 0;
}

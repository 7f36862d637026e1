// A loader component for the tests: it records every call with its
// arguments, one line each, and answers as the test configures it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/component_abi.h"

namespace {

// Grows over all calls, creation included, until test_component_reset clears it.
std::string record;
int16_t go_on_answer = 1;
int failing_method = 0;  // 0: none
constexpr int32_t kFailure = static_cast<int32_t>(0x80004005u);

// A COM text back as UTF-8.
std::string utf8(KivraComText text) {
  std::string out;
  // Counts 16-bit units, so a character outside the basic plane takes two.
  uint32_t n = kivra_com_text_length(text);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t c = text[i];
    // Joins a surrogate pair and steps over its second half. D83D DE42 gives 0x10000 + (0x3D <<
    // 10) + 0x242 = 0x1F642, written below as F0 9F 99 82. The bound on i keeps a high half at the
    // very end from reading past the text.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n)
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // For example 0xE9: 0xE9 >> 6 is 3, giving C3, and the low six bits 0x29 give A9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Records the line before deciding the answer, so a method that is made to fail still shows in the
// record.
int32_t called(int method, const std::string& line) {
  record += line + "\n";
  return method == failing_method ? kFailure : 0;
}

int32_t query_interface(KivraLoader*, const KivraGuid*, void** out) {
  *out = nullptr;
  return static_cast<int32_t>(0x80004002u);
}
// The loader is a static object, so the counts are fixed answers and nothing is ever freed.
uint32_t add_ref(KivraLoader*) { return 2; }
uint32_t release(KivraLoader*) {
  record += "release\n";
  // Appends the whole record since the last reset, for a test that can't call into this library
  // and names a file in the environment instead. It happens on release, once the loader's calls
  // are over.
  if (const char* log = std::getenv("TEST_COMPONENT_LOG")) {
    if (std::FILE* f = std::fopen(log, "a")) {
      std::fputs(record.c_str(), f);
      std::fclose(f);
    }
  }
  return 0;
}
int32_t type_info_count(KivraLoader*, uint32_t* count) {
  *count = 0;
  return 0;
}
// This and the next two fill their places in the method table and answer with failure.
int32_t type_info(KivraLoader*, uint32_t, uint32_t, void**) { return kFailure; }
int32_t ids_of_names(KivraLoader*, const KivraGuid*, uint16_t**, uint32_t, uint32_t, int32_t*) {
  return kFailure;
}
int32_t invoke(KivraLoader*, int32_t, const KivraGuid*, uint32_t, uint16_t, void*, void*, void*,
               uint32_t*) {
  return kFailure;
}

int32_t start(KivraLoader*) { return called(1, "start"); }
int32_t open_project(KivraLoader*, KivraComText project, int16_t flag, int16_t* go_on) {
  *go_on = go_on_answer;
  // Without the unsigned cast a flag of -1 would be recorded as -1 instead of 65535.
  return called(
      2, "open_project [" + utf8(project) + "] " + std::to_string(static_cast<uint16_t>(flag)));
}
int32_t finish(KivraLoader*) { return called(3, "finish"); }
int32_t use_second_path(KivraLoader*, KivraComText path, int16_t* result) {
  *result = 0;
  return called(4, "use_second_path [" + utf8(path) + "]");
}
int32_t use_number(KivraLoader*, int64_t number) {
  return called(5, "use_number " + std::to_string(number));
}

// Filled by position, so the order must match the interface's declaration. The last five entries,
// from start to use_number, carry the numbers 1 to 5 passed to called().
const KivraLoaderMethods methods = {query_interface, add_ref,      release,         type_info_count,
                                    type_info,       ids_of_names, invoke,          start,
                                    open_project,    finish,       use_second_path, use_number};
KivraLoader loader = {&methods};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t kivra_component_create(const char* prog_id,
                                                                      const KivraGuid* iid,
                                                                      void** out) {
  // Recorded before the interface is checked, so a refused creation leaves its line too.
  record += std::string("create ") + prog_id + "\n";
  if (std::memcmp(iid, &kKivraLoaderInterfaceId, sizeof *iid) != 0) {
    *out = nullptr;
    return static_cast<int32_t>(0x80004002u);
  }
  *out = &loader;
  return 0;
}

// Forgets the calls so far; open_project answers `go_on`, and the method
// numbered `fail` (1 to 5, 0 for none) fails.
__attribute__((visibility("default"))) void test_component_reset(int16_t go_on, int fail) {
  record.clear();
  go_on_answer = go_on;
  failing_method = fail;
}

// The pointer is into the live record: callers must copy the text before the next call or reset
// changes it.
__attribute__((visibility("default"))) const char* test_component_record() {
  return record.c_str();
}

}  // extern "C"

// Fuzzes the connectivity readers. The input's first byte picks the family
// (corvid, chemshare, chemcad, wingems); the rest is the report. Every reader
// ends, lists at most 200 units, and every stream of an item's "INLET
// STREAM" and "EXIT STREAM" is a member of "stream_list".
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "connectivity/readers.h"
#include "host/text_list.h"

namespace {

namespace fs = std::filesystem;

// The function-local static is initialised on the first call only, so the directory is made once
// and every later input reuses it. The process id in its name keeps fuzz processes running side by
// side from overwriting each other's files.
const fs::path& scratch() {
  static const fs::path dir = [] {
    fs::path d =
        fs::temp_directory_path() / ("kivra-connectivity-fuzz-" + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// Takes the streams off the front of the slot's text one at a time until take_first_item returns
// non-zero, and looks each one up in the stream list of the same output file. A slot that yields
// no stream passes.
void check_streams(kivra::ObjectFiles& files, const std::string& out, const std::string& item) {
  for (const char* slot : {"INLET STREAM", "EXIT STREAM"}) {
    std::string text, stream;
    double number = 0;
    files.read_slot(out, item, slot, text, number);
    while (kivra::take_first_item(text, stream) == 0) {
      if (!files.slot_exists(out, kivra::kStreamList, stream)) {
        std::fprintf(stderr, "%s: \"%s\" lists \"%s\", not in the stream list\n", item.c_str(),
                     slot, stream.c_str());
        std::abort();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Without a first byte there is no family to pick, and the size - 1 below would wrap round to a
  // huge length.
  if (size < 1) return 0;
  using Reader = void (*)(kivra::ReportLines&, const kivra::FlowsheetFiles&);
  // The order is part of the input format: a first byte of 6 gives 6 % 4 = 2, the flowsheet
  // summary reader. Reordering the entries changes which reader each saved input exercises.
  static const Reader kReaders[] = {kivra::read_corvid_stream_list, kivra::read_unit_sequence,
                                    kivra::read_flowsheet_summary, kivra::read_block_stream_list};
  const std::string report = (scratch() / "report.txt").string();
  if (std::FILE* f = std::fopen(report.c_str(), "wb")) {
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
  }
  // One store serves every input, so whatever an input opens in it must be closed before the
  // function returns.
  static auto files = kivra::make_sqlite_object_files(kivra::ObjectFileOptions{.sync = false});
  const std::string spec = (scratch() / "spec").string(), out = (scratch() / "out").string();
  if (files->create(spec) != 0 || files->create(out) != 0) std::abort();

  kivra::ScanState state;
  if (!state.report_file.open(report)) std::abort();
  kivra::ReportLines lines(state);
  const kivra::FlowsheetFiles flowsheet{*files, out, spec};
  kReaders[data[0] % 4](lines, flowsheet);

  // A result without a value is accepted; only a list longer than the limit aborts.
  std::optional<std::vector<std::string>> units = files->load_members(out, kivra::kEquipmentList);
  if (units && units->size() > static_cast<size_t>(kivra::kConnectivityLineLimit)) std::abort();
  // Every object of the output is checked, not just the listed units, so a reader cannot hide a
  // stray stream in an unlisted item.
  std::vector<std::string> objects;
  files->object_names(out, objects);
  for (const std::string& item : objects) check_streams(*files, out, item);
  // The next input creates both files again under the same paths in the same store.
  files->close_discard(spec);
  files->close_discard(out);
  return 0;
}

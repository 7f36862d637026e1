// Fuzzes a whole load: a fixed mapping specification that uses every kind of
// search, item, parent and unit, over a report made of the fuzzer's bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "host/interchange.h"
#include "run/run_load.h"
#include "testing/quiet.h"

namespace {

constexpr const char* kSpec = R"({
  "_global_spec_": {"ascii file": "report.txt", "output report": "run.log",
                    "output object": "out", "page breaks": "12\n49", "null variable": "N/A"},
  "_s_all_": {"1": "case", "2": "streams", "3": "blocks", "4": "bad_flag"},
  "case": {
    "search flag": "first",
    "header pattern": ["MS", "\"TITLE\"", "MS", "#TITLE[ETN]"],
    "start pattern1": ["MS", "\"SUMMARY\""],
    "start pattern2": ["MS", "\"CASE\"", "MS", "#CASE[ALN]"],
    "start12 margin": "3",
    "header pattern2": ["MS", "\"DATE\"", "MS", "#DATE[ETN,MS]"],
    "object name": ["\"Case \"", "_CASE"],
    "parent": ["item", "\"Flowsheet\""],
    "search object": ["case_continue"],
    "slots object": "case_slots",
    "ITEM MODEL": "CASE",
    "units object": "units",
    "variable object": "case_variables"
  },
  "case_continue": {"search pattern": ["MS", "#KEY[T]", "MS", "\"=\"", "MS", "#VAL[N,MS]"],
                    "special type": "continue", "stop pattern": ["MS", "\"END\""]},
  "case_slots": {"title": "#TITLE", "keys": ["#KEY", "#VAL"], "date": ["&&\"on \"", "&DATE"]},
  "units": {"kg/h": "", "#UNIT": ""},
  "streams": {
    "search flag": "all",
    "start pattern1": ["MS", "\"STREAM\"", "MS", "#NAME[ETN]", "MS"],
    "skip start1": ["MS", "\"STREAM\"", "MS", "\"SKIP\""],
    "max start pattern1 line": "40",
    "stop pattern1": ["MS", "\"END\""],
    "stop pattern2": ["MS", "\"FINAL\""],
    "range pattern": ["MS", "\"STREAM\""],
    "object name": ["_NAME"],
    "parent": ["\"Streams\""],
    "parent reference slot": "names",
    "search object": ["temp", "comp", "last", "lines", "scrollc"],
    "slots object": "stream_slots",
    "mapping type": "stream_map",
    "ITEM MODEL": "STREAM",
    "units object": "units",
    "variable object": "_object_in_memory_"
  },
  "temp": {"search pattern": ["MS", "\"TEMP\"", "MS", "#UNIT[T,MS]", "MS", "#T[N]", "ANY"],
           "start pattern": ["MS", "\"PROPS\""]},
  "comp": {"search pattern": ["MS", "\"COMP\""], "special type": "scroll",
           "scroll pattern": ["MS", "#C[ALN]", "MS", "#X[N]"], "alternate scroll": ["MS", "#C[ET]", "N"],
           "stop scroll": ["EOL"], "top skip size": "2"},
  "last": {"search pattern": ["MS", "\"LAST\""], "special type": "scroll last",
           "scroll pattern": ["MS", "#L[N]"]},
  "lines": {"search pattern": ["MS", "\"LINES\""], "special type": "scroll line num",
            "scroll line num": "3", "scroll pattern": ["MS", "#LN[ETN]", "EOL"]},
  "scrollc": {"search pattern": ["MS", "\"ROW\"", "MS", "#R[N]"], "special type": "scroll continue",
              "scroll pattern": ["MS", "\"+\"", "MS", "#R[N]"]},
  "stream_slots": {"temperature": "#T", "unit": "#UNIT", "components": "#C", "fractions": "#X",
                   "last": "#L", "lines": "#LN", "rows": "#R", "INLET STREAM": "#T",
                   "label": ["&&\"S-\"", "&NAME"], "literal": "kW"},
  "stream_map": {"temperature": "TEMPERATURE"},
  "blocks": {
    "search flag": "all",
    "special type": "instance",
    "start pattern1": ["MS", "\"BLOCK\"", "MS", "#BLOCK[ALN]"],
    "start first instance": ["MS", "\"UNIT\"", "MS", "#U[ALN]"],
    "start next instance": ["MS", "\"UNIT\"", "MS", "#U[ALN]"],
    "stop all instances": ["MS", "\"ENDBLOCK\""],
    "save instance variables": "#BLOCK",
    "page instances only": "on",
    "start instance rewind": "on",
    "object name": ["_BLOCK", "\"-\"", "_U"],
    "parent": ["substitute", "_BLOCK"],
    "search object": ["duty"],
    "slots object": "block_slots",
    "ITEM MODEL": "UNIT",
    "variable object": "_object_in_memory_"
  },
  "duty": {"search pattern": ["MS", "\"DUTY\"", "MS", "#DUTY[N]"]},
  "block_slots": {"duty": "#DUTY", "block": "#BLOCK"},
  "bad_flag": {"search flag": "al", "start pattern1": ["MS", "\"BLOCK\""]}
})";

// Everything that outlives a single input. The run holds plain pointers to the members declared
// before it, so a World has to stay at the address where it was built.
struct World {
  std::unique_ptr<kivra::ObjectFiles> files =
      kivra::make_sqlite_object_files(kivra::ObjectFileOptions{.sync = false});
  kivra::QuietStatus status;
  kivra::QuietUtility util;
  kivra::FixedVersionRegistry registry{"fuzz"};
  kivra::LoadRun run;
  std::filesystem::path dir;

  // The order matters: the directory must exist before it becomes the current one, and it must be
  // current before "spec" is imported, because that path is relative.
  World() {
    dir = std::filesystem::temp_directory_path() / ("kivra-load-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // This changes the working directory of the whole process. The relative names in the
    // specification and in the entry point all resolve here, and the process id keeps parallel
    // fuzzers apart.
    std::filesystem::current_path(dir);
    // The dialog and the trace sink are left null: a preview's choice would be confirmed as
    // offered, and no trace is recorded.
    run.host = kivra::Host{files.get(), &status, &util, &registry};
    std::string error;
    // The specification is constant, so a failure here comes from the text above or from the
    // importer, never from the fuzzer's bytes. Carrying on would make every input run without its
    // mapping.
    if (kivra::import_object_file(*files, kSpec, "spec", error) != 0) {
      std::fprintf(stderr, "load fuzzer: bad specification: %s\n", error.c_str());
      std::abort();
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first input, so the specification is imported once, and never deleted, so no
  // destructor runs at exit. It must come before the file is opened, since its constructor sets
  // the directory "report.txt" is written to.
  static World* world = new World();
  std::FILE* f = std::fopen("report.txt", "wb");
  // Going on would load the report left by an earlier input, and a crash would then be blamed on
  // the wrong bytes.
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  // An existing output file is added to unless replace_output is set, so results of earlier inputs
  // would otherwise pile up and make a finding depend on input order. Removing a file that does
  // not exist is not an error.
  std::filesystem::remove("out.kvo");
  // The run object is reused, so its arguments are emptied each time; the report and output names
  // then come from the specification.
  world->run.args = kivra::LoadArgs{};
  // The status is ignored because arbitrary bytes may well end in a failed load. Only a crash, a
  // hang or a sanitizer report counts as a finding.
  kivra::run_load(world->run, "spec");
  return 0;
}

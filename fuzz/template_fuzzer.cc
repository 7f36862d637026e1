// Fuzzes template expansion and pattern substitution over an in-memory
// variable store. The input is variable definitions (lines NAME<TAB>VALUE),
// a 0x01 byte and the template. Names must respect the expansion limit;
// patterns are kept whole.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "capture/variables.h"
#include "pattern/templates.h"
#include "run/load_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t cut = input.find('\x01');
  std::string defs = input.substr(0, cut);
  std::string text = cut == std::string::npos ? input : input.substr(cut + 1);

  kivra::LoadRun run;
  run.object_in_memory = true;
  if (!defs.empty() && defs[0] != '!') {
    run.memory.emplace();
    size_t pos = 0;
    while (pos < defs.size()) {
      size_t nl = defs.find('\n', pos);
      std::string item = defs.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
      size_t tab = item.find('\t');
      run.memory->set(item.substr(0, tab), tab == std::string::npos ? "" : item.substr(tab + 1));
      if (nl == std::string::npos) break;
      pos = nl + 1;
    }
  }
  for (int mode : {kivra::kTemplatePatternMode, kivra::kTemplateNameMode}) {
    std::string t = text;
    kivra::expand_pattern_template(run, "vars", t, mode);
    if (mode == kivra::kTemplateNameMode && t.size() > kivra::kTemplateLimit) std::abort();
  }
  run.cur_pattern = text;
  kivra::substitute_pattern_variables(run);
  if (!run.cur_pattern.empty() && run.cur_pattern.back() != '\n') std::abort();
  return 0;
}

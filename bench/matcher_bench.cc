// ns per line of the matcher on a typical capture pattern, beside the
// reference matcher of the tests (which reads the pattern text on every call)
// as the baseline.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "pattern/matcher.h"
#include "run/load_run.h"
#include "testing/reference_matcher.h"

namespace {

// Four benchmarks cross two matchers with two sets of four lines. Both drivers feed one line per
// iteration in the same rotation, so a figure is the mean cost over its set, and the two matchers
// can be compared set by set.
const char kPattern[] = "MS\n\"TEMPERATURE\"\nMS\n#T[N]\nANY\n";

const std::vector<std::string>& matching_lines() {
  static const std::vector<std::string> lines = {
      "      TEMPERATURE          123.45    C\n",
      "  TEMPERATURE   1,234.5  DEG F\n",
      "TEMPERATURE -1.5-03\n",
      "        TEMPERATURE   98.6   K        \n",
  };
  return lines;
}

// The third line contains the quoted word TEMPERATURE but no digit, so it differs from the
// matching set later in the line than the others do.
const std::vector<std::string>& other_lines() {
  static const std::vector<std::string> lines = {
      "      PRESSURE             14.7      PSIA\n",
      "  ----------------------------------------------------------\n",
      "      TEMPERATURE UNITS    C\n",
      "\n",
  };
  return lines;
}

void run_fast(benchmark::State& state, const std::vector<std::string>& lines) {
  // Built outside the loop, so its construction is not timed. The assignment to cur_line below is
  // timed, whereas run_reference passes the line directly.
  kivra::LoadRun run;
  size_t i = 0;
  for (auto _ : state) {
    run.cur_line = lines[i++ % lines.size()];
    benchmark::DoNotOptimize(kivra::match_text(run, kPattern));
  }
  // One iteration matches one line, so items per second reads as lines per second.
  state.SetItemsProcessed(state.iterations());
}

void run_reference(benchmark::State& state, const std::vector<std::string>& lines) {
  size_t i = 0;
  for (auto _ : state) {
    auto r = kivra::testing::reference_match(kPattern, lines[i++ % lines.size()]);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_MatchText_Matching(benchmark::State& s) { run_fast(s, matching_lines()); }
void BM_MatchText_NotMatching(benchmark::State& s) { run_fast(s, other_lines()); }
void BM_Reference_Matching(benchmark::State& s) { run_reference(s, matching_lines()); }
void BM_Reference_NotMatching(benchmark::State& s) { run_reference(s, other_lines()); }

BENCHMARK(BM_MatchText_Matching);
BENCHMARK(BM_MatchText_NotMatching);
BENCHMARK(BM_Reference_Matching);
BENCHMARK(BM_Reference_NotMatching);

}  // namespace

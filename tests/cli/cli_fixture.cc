/*
 * Builds shell command lines for the kivra binary, runs them in a scratch folder and collects the
 * exit code and both output streams. run_kivra passes /dev/null as standard input, so a command
 * that reads it meets the end of file instead of waiting.
 */
#include "cli/cli_fixture.h"

#include <sys/wait.h>

#include <cstdlib>

namespace kivra::testing {

std::string kivra_binary() { return std::string(KIVRA_BINARY_DIR) + "/kivra"; }

// Nothing can be escaped inside single quotes, so a quote in the text closes them, adds an escaped
// quote and opens them again: a'b becomes 'a'\''b'.
std::string shell_quote(const std::string& text) {
  std::string q = "'";
  for (char c : text) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

nlohmann::json stream_spec() {
  return nlohmann::json{
      {"_global_spec_",
       {{"ascii file", "report.txt"},
        {"output report", "run.log"},
        {"output object", "out"},
        {"page breaks", "12"}}},
      {"_s_all_", {{"streams", "stream_search"}}},
      {"stream_search",
       {{"search flag", "all"},
        {"start pattern1", {"MS", "\"STREAM\"", "MS", "#NAME[ALN]", "ANY"}},
        {"object name", {"_NAME"}},
        {"search object", {"temperature"}},
        {"slots object", "stream_slots"},
        {"ITEM MODEL", "STREAM"},
        {"variable object", "_object_in_memory_"}}},
      {"temperature", {{"search pattern", {"MS", "\"TEMPERATURE\"", "MS", "#T[N]", "ANY"}}}},
      {"stream_slots", {{"TEMPERATURE", "#T"}}},
  };
}

CommandResult run_kivra(const TempDir& dir, const std::string& args, int timeout_seconds) {
  return run_kivra_with_input(dir, args, "/dev/null", timeout_seconds);
}

CommandResult run_kivra_with_input(const TempDir& dir, const std::string& args,
                                   const std::string& input, int timeout_seconds) {
  // Each run in a folder reuses these two files, so runs in the same folder must not overlap.
  std::string out = dir.file(".cmd-out"), err = dir.file(".cmd-err");
  // args stays unquoted so that the shell splits it into words. The redirections apply after the
  // cd, so a relative input path is looked up in dir.
  std::string cmd = "cd " + shell_quote(dir.path().string()) + " && timeout " +
                    std::to_string(timeout_seconds) + " " + shell_quote(kivra_binary()) + " " +
                    args + " <" + shell_quote(input) + " >" + shell_quote(out) + " 2>" +
                    shell_quote(err);
  int rc = std::system(cmd.c_str());
  CommandResult r;
  // A run stopped by the time limit shows up as 124, the exit code of timeout.
  r.exit_code = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.out = read_file(out);
  r.err = read_file(err);
  return r;
}

}  // namespace kivra::testing

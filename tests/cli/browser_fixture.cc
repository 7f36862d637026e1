/*
 * Injects a checking script into a copy of a page, loads the copy in a headless browser and turns
 * the dumped DOM into a PageCheck. A version probe comes first and decides whether anything else
 * runs. The script then writes its JSON into a body attribute, the DOM dump carries that to a
 * file, and read_findings unescapes and parses it. The screenshot is a separate last run on the
 * page itself, without the script. All runs share the work folder, which holds the browser profile
 * and the intermediate files.
 */
#include "cli/browser_fixture.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

#include "cli/cli_fixture.h"
#include "support/fakes.h"

namespace kivra::testing {
namespace {

constexpr const char* kBrowser = "chromium-headless-shell";

// Runs in the page once it is loaded and leaves its findings as JSON in the
// body's data-check attribute, which the dumped DOM carries out.
constexpr std::string_view kCheckScript = R"(<script>
(function () {
  const out = {slots: 0, links: 0, shaded: 0, spans: 0, unlinked: [], problems: []};
  const transparent = (c) => c === 'rgba(0, 0, 0, 0)' || c === 'transparent';
  for (const row of document.querySelectorAll('tr.slot')) {
    out.slots++;
    const links = row.querySelectorAll('a.src');
    if (links.length === 0) {
      out.unlinked.push(row.closest('.object').dataset.object + '/' + row.dataset.slot);
      continue;
    }
    for (const a of links) {
      out.links++;
      const id = a.getAttribute('href').slice(1);
      const span = document.getElementById(id);
      if (!span) { out.problems.push(id + ': no such span'); continue; }
      if (!span.classList.contains('cap')) out.problems.push(id + ': not a capture');
      if (transparent(getComputedStyle(span).backgroundColor)) out.problems.push(id + ': not highlighted');
      const box = span.getBoundingClientRect();
      if (box.width <= 0 || box.height <= 0) out.problems.push(id + ': not visible');
      const line = span.closest('tr');
      if (!line || line.dataset.line !== a.dataset.line) out.problems.push(id + ': not on line ' + a.dataset.line);
      if (span.textContent.length === 0) out.problems.push(id + ': empty');
    }
  }
  out.spans = document.querySelectorAll('mark.cap').length;
  for (const cell of document.querySelectorAll('tr.unmatched td.tx')) {
    if (transparent(getComputedStyle(cell).backgroundColor)) out.problems.push('an unmatched line is not shaded');
    else out.shaded++;
  }
  document.body.setAttribute('data-check', JSON.stringify(out));
})();
</script>)";

// Gives -1 when the command did not exit normally, for instance when a signal ended it, so a test
// against 0 catches that too.
int shell(const std::string& command) {
  int rc = std::system(command.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// args goes in as raw shell text so that callers can add redirections; paths in it must already be
// quoted. A browser that hangs is ended after 90 seconds and gives a nonzero code.
std::string browser_command(const std::string& work, const std::string& args) {
  return std::string("timeout 90 ") + kBrowser + " --no-sandbox --disable-gpu --hide-scrollbars" +
         " --user-data-dir=" + shell_quote(work + "/profile") + " " + args;
}

// Decodes in one pass from left to right, so decoded text is not decoded again: &amp;lt; becomes
// &lt; and stays so.
std::string unescape_attribute(std::string s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    const size_t semi = s.find(';', i);
    // With no semicolon ahead the entity is the lone ampersand, which matches no name below and is
    // copied.
    const std::string entity = s.substr(i, semi == std::string::npos ? 1 : semi - i + 1);
    if (entity == "&quot;")
      out += '"';
    else if (entity == "&amp;")
      out += '&';
    else if (entity == "&lt;")
      out += '<';
    else if (entity == "&gt;")
      out += '>';
    else if (entity == "&#39;")
      out += '\'';
    else {
      out += s[i];
      continue;
    }
    // The loop's ++i adds the last step: for &lt; at i = 10 this gives 13, the semicolon, and the
    // next round starts at 14.
    i += entity.size() - 1;
  }
  return out;
}

void read_findings(const std::string& dom, PageCheck& check) {
  const std::string key = "data-check=\"";
  // The dump also holds the script's own text, but there a single quote follows data-check, so the
  // key does not match it.
  const size_t at = dom.find(key);
  if (at == std::string::npos) {
    check.problems.push_back("the check script left no findings");
    return;
  }
  // A plain search finds the closing quote because quotes inside the value are written as &quot;
  // in the dumped DOM.
  const size_t end = dom.find('"', at + key.size());
  // The final false turns parse exceptions off; bad JSON comes back as a discarded value instead.
  nlohmann::json j = nlohmann::json::parse(
      unescape_attribute(dom.substr(at + key.size(), end - at - key.size())), nullptr, false);
  if (j.is_discarded()) {
    check.problems.push_back("the findings are not JSON");
    return;
  }
  check.slots = j.value("slots", 0);
  check.links = j.value("links", 0);
  check.shaded = j.value("shaded", 0);
  check.spans = j.value("spans", 0);
  for (const auto& u : j["unlinked"]) check.unlinked.push_back(u.get<std::string>());
  for (const auto& p : j["problems"]) check.problems.push_back(p.get<std::string>());
}

}  // namespace

PageCheck check_page(const std::string& page, const std::string& work,
                     const std::string& screenshot) {
  PageCheck check;
  const std::string version = work + "/browser-version";
  // Standard error goes into the same file, so why_not can quote the reason the browser did not
  // start.
  if (shell(browser_command(work, "--version >" + shell_quote(version) + " 2>&1")) != 0) {
    check.why_not = std::string(kBrowser) + " cannot run here: " + read_file(version);
    return check;
  }
  check.browser_ran = true;
  std::string html = read_file(page);
  const size_t body_end = html.rfind("</body>");
  // Placed before the last closing body tag, the script runs after the rows and spans it queries
  // have been parsed.
  html.insert(body_end == std::string::npos ? html.size() : body_end, kCheckScript);
  const std::string checked = work + "/checked.html";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // browser reads it.
  std::ofstream(checked, std::ios::binary) << html;
  const std::string dom = work + "/dom.html";
  if (shell(browser_command(work, "--dump-dom " + shell_quote("file://" + checked) + " >" +
                                      shell_quote(dom) + " 2>/dev/null")) != 0) {
    check.problems.push_back("the browser could not dump the page's DOM");
    return check;
  }
  read_findings(read_file(dom), check);
  // An image left by an earlier run would otherwise pass the test below even if this run wrote
  // none.
  std::remove(screenshot.c_str());
  shell(browser_command(work, "--window-size=1280,3000 --screenshot=" + shell_quote(screenshot) +
                                  " " + shell_quote("file://" + page) + " >/dev/null 2>&1"));
  const std::string png = read_file(screenshot);
  check.screenshot = png.size() > 1000 && png.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
  return check;
}

}  // namespace kivra::testing

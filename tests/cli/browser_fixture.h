// Opens a trace page in a real browser (Debian's chromium-headless-shell):
// takes a screenshot and checks the DOM of the rendered page.
#ifndef KIVRA_TESTS_CLI_BROWSER_FIXTURE_H_
#define KIVRA_TESTS_CLI_BROWSER_FIXTURE_H_

#include <string>
#include <vector>

namespace kivra::testing {

// What the browser found on the page, by the script check_page adds to a copy
// of it: every slot row, its links to captured spans, and what is wrong with
// any link (its span missing, not a capture, not highlighted, not visible or
// not on the line the link names).
struct PageCheck {
  bool browser_ran = false;
  std::string why_not;  // when the browser did not run
  int slots = 0, links = 0, shaded = 0, spans = 0;
  std::vector<std::string> unlinked;  // "OBJECT/SLOT" of slot rows without links
  std::vector<std::string> problems;
  bool screenshot = false;  // a PNG image was written
};

// Renders `page` (an HTML file) in a scratch folder `work`, writing the
// screenshot to `screenshot`.
PageCheck check_page(const std::string& page, const std::string& work,
                     const std::string& screenshot);

}  // namespace kivra::testing

#endif  // KIVRA_TESTS_CLI_BROWSER_FIXTURE_H_

// Renders a TraceView as one HTML page. Report texts are 8-bit: every byte
// above 127 is written as the character of that code, so columns count the
// same on the page as in the report.
#include "cli/trace_page.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "host/disk_files.h"

namespace kivra {
namespace {

// Turns a loaded TraceView into HTML written front to back on one stream: header, then searches
// with their passes, then output objects. Within a pass, marks_of sums up what is known per line,
// put_row turns captures and cells into spans, and put_line nests these around the text. The parts
// meet through ids: open_span gives a capture the id that put_slot links to, and put_header links
// to the sections. make_trace_page reads the trace before the report, since the trace names it.
constexpr std::string_view kStyle = R"(
body{font:14px/1.4 sans-serif;margin:1.5em;color:#222}
h1{font-size:1.4em}h2{font-size:1.2em;margin-top:2em;border-bottom:1px solid #bbb}
h3{font-size:1em;margin:1.2em 0 .3em}
.note{background:#fff4d6;border:1px solid #e0c060;padding:.4em .8em}
table.lines{border-collapse:collapse;font:13px/2.1 monospace}
table.lines td{padding:0 .5em;white-space:pre;vertical-align:bottom}
td.no{color:#888;text-align:right}td.why{color:#555;font:11px sans-serif;max-width:16em;overflow:hidden}
tr.unmatched td.tx{background:#e4e4e4;color:#666}
tr.outside td.tx{background:#f3f3ff}
tr.bound td.tx{background:#e6f4e6}
tr.gap td{color:#888;font-style:italic}
mark.cap{background:#ffd95a;position:relative;border-radius:2px}
mark.cap::before{content:attr(data-var);position:absolute;left:0;top:-1.35em;font:9px/1 sans-serif;color:#8a4b00;white-space:nowrap}
mark.cap:target{outline:2px solid #d00}
span.cell{outline:1px dashed #4a7;outline-offset:1px}
span.col{background:#dcecff;color:#245;border-left:1px solid #68a;border-right:1px solid #68a}
ul.items{font-size:12px;color:#444;margin:.2em 0}
table.slots{border-collapse:collapse;font-size:13px}
table.slots td{border-bottom:1px solid #ddd;padding:.15em .6em;vertical-align:top}
td.val{font-family:monospace;white-space:pre}
a.src{display:inline-block;margin-right:.6em;font-size:12px}
span.gone,span.none{color:#888;font-size:12px}
)";

// Writes an 8-bit text as HTML: markup characters escaped, controls shown as
// one visible character each (a form feed, which begins a page, as the
// section sign).
void put_text(std::ostream& out, std::string_view text) {
  for (char ch : text) {
    // char may be signed: without the cast, 0xE9 would be negative, pass the test for controls and
    // come out as a dot.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '&': out << "&amp;"; break;
      case '<': out << "&lt;"; break;
      case '>': out << "&gt;"; break;
      case '"': out << "&quot;"; break;
      case '\t': out << '\t'; break;
      case '\n': out << '\n'; break;  // a line of a value of several lines
      case '\f': out << "&#xA7;"; break;
      default:
        // Tab and newline have their own cases above, so this test does not reach them. High bytes
        // become ASCII character references, which fit the page's UTF-8 charset. The stream keeps
        // its number base, so std::dec is needed or later line numbers would come out in hex.
        if (c < 0x20 || c == 0x7f)
          out << "&#xB7;";
        else if (c >= 0x80)
          out << "&#x" << std::hex << static_cast<int>(c) << std::dec << ';';
        else
          out << ch;
    }
  }
}

std::string capture_title(const ViewCapture& c) {
  return c.variable + " = " + c.value + " (" + std::string(1, c.code) + ")";
}

// A highlighted stretch of a line, from 0, last inclusive.
struct Span {
  // One less than the trace's columns: columns 5 to 8 are held as 4 to 7.
  size_t first = 0, last = 0;
  const ViewCapture* capture = nullptr;  // null: a table cell
};

void open_span(std::ostream& out, const Span& s) {
  if (s.capture == nullptr) {
    out << "<span class=\"cell\">";
    return;
  }
  // The id is the target of the links from put_slot, and the style draws data-var above the mark.
  // Variable and title stand inside quoted attributes, so they need put_text's escapes.
  out << "<mark class=\"cap\" id=\"c" << s.capture->id << "\" data-var=\"";
  put_text(out, s.capture->variable);
  out << "\" data-line=\"" << s.capture->line << "\" title=\"";
  put_text(out, capture_title(*s.capture));
  out << "\">";
}

// Tests the capture as open_span does; if the two differed, the tags would no longer pair.
void close_span(std::ostream& out, const Span& s) { out << (s.capture ? "</mark>" : "</span>"); }

// Writes the line with its spans nested. A span that overlaps the one open
// around it without lying inside it is cut at that one's end.
void put_line(std::ostream& out, std::string_view text, std::vector<Span> spans) {
  // Outer spans must come before those they hold. At equal starts the longer opens first: 2-9
  // before 2-4.
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
    if (a.first != b.first) return a.first < b.first;
    if (a.last != b.last) return a.last > b.last;
    return a.capture == nullptr && b.capture != nullptr;  // a cell holds its capture
  });
  std::vector<Span> open;
  size_t next = 0;
  // After sorting, the last span has the highest start. One that starts past the text still gets
  // its tags, so the walk goes on to it: 5 characters with a span at 8 give an end of 9.
  const size_t end = std::max(text.size(), spans.empty() ? 0 : spans.back().first + 1);
  for (size_t pos = 0; pos < end; ++pos) {
    for (; next < spans.size() && spans[next].first == pos; ++next) {
      Span s = spans[next];
      // With 0-4 open, a span 3-7 becomes 3-4. The top of the stack is therefore the first to end,
      // which the closing loop relies on.
      if (!open.empty()) s.last = std::min(s.last, open.back().last);
      open_span(out, s);
      open.push_back(s);
    }
    if (pos < text.size()) put_text(out, text.substr(pos, 1));
    // At the last position everything still open is closed, since a span can reach past the end of
    // the text.
    while (!open.empty() && (open.back().last <= pos || pos + 1 >= end)) {
      close_span(out, open.back());
      open.pop_back();
    }
  }
  while (!open.empty()) {
    close_span(out, open.back());
    open.pop_back();
  }
}

// The column ranges of a table, drawn under its header line `header`. The
// last column may reach to the end of any line: it is drawn to the header's end.
void put_ruler(std::ostream& out, const ViewColumns& t, std::string_view header) {
  out << "<tr class=\"ruler\"><td class=\"no\"></td><td class=\"why\">columns</td><td "
         "class=\"tx\">";
  size_t pos = 1;
  for (const ViewColumn& column : t.columns) {
    ViewColumn c = column;
    // Leaves a column at least one wide: under a header of 40 characters, 31-999 becomes 31-40 and
    // 45-999 becomes 45-45.
    c.last = std::min(c.last, std::max(header.size(), c.first));
    // Leaves out a column that overlaps the one drawn before it or ends before it starts. It also
    // keeps the subtraction below from wrapping, even for a first of 0.
    if (c.first < pos || c.last < c.first) continue;
    out << std::string(c.first - pos, ' ');
    // Cut or padded to the exact width, so that later columns stay in place: Voltage over columns
    // 5-8 shows as Volt. The title keeps the full label.
    std::string label = c.label.substr(0, c.last - c.first + 1);
    label.resize(c.last - c.first + 1, ' ');
    out << "<span class=\"col\" title=\"";
    put_text(out, c.label);
    out << "\">";
    put_text(out, label);
    out << "</span>";
    pos = c.last + 1;
  }
  out << "</td></tr>\n";
}

struct LineMarks {
  std::vector<std::string> labels;
  bool bound = false;
  bool matched = false;
};

// Keyed by report line, so lines outside the block can have marks too. Bounds come first, so their
// labels stand before item names.
std::map<size_t, LineMarks> marks_of(const ViewPass& pass) {
  std::map<size_t, LineMarks> marks;
  for (const ViewBound& b : pass.bounds) {
    marks[b.line].labels.push_back(b.pattern.empty() ? b.bound : b.pattern);
    marks[b.line].bound = true;
  }
  // Items are found by number, not by position. If none has the number, the label is empty but the
  // line still counts as matched.
  auto item_name = [&](int item) -> std::string {
    for (const ViewItem& i : pass.items)
      if (i.item == item) return i.name;
    return std::string();
  };
  for (const auto& [line, item] : pass.matched) {
    marks[line].matched = true;
    marks[line].labels.push_back(item_name(item));
  }
  // A line that gave a value is not one the specification missed.
  for (const ViewCapture& c : pass.captures) marks[c.line].matched = true;
  for (const ViewCell& c : pass.cells) marks[c.line].matched = true;
  return marks;
}

void put_row(std::ostream& out, size_t line, std::string_view text, const ViewPass& pass,
             const LineMarks* marks, bool inside) {
  // The order decides: a line outside the block keeps that class even when it holds captures, and
  // a bound that was also matched counts as matched.
  const char* cls = !inside                   ? "outside"
                    : marks && marks->matched ? "matched"
                    : marks && marks->bound   ? "bound"
                                              : "unmatched";
  out << "<tr class=\"ln " << cls << "\" data-line=\"" << line << "\"><td class=\"no\">" << line
      << "</td><td class=\"why\">";
  if (marks != nullptr) {
    std::string labels;
    for (const std::string& l : marks->labels) labels += (labels.empty() ? "" : ", ") + l;
    put_text(out, labels);
  }
  out << "</td><td class=\"tx\">";
  std::vector<Span> spans;
  // By reference, because the span keeps the capture's address. A first below 1 is left out, as
  // first - 1 would wrap. An empty capture is widened to one column, so that its mark exists as a
  // link target: columns 5-4 become the span 4-4.
  for (const ViewCapture& c : pass.captures)
    if (c.line == line && c.first >= 1)
      spans.push_back({c.first - 1, std::max(c.first, c.last) - 1, &c});
  for (const ViewCell& c : pass.cells)
    if (c.line == line && c.first >= 1 && c.last >= c.first)
      spans.push_back({c.first - 1, c.last - 1, nullptr});
  put_line(out, text, std::move(spans));
  out << "</td></tr>\n";
  for (const ViewColumns& t : pass.tables)
    if (t.line == line) put_ruler(out, t, text);
}

void put_pass(std::ostream& out, const ViewSearch& search, const ViewPass& pass,
              const ReportLines& report, const TraceLimits& limits) {
  out << "<div class=\"block\" id=\"s" << search.search << "p" << pass.pass << "\"><h3>Pass "
      << pass.pass << ": lines " << pass.first << " to " << pass.last << "</h3>\n";
  out << "<ul class=\"items\">";
  for (const ViewItem& i : pass.items) {
    out << "<li>";
    put_text(out, i.name);
    out << ": " << i.outcome;
    if (i.line > 0) out << ", line " << i.line;
    out << "</li>";
  }
  out << "</ul>\n<table class=\"lines\">\n";
  const std::map<size_t, LineMarks> marks = marks_of(pass);
  // ViewBuilder::close_pass makes the same cut when it counts lines against max_lines, so the two
  // must change together. A block 100 to 900 with a limit of 400 stops at 499, leaving 401 lines.
  const size_t shown_last = std::min(pass.last, pass.first + limits.max_block_lines - 1);
  // Captured lines of the block past the cut are taken in too, so that slot links still find their
  // marks. The set gives a line with several captures one row.
  std::set<size_t> outside;  // lines before or after the block that hold captures (headers)
  for (const ViewCapture& c : pass.captures)
    if (c.line < pass.first || c.line > shown_last) outside.insert(c.line);
  auto row = [&](size_t line, bool inside) {
    auto it = marks.find(line);
    // Without a loaded report the text is empty, but the row still gets its number, labels and
    // marks.
    put_row(out, line, report.text(line), pass, it == marks.end() ? nullptr : &it->second, inside);
  };
  for (size_t line : outside)
    if (line < pass.first) row(line, false);
  for (size_t line = pass.first; line <= shown_last; ++line) row(line, true);
  if (shown_last < pass.last) {
    out << "<tr class=\"gap\"><td></td><td></td><td>" << (pass.last - shown_last)
        << " further lines of this block not shown</td></tr>\n";
  }
  for (size_t line : outside)
    if (line > shown_last) row(line, false);
  out << "</table></div>\n";
}

void put_search(std::ostream& out, const ViewSearch& search, const ReportLines& report,
                const TraceLimits& limits) {
  out << "<section class=\"search\" id=\"s" << search.search << "\"><h2>Search " << search.search
      << ": ";
  put_text(out, search.object);
  out << " (";
  put_text(out, search.flag);
  out << ")</h2>\n";
  // Dropped blocks were found too, so both counts must be zero.
  if (search.passes.empty() && search.passes_dropped == 0) out << "<p>No block was found.</p>\n";
  for (const ViewPass& pass : search.passes) put_pass(out, search, pass, report, limits);
  if (search.passes_dropped > 0) {
    out << "<p class=\"note\">" << search.passes_dropped
        << " further blocks of this search are not shown on this page.</p>\n";
  }
  out << "</section>\n";
}

void put_slot(std::ostream& out, const TraceView& view, const ViewSlot& slot) {
  out << "<tr class=\"slot\" data-slot=\"";
  put_text(out, slot.slot);
  out << "\"><td class=\"sn\">";
  put_text(out, slot.slot);
  out << "</td><td class=\"code\">" << slot.code << "</td><td class=\"val\">";
  put_text(out, slot.value);
  out << "</td><td class=\"from\">";
  // The view holds captures of kept blocks. An id it lacks has no mark on the page, so it is named
  // without a link.
  for (int64_t id : slot.captures) {
    auto it = view.capture_by_id.find(id);
    if (it == view.capture_by_id.end()) {
      out << "<span class=\"gone\">capture " << id << " (its block is not shown)</span>";
      continue;
    }
    const ViewCapture& c = it->second;
    out << "<a class=\"src\" href=\"#c" << id << "\" data-line=\"" << c.line << "\">line " << c.line
        << ", " << c.first << "-" << c.last << " ";
    put_text(out, c.variable);
    out << "</a>";
  }
  // One piece without a variable is enough for "fixed text", even beside pieces whose variables
  // had no capture.
  if (slot.captures.empty()) {
    out << "<span class=\"none\">";
    bool any_text = false;
    for (const ViewPiece& p : slot.pieces)
      if (p.variable.empty()) any_text = true;
    out << (any_text ? "fixed text" : "no report span");
    out << "</span>";
  }
  out << "</td></tr>\n";
}

void put_objects(std::ostream& out, const TraceView& view) {
  out << "<section id=\"objects\"><h2>Output objects</h2>\n";
  for (size_t i = 0; i < view.objects.size(); ++i) {
    const ViewObject& o = view.objects[i];
    out << "<div class=\"object\" id=\"o" << i << "\" data-object=\"";
    put_text(out, o.name);
    out << "\"><h3>";
    put_text(out, o.name);
    out << "</h3><table class=\"slots\">\n";
    for (const ViewSlot& s : o.slots) put_slot(out, view, s);
    out << "</table></div>\n";
  }
  if (view.objects_dropped > 0) {
    out << "<p class=\"note\">The slots of " << view.objects_dropped
        << " further objects are not shown on this page.</p>\n";
  }
  out << "</section>\n";
}

void put_header(std::ostream& out, const TraceView& view, const ReportLines& report,
                const TraceLimits& limits) {
  out << "<h1>Load trace of ";
  put_text(out, view.report);
  out << "</h1>\n<p>" << view.report_lines << " report lines, " << view.searches.size()
      << " searches, " << view.objects.size() + view.objects_dropped << " output objects.</p>\n";
  // A sum of blocks and objects, used just to see whether something was dropped. A block cut at
  // max_block_lines does not count, as put_pass notes the cut in the block itself.
  size_t dropped = view.objects_dropped;
  for (const ViewSearch& s : view.searches) dropped += s.passes_dropped;
  if (dropped > 0) {
    out << "<p class=\"note\">This page is capped to stay small enough for a browser: it shows "
           "at most "
        << limits.max_lines << " block lines, " << limits.max_block_lines
        << " lines of a block and " << limits.max_objects
        << " objects. Every record is in the trace's JSON lines; <code>kivra why</code> follows "
           "any slot back to its report lines.</p>\n";
  }
  if (!report.loaded()) {
    out << "<p class=\"note\">The report could not be read: its lines are not shown.</p>\n";
  }
  if (!view.ended) out << "<p class=\"note\">The trace ends before the end of the load.</p>\n";
  out << "<nav><ul>";
  for (const ViewSearch& s : view.searches) {
    out << "<li><a href=\"#s" << s.search << "\">";
    put_text(out, s.object);
    // Counts the blocks found, not just those shown.
    const size_t blocks = s.passes.size() + s.passes_dropped;
    out << "</a>: " << blocks << (blocks == 1 ? " block</li>" : " blocks</li>");
  }
  out << "<li><a href=\"#objects\">Output objects</a></li></ul></nav>\n";
}

}  // namespace

void write_trace_page(const TraceView& view, const ReportLines& report, const TraceLimits& limits,
                      std::ostream& out) {
  out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<title>kivra load trace</title><style>"
      << kStyle << "</style></head><body>\n";
  put_header(out, view, report, limits);
  for (const ViewSearch& s : view.searches) put_search(out, s, report, limits);
  put_objects(out, view);
  out << "</body></html>\n";
}

bool make_trace_page(const std::string& jsonl_path, const std::string& html_path,
                     const TraceLimits& limits, std::string& error) {
  std::ifstream in(jsonl_path, std::ios::binary);
  if (!in) {
    error = "cannot read the trace " + jsonl_path;
    return false;
  }
  TraceView view;
  if (!read_trace_view(in, limits, view, error)) {
    error = jsonl_path + ": " + error;
    return false;
  }
  // A failed load does not stop the page: put_header asks loaded() and adds a note.
  ReportLines report;
  report.load(view.report);
  // The page is complete in memory before html_path is touched, so a trace that cannot be read
  // leaves an earlier page as it was.
  std::ostringstream page;
  write_trace_page(view, report, limits, page);
  if (!replace_file_with_text(html_path, page.str(), error)) {
    error = "cannot write the trace page " + html_path + ": " + error;
    return false;
  }
  return true;
}

}  // namespace kivra

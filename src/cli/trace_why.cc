// `kivra why`: two reads of the trace, one for the writes of the slot and
// the names of the searches, one for the captures those writes name and the
// items that made them, so that a trace of any size is read in little memory.
#include "cli/trace_why.h"

#include <fstream>
#include <map>
#include <set>
#include <tuple>

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/file_problems.h"
#include "cli/trace_view.h"

namespace kivra {
namespace {

using nlohmann::json;

// Explains where an output slot got its value by following the trace backwards, from the writes of
// the slot to the captures they name and the items behind those. why_command checks the arguments
// and explain_slot runs the steps: gather_writes fills Writes, gather_sources uses its wanted ids
// to fill Sources, and print_write joins both with the report's lines. Both reads go through
// for_each_record, so they treat bad lines alike.
struct Search {
  std::string object, flag;
};
using ItemKey = std::tuple<int, int, int>;  // search, pass, item

// Calls `each` with every record of the trace; false with `error` when the
// file cannot be read or a line is not a record.
template <class Each>
bool for_each_record(const std::string& path, std::string& error, Each&& each) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the trace " + path;
    return false;
  }
  std::string line;
  // Empty lines are skipped but counted, so the number in an error is the line's number in the
  // file.
  for (size_t n = 1; std::getline(in, line); ++n) {
    if (line.empty()) continue;
    // With exceptions off, a bad line comes back as a discarded value. Records before it have
    // already been given to the caller, so its results are partial when this returns false.
    json j = json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
      error = path + ": line " + std::to_string(n) + " is not a JSON object";
      return false;
    }
    each(j);
  }
  return true;
}

// A missing or non-string field reads as empty. Texts become 8-bit to match the report's bytes.
std::string text(const json& j, const char* name) {
  auto it = j.find(name);
  return it != j.end() && it->is_string() ? to_8bit(it->get<std::string>()) : std::string();
}

int number(const json& j, const char* name) {
  auto it = j.find(name);
  return it != j.end() && it->is_number_integer() ? it->get<int>() : 0;
}

// What the first read gathers.
struct Writes {
  std::string report;
  std::map<int, Search> searches;
  // Whole records in trace order, one for each write of the slot, since print_write needs their
  // pieces.
  std::vector<json> slots;
  std::set<int64_t> wanted;  // capture ids the writes name
};

// What the second read gathers.
struct Sources {
  std::map<int64_t, ViewCapture> captures;
  std::map<ItemKey, std::string> items;
};

// A value between double quotes on one line: the lines of a value of
// several lines joined by "\n".
std::string one_line(std::string_view text) {
  std::string q = "\"";
  for (char c : text) {
    if (c == '\n')
      q += "\\n";
    else
      q += c;
  }
  return q + "\"";
}

void print_span(std::ostream& out, const ReportLines& report, const ViewCapture& c) {
  std::string_view line = report.text(c.line);
  // Empty when the report is not loaded, or the line is blank or past the end; there is then
  // nothing to point at.
  if (line.empty()) return;
  std::string shown(line);
  // One blank per control character keeps the columns; a printed tab would push the text away from
  // the carets.
  for (char& ch : shown)
    if (static_cast<unsigned char>(ch) < 0x20) ch = ' ';
  const std::string number = std::to_string(c.line);
  out << "      " << number << " | " << shown << "\n";
  out << "      " << std::string(number.size(), ' ') << " | " << std::string(c.first - 1, ' ')
      << std::string(c.last >= c.first ? c.last - c.first + 1 : 1, '^') << "\n";
}

void print_write(std::ostream& out, const Writes& w, const Sources& s, const ReportLines& report,
                 const json& slot) {
  const int search = number(slot, "search");
  auto found = w.searches.find(search);
  out << "written by search " << search;
  if (found != w.searches.end())
    out << " " << found->second.object << " (\"" << found->second.flag << "\")";
  out << ", pass " << number(slot, "pass") << ", type code " << text(slot, "code") << ": "
      << one_line(text(slot, "value")) << "\n";
  auto pieces = slot.find("pieces");
  if (pieces == slot.end() || !pieces->is_array()) return;
  for (const json& p : *pieces) {
    if (!p.is_object()) continue;
    // The presence of a text field decides that a piece is fixed text, before its captures are
    // looked at.
    if (p.contains("text")) {
      out << "  fixed text \"" << text(p, "text") << "\"\n";
      continue;
    }
    const std::string variable = text(p, "variable");
    auto ids = p.find("captures");
    if (ids == p.end() || !ids->is_array() || ids->empty()) {
      out << "  " << variable << ": no capture (the variable held no value from the report)\n";
      continue;
    }
    for (const json& id : *ids) {
      auto c = s.captures.find(id.is_number_integer() ? id.get<int64_t>() : 0);
      // Captures were gathered by the slot's own id list, so an id found in a piece alone, or one
      // without a capture record, is passed over.
      if (c == s.captures.end()) continue;
      const ViewCapture& cap = c->second;
      auto item = s.items.find({cap.search, cap.pass, cap.item});
      out << "  " << variable << " from ";
      if (item != s.items.end()) {
        out << "item " << item->second;
      } else {
        out << "a line outside the items (a start or header line)";
      }
      out << ", line " << cap.line << ", columns " << cap.first << "-" << cap.last << ": \""
          << cap.text << "\"\n";
      print_span(out, report, cap);
    }
  }
}

bool gather_writes(const std::string& path, const std::string& object, const std::string& slot,
                   Writes& w, std::string& error) {
  // Keeps every matching write, so a slot written by two searches is explained twice. An id shared
  // by both is held once.
  return for_each_record(path, error, [&](const json& j) {
    const std::string kind = text(j, "kind");
    if (kind == "load") {
      w.report = text(j, "report");
    } else if (kind == "search") {
      w.searches[number(j, "search")] = Search{text(j, "object"), text(j, "flag")};
    } else if (kind == "slot" && text(j, "object") == object && text(j, "slot") == slot) {
      auto ids = j.find("captures");
      if (ids != j.end() && ids->is_array())
        for (const json& id : *ids)
          if (id.is_number_integer()) w.wanted.insert(id.get<int64_t>());
      w.slots.push_back(j);
    }
  });
}

bool gather_sources(const std::string& path, const Writes& w, Sources& s, std::string& error) {
  // Keys of the wanted captures read so far. An item is named when such a capture came before its
  // record, so this read depends on the order of the trace.
  std::set<ItemKey> items;
  return for_each_record(path, error, [&](const json& j) {
    const std::string kind = text(j, "kind");
    if (kind == "capture") {
      auto id = j.find("id");
      if (id == j.end() || !id->is_number_integer() || !w.wanted.count(id->get<int64_t>())) return;
      ViewCapture c;
      c.id = id->get<int64_t>();
      c.search = number(j, "search");
      c.pass = number(j, "pass");
      c.item = number(j, "item");
      c.variable = text(j, "variable");
      c.line = static_cast<size_t>(std::max(number(j, "line"), 0));
      c.first = static_cast<size_t>(std::max(number(j, "first"), 1));
      c.last = static_cast<size_t>(std::max(number(j, "last"), 1));
      c.text = text(j, "text");
      items.insert({c.search, c.pass, c.item});
      s.captures[c.id] = std::move(c);
    } else if (kind == "item") {
      ItemKey key{number(j, "search"), number(j, "pass"), number(j, "item")};
      if (items.count(key)) s.items[key] = text(j, "name");
    }
  });
}

}  // namespace

std::string trace_base(std::string_view file) {
  for (std::string_view end : {std::string_view(".jsonl"), std::string_view(".html")}) {
    // Takes off one ending, and not when it is the whole name: run.html gives run, a.html.jsonl
    // gives a.html, and .html stays.
    if (file.size() > end.size() && file.substr(file.size() - end.size()) == end) {
      file.remove_suffix(end.size());
      break;
    }
  }
  return std::string(file);
}

int explain_slot(ObjectFiles& files, const std::string& output, const std::string& object,
                 const std::string& slot, const std::string& jsonl_path, std::ostream& out,
                 std::ostream& err) {
  Writes w;
  Sources s;
  std::string error;
  // The second read needs the ids from the first, and does not start if that one fails.
  if (!gather_writes(jsonl_path, object, slot, w, error) ||
      !gather_sources(jsonl_path, w, s, error)) {
    err << "kivra: " << error << "\n";
    return kExitFailed;
  }
  if (w.slots.empty()) {
    err << "kivra: the trace " << jsonl_path << " holds no write of slot \"" << slot
        << "\" of object \"" << object << "\"\n";
    return kExitFailed;
  }
  out << object << " / " << slot;
  // The value in the output file is shown beside the trace's account. If the file or slot cannot
  // be read, a note says so and the writes are still explained.
  if (files.open_read(output) == 0) {
    std::string value;
    double n = 0;
    if (files.read_slot(output, object, slot, value, n) == kSlotRead) {
      out << " in " << output << ": " << one_line(value) << "\n";
    } else {
      out << ": not in " << output << "\n";
    }
    files.close_discard(output);
  } else {
    std::string problem = object_file_problem(output);
    out << ": " << (problem.empty() ? output + " cannot be read" : problem) << "\n";
  }
  ReportLines report;
  // Without the report, the writes are printed without their marked lines and the result stays
  // kExitOk.
  if (!report.load(w.report)) out << "(the report " << w.report << " cannot be read)\n";
  for (const json& write : w.slots) print_write(out, w, s, report, write);
  return kExitOk;
}

int why_command(ObjectFiles& files, const std::vector<std::string>& args, std::ostream& out,
                std::ostream& err) {
  std::vector<std::string> names;
  std::string trace;
  for (size_t i = 0; i < args.size(); ++i) {
    // A last --trace without a value lands among the names; with no other --trace, trace stays
    // empty and the call is a usage error. If given twice, the later one counts.
    if (args[i] == "--trace" && i + 1 < args.size()) {
      trace = args[++i];
    } else if (args[i].rfind("--trace=", 0) == 0) {
      trace = args[i].substr(8);
    } else {
      names.push_back(args[i]);
    }
  }
  if (names.size() != 3 || trace.empty()) {
    err << "kivra: why: expected OBJ OBJECT SLOT --trace FILE\n";
    return kExitUsage;
  }
  // The page's name works as well as the trace's: run, run.jsonl and run.html all lead to
  // run.jsonl.
  std::string jsonl = trace_base(trace) + ".jsonl";
  if (std::string problem = text_file_problem(jsonl); !problem.empty()) {
    err << "kivra: why: " << problem << "\n";
    return kExitFailed;
  }
  return explain_slot(files, object_path_argument(names[0]), names[1], names[2], jsonl, out, err);
}

}  // namespace kivra

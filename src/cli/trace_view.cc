// Reads the records of a load trace into a TraceView, pass by pass: the
// records of a pass are gathered until its block record closes it, and the
// pass is then kept or, past the limits, only counted.
#include "cli/trace_view.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace kivra {
namespace {

using nlohmann::json;

std::string text_of(const json& j, const char* name) {
  auto it = j.find(name);
  return it != j.end() && it->is_string() ? to_8bit(it->get<std::string>()) : std::string();
}

int64_t number_of(const json& j, const char* name) {
  auto it = j.find(name);
  return it != j.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

size_t line_of(const json& j, const char* name = "line") {
  return static_cast<size_t>(std::max<int64_t>(number_of(j, name), 0));
}

std::vector<int64_t> ids_of(const json& j) {
  std::vector<int64_t> ids;
  auto it = j.find("captures");
  if (it == j.end() || !it->is_array()) return ids;
  for (const json& id : *it)
    if (id.is_number_integer()) ids.push_back(id.get<int64_t>());
  return ids;
}

ViewCapture capture_of(const json& j) {
  ViewCapture c;
  c.id = number_of(j, "id");
  c.search = static_cast<int>(number_of(j, "search"));
  c.pass = static_cast<int>(number_of(j, "pass"));
  c.item = static_cast<int>(number_of(j, "item"));
  c.variable = text_of(j, "variable");
  c.line = line_of(j);
  c.first = line_of(j, "first");
  c.last = line_of(j, "last");
  c.text = text_of(j, "text");
  c.value = text_of(j, "value");
  std::string code = text_of(j, "code");
  c.code = code.empty() ? 'c' : code[0];
  return c;
}

ViewSlot slot_of(const json& j) {
  ViewSlot s;
  s.search = static_cast<int>(number_of(j, "search"));
  s.pass = static_cast<int>(number_of(j, "pass"));
  s.object = text_of(j, "object");
  s.slot = text_of(j, "slot");
  std::string code = text_of(j, "code");
  s.code = code.empty() ? 'c' : code[0];
  s.value = text_of(j, "value");
  if (auto it = j.find("pieces"); it != j.end() && it->is_array()) {
    for (const json& p : *it) {
      if (!p.is_object()) continue;
      s.pieces.push_back(ViewPiece{text_of(p, "variable"), text_of(p, "text"), ids_of(p)});
    }
  }
  s.captures = ids_of(j);
  return s;
}

ViewColumns columns_of(const json& j) {
  ViewColumns t;
  t.line = line_of(j);
  if (auto it = j.find("columns"); it != j.end() && it->is_array()) {
    for (const json& c : *it) {
      if (c.is_object())
        t.columns.push_back({text_of(c, "label"), line_of(c, "first"), line_of(c, "last")});
    }
  }
  return t;
}

// Gathers the records of one pass and keeps the pass when it fits.
class ViewBuilder {
 public:
  ViewBuilder(const TraceLimits& limits, TraceView& view) : limits_(limits), view_(view) {}

  void add(const json& j) {
    const std::string kind = text_of(j, "kind");
    if (kind == "load") {
      view_.report = text_of(j, "report");
      view_.report_lines = line_of(j, "lines");
    } else if (kind == "search") {
      close_pass();
      view_.searches.push_back(ViewSearch{static_cast<int>(number_of(j, "search")),
                                          text_of(j, "object"),
                                          text_of(j, "flag"),
                                          {},
                                          0});
    } else if (kind == "pass") {
      close_pass();
      open_ = true;
      pass_ = ViewPass{};
      pass_.pass = static_cast<int>(number_of(j, "pass"));
    } else if (kind == "block") {
      pass_.first = line_of(j, "first");
      pass_.last = line_of(j, "last");
      close_pass();
    } else if (kind == "end") {
      close_pass();
      view_.ended = true;
    } else if (kind == "slot") {
      add_slot(slot_of(j));
    } else if (open_) {
      add_to_pass(kind, j);
    }
  }

  // True when records of `kind` can no longer change the view but by their
  // count: the contents of passes once the blocks are full.
  bool skips(std::string_view kind) const {
    return full_ && (kind == "bound" || kind == "item" || kind == "match" || kind == "capture" ||
                     kind == "cell" || kind == "columns");
  }
  bool objects_full() const { return view_.objects.size() >= limits_.max_objects; }
  // Counts a slot of the object `object` (named as the trace writes it)
  // when the object is past the limit; false when it is one the view keeps.
  bool count_dropped_object(std::string_view object) {
    if (object_index_.count(std::string(object)) != 0) return false;
    dropped_.insert(std::string(object));
    view_.objects_dropped = dropped_.size();
    return true;
  }

  void close_pass() {
    if (!open_) return;
    open_ = false;
    if (pass_.first == 0 || view_.searches.empty()) return;
    const size_t shown = std::min(pass_.last - pass_.first + 1, limits_.max_block_lines);
    std::set<size_t> outside;  // header lines, shown beside the block
    for (const ViewCapture& c : pass_.captures)
      if (c.line < pass_.first || c.line >= pass_.first + shown) outside.insert(c.line);
    const size_t lines = shown + outside.size();
    ViewSearch& search = view_.searches.back();
    // Once a block does not fit, no later one is kept either: the page
    // shows the load's first blocks.
    if (full_ || view_.lines_kept + lines > limits_.max_lines) {
      full_ = true;
      ++search.passes_dropped;
      return;
    }
    view_.lines_kept += lines;
    for (const ViewCapture& c : pass_.captures) {
      view_.kept_captures.insert(c.id);
      view_.capture_by_id[c.id] = c;
    }
    search.passes.push_back(std::move(pass_));
  }

 private:
  void add_to_pass(const std::string& kind, const json& j) {
    if (kind == "bound") {
      pass_.bounds.push_back({text_of(j, "bound"), text_of(j, "pattern"), line_of(j)});
    } else if (kind == "item") {
      pass_.items.push_back({static_cast<int>(number_of(j, "item")), text_of(j, "name"),
                             text_of(j, "outcome"), line_of(j)});
    } else if (kind == "match") {
      pass_.matched.emplace(line_of(j), static_cast<int>(number_of(j, "item")));
    } else if (kind == "capture") {
      pass_.captures.push_back(capture_of(j));
    } else if (kind == "cell") {
      pass_.cells.push_back({static_cast<int>(number_of(j, "item")), line_of(j),
                             static_cast<int>(number_of(j, "column")), line_of(j, "first"),
                             line_of(j, "last")});
    } else if (kind == "columns") {
      pass_.tables.push_back(columns_of(j));
    }
  }

  void add_slot(ViewSlot slot) {
    auto it = object_index_.find(slot.object);
    if (it == object_index_.end()) {
      if (view_.objects.size() >= limits_.max_objects) {
        dropped_.insert(slot.object);
        view_.objects_dropped = dropped_.size();
        return;
      }
      it = object_index_.emplace(slot.object, view_.objects.size()).first;
      view_.objects.push_back(ViewObject{slot.object, {}});
    }
    view_.objects[it->second].slots.push_back(std::move(slot));
  }

  const TraceLimits& limits_;
  TraceView& view_;
  bool open_ = false;
  ViewPass pass_;
  std::unordered_map<std::string, size_t> object_index_;
  std::set<std::string> dropped_;  // objects past the limit
  bool full_ = false;              // no further block is kept
};

// The text of the string field `name` of a record as the trace writer
// writes it (escapes left as they are), when the record begins with it or
// holds it; false for other writing.
bool raw_field(std::string_view record, std::string_view name, std::string_view& value) {
  const std::string key = "\"" + std::string(name) + "\":\"";
  const size_t at = record.find(key);
  if (at == std::string_view::npos) return false;
  const size_t begin = at + key.size();
  for (size_t i = begin; i < record.size(); ++i) {
    if (record[i] == '\\') {
      ++i;
    } else if (record[i] == '"') {
      value = record.substr(begin, i - begin);
      return true;
    }
  }
  return false;
}

}  // namespace

std::string to_8bit(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    // U+0080 to U+00FF are two bytes, C2 or C3 and a continuation byte.
    if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size() &&
        (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
      out.push_back(static_cast<char>(((c & 0x03) << 6) | (utf8[i + 1] & 0x3F)));
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

bool read_trace_view(std::istream& in, const TraceLimits& limits, TraceView& view,
                     std::string& error) {
  ViewBuilder builder(limits, view);
  std::string line;
  for (size_t n = 1; std::getline(in, line); ++n) {
    if (line.empty()) continue;
    // Records past the page's limits are only counted: their kind (the
    // writer puts it first) and an object's name are read without a parse.
    std::string_view kind, object;
    if (line.rfind("{\"kind\":\"", 0) == 0 && raw_field(line, "kind", kind)) {
      if (builder.skips(kind)) continue;
      if (kind == "slot" && builder.objects_full() && raw_field(line, "object", object) &&
          builder.count_dropped_object(object)) {
        continue;
      }
    }
    json j = json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
      error = "line " + std::to_string(n) + " of the trace is not a JSON object";
      return false;
    }
    builder.add(j);
  }
  builder.close_pass();
  return true;
}

bool ReportLines::load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return loaded_ = false;
  std::ostringstream ss;
  ss << in.rdbuf();
  data_ = ss.str();
  index_.build_from_text(data_);
  return loaded_ = !in.bad();
}

std::string_view ReportLines::text(size_t line) const {
  if (!loaded_ || line == 0 || line > index_.line_count()) return {};
  const auto begin = static_cast<size_t>(index_.start_of(line));
  const auto end = static_cast<size_t>(index_.start_of(line + 1));
  std::string_view t = std::string_view(data_).substr(begin, end - begin);
  if (!t.empty() && t.back() == '\n') t.remove_suffix(1);
  if (!t.empty() && t.back() == '\r') t.remove_suffix(1);
  return t;
}

}  // namespace kivra

// Reading a search item of the mapping specification: its search pattern
// into the current pattern, its start and stop, and for list items the
// patterns of the list lines.
#include <string>
#include <vector>

#include "host/text_list.h"
#include "pattern/templates.h"
#include "spec/search_object.h"

namespace kivra {
namespace {

constexpr size_t kPatternText = 6143;  // the current pattern's capacity
constexpr size_t kText = kPieceLimit;

// The slot's text cut to `limit` characters (with a warning); empty when absent.
void read_text(SpecRun& run, std::string_view object, std::string_view slot, std::string& field,
               size_t limit) {
  double number = 0;
  run.host.files->read_slot(run.spec_path, object, slot, field, number);
  if (field.size() > limit) {
    field.resize(limit);
    log_issue(run, object, "Slot value too long, cut to " + std::to_string(limit) + " characters",
              slot, 0);
  }
}

int read_int(SpecRun& run, std::string_view object, std::string_view slot) {
  std::string text;
  read_text(run, object, slot, text, kText);
  return text_to_int(text);
}

bool is_scroll_kind(std::string_view kind) {
  return kind == "scroll" || kind == "scroll last" || kind == "scroll line num" ||
         kind == "scroll continue";
}

}  // namespace

namespace {

void read_item_from_spec(SpecRun& run, std::string_view name) {
  SearchItem& item = run.item;
  read_text(run, name, "search pattern", run.cur_pattern, kPatternText);
  read_text(run, name, "start pattern", item.start_pattern, kText);
  read_text(run, name, "stop pattern", item.stop_pattern, kText);
  read_text(run, name, "special type", item.special_type, kText);
  if (is_scroll_kind(item.special_type)) {
    read_text(run, name, "scroll pattern", item.scroll_pattern, kText);
    read_text(run, name, "alternate scroll", item.alternate_scroll, kText);
    read_text(run, name, "stop scroll", item.stop_scroll, kText);
    run.search.top_skip_size = read_int(run, name, "top skip size");
    item.scroll_line_num = read_int(run, name, "scroll line num");
  } else {
    // "scroll line num" keeps its value: only scroll line num items use it.
    item.scroll_pattern.clear();
    item.alternate_scroll.clear();
    item.stop_scroll.clear();
    run.search.top_skip_size = 0;
  }
}

// to = from. Most fields of most items are empty: an empty text replaced by
// an empty one costs no call.
void assign_field(std::string& to, const std::string& from) {
  if (to.empty() && from.empty()) return;
  to.assign(from);
}

// Gives the run the item as read_item_from_spec left it. The texts are
// assigned into the run's strings, which keep their capacity.
void apply_item(SpecRun& run, const ItemDefinition& d) {
  SearchItem& item = run.item;
  run.cur_pattern.assign(d.plain ? d.substituted : d.pattern);
  run.item_pattern_substituted = d.plain;
  assign_field(item.start_pattern, d.item.start_pattern);
  assign_field(item.stop_pattern, d.item.stop_pattern);
  assign_field(item.special_type, d.item.special_type);
  assign_field(item.scroll_pattern, d.item.scroll_pattern);
  assign_field(item.alternate_scroll, d.item.alternate_scroll);
  assign_field(item.stop_scroll, d.item.stop_scroll);
  if (d.scroll) item.scroll_line_num = d.item.scroll_line_num;
  run.search.top_skip_size = d.top_skip_size;
}

}  // namespace

ItemDefinition* read_search_item(SpecRun& run, std::string_view name) {
  // Nothing writes to the specification while the variables are in memory,
  // so an item reads the same at every pass of a search.
  const bool cached = run.object_in_memory;
  if (cached) {
    // Passes take the items in the same order: the one after the last one
    // read is tried first.
    std::vector<ItemDefinition>& items = run.definitions.items;
    size_t& next = run.definitions.next_item;
    if (next < items.size() && items[next].name == name) {
      apply_item(run, items[next]);
      return &items[next++];
    }
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].name == name) {
        next = i + 1;
        apply_item(run, items[i]);
        return &items[i];
      }
    }
  }
  read_item_from_spec(run, name);
  run.item_pattern_substituted = false;
  if (!cached) return nullptr;
  ItemDefinition d;
  d.name.assign(name);
  d.pattern = run.cur_pattern;
  d.plain = !has_variable_reference(d.pattern);
  if (d.plain) {
    d.substituted = d.pattern;
    if (!d.substituted.empty() && d.substituted.back() != '\n') d.substituted.push_back('\n');
  }
  d.item = run.item;
  d.scroll = is_scroll_kind(run.item.special_type);
  d.top_skip_size = run.search.top_skip_size;
  run.definitions.items.push_back(std::move(d));
  run.definitions.next_item = run.definitions.items.size();
  return &run.definitions.items.back();
}

}  // namespace kivra

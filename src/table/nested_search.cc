// The nested table searches: each block of the table becomes a child object
// whose slots are named by the labels of the block's rows (or a list slot of
// the block's owner in list format).
#include "table/nested_search.h"

#include <utility>

#include "host/text_list.h"
#include "pattern/numbers.h"

namespace kivra {
namespace {

constexpr std::string_view kOtherObject = "_other_object_";

// The texts of the names as loaded, before any block expanded them.
struct LoadedNames {
  std::string start_pattern, embeded_object, child_object, child_reference;
};

bool matches(NestedSearch& n, const std::string& pattern, std::string_view line) {
  return n.env.match(pattern, line) == 0;
}

// The index of the first line from `v` that matches `pattern`, its captures
// stored; -1 when none does.
int find_block_start(NestedSearch& n, const std::string& pattern, size_t v) {
  for (size_t i = v; i < n.lines.size(); ++i) {
    if (matches(n, pattern, n.lines[i])) {
      n.env.store_captures(kStoreReplace);
      return static_cast<int>(i);
    }
  }
  return -1;
}

// The block's embeded object, made with its item model, name and units
// references when the output does not have it yet.
void make_embeded_owner(NestedSearch& n) {
  const std::string& owner = n.object.embeded_object;
  if (n.out.has_object(owner)) return;
  n.out.create_object(owner);
  n.out.write_slot(owner, "ITEM MODEL", kStoreReplace, n.object.embeded_item_model);
  n.out.write_slot(owner, "object name", kStoreReplace, owner);
  n.out.add_member(kOtherObject, owner);
  for (auto [slot, text] :
       {std::pair{"units object reference", n.units_object_reference},
        std::pair{"units cross reference name", n.units_cross_reference_name}}) {
    if (text.empty()) continue;
    std::string name(text);
    n.env.expand_name_template(name);
    n.out.write_slot(owner, slot, kStoreReplace, name);
  }
}

// The label of a row: its first cell, a final colon made a blank, then what
// "nested label filter" captures and the "slot suffix".
std::string row_label(NestedSearch& n, std::string_view line) {
  TableSearchObject& o = n.object;
  std::string label(cut_cell(line, n.layout, 0));
  if (!label.empty() && label.back() == ':') label.back() = ' ';
  if (!o.nested_label_filter.empty() && matches(n, o.nested_label_filter, label))
    n.out.captured_value("#NESTED_LABEL_VAR", label);
  if (!o.slot_suffix.empty() && !label.empty()) {
    // Expanded in place: the values at the first labelled row fix the suffix.
    n.env.expand_name_template(o.slot_suffix);
    label += o.slot_suffix;
  }
  return label;
}

bool passed_over(NestedSearch& n, std::string_view line) {
  const TableSearchObject& o = n.object;
  if (!o.skip_nested_pattern.empty() && matches(n, o.skip_nested_pattern, line)) return true;
  if (!o.skip_nested_pattern2.empty() && matches(n, o.skip_nested_pattern2, line)) return true;
  return !o.force_nested_pattern.empty() && !matches(n, o.force_nested_pattern, line);
}

// Writes the row's value under its label: appended to the owner's list slot
// in list format, else into the child object, a number normalised. A row
// whose slot would have no name writes nothing.
void write_row(NestedSearch& n, std::string_view owner, std::string_view line) {
  const TableSearchObject& o = n.object;
  const std::string label = row_label(n, line);
  std::string value(cut_cell(line, n.layout, o.current_column));
  if (!o.nested_cell_filter.empty()) {
    if (!matches(n, o.nested_cell_filter, value)) return;
    n.out.captured_value("#NESTED_CELL_VAR", value);
  }
  if (o.nested_list_format) {
    const std::string& slot = o.nested_list_reference.empty() ? label : o.nested_list_reference;
    if (!slot.empty()) n.out.write_slot(owner, slot, kStoreAppend, value);
    return;
  }
  if (label.empty()) return;
  double number = 0;
  is_number_text(value, number);
  n.out.write_slot(o.child_object, label, kStoreReplace, value);
}

enum class BlockEnd { kStopLine, kLinesUsedUp };

// The rows of a block from line `v`; at a stop line, `v` is its index.
BlockEnd run_rows(NestedSearch& n, std::string_view owner, size_t& v) {
  for (; v < n.lines.size(); ++v) {
    const std::string& line = n.lines[v];
    if (!n.object.stop_pattern.empty() && matches(n, n.object.stop_pattern, line))
      return BlockEnd::kStopLine;
    if (!passed_over(n, line)) write_row(n, owner, line);
  }
  return BlockEnd::kLinesUsedUp;
}

// Opens the block at line `v`: its start line (when it has a start
// pattern), its names expanded, its owner and child object made. Returns
// the index of the line that opened it (its start line, or its first line),
// or -1 when the start line is missing; `v` is then its first row.
int open_block(NestedSearch& n, bool embeded, const LoadedNames& names, const LoadedNames& loaded,
               size_t& v, std::string& owner) {
  TableSearchObject& o = n.object;
  if (embeded) {
    o.embeded_object = names.embeded_object;
    o.child_object = names.child_object;
    o.child_reference = loaded.child_reference;
  }
  size_t opened = v;
  if (!names.start_pattern.empty()) {
    const int start = find_block_start(n, names.start_pattern, v);
    if (start < 0) return -1;
    opened = static_cast<size_t>(start);
    v = opened + 1;
  }
  if (embeded) n.env.expand_name_template(o.embeded_object);
  n.env.expand_name_template(o.child_object);
  n.env.expand_name_template(o.child_reference);
  if (embeded) make_embeded_owner(n);
  owner = embeded ? std::string_view(o.embeded_object) : n.owner;
  if (!o.nested_list_format) {
    n.out.write_slot(owner, o.child_reference, kStoreReplace, o.child_object);
    n.out.create_object(o.child_object);
  }
  return static_cast<int>(opened);
}

}  // namespace

int run_nested_table_search(NestedSearch& n, NestedKind kind) {
  TableSearchObject& o = n.object;
  const bool embeded = kind == NestedKind::kEmbeded;
  const LoadedNames loaded{o.start_pattern, o.embeded_object, o.child_object, o.child_reference};
  LoadedNames first = loaded;
  if (embeded && n.embedded_header_found) {
    first.start_pattern = o.embeded_only_first_start_pattern;
    first.embeded_object = o.embeded_only_first_object;
    first.child_object = o.embeded_only_first_child_object;
  }
  size_t v = 1;
  std::string owner;
  for (bool first_block = true;; first_block = false) {
    const int opened = open_block(n, embeded, first_block ? first : loaded, loaded, v, owner);
    if (opened < 0) return 0;
    const BlockEnd end = run_rows(n, owner, v);
    if (!embeded) return 1;
    // A block that used up the table leaves nothing for the next one.
    if (end == BlockEnd::kLinesUsedUp) return 0;
    // The next start search begins at the line before the stop line, so
    // that the stop line may open the next block; but never at or before
    // the line that opened this one, which would find this block again.
    const size_t next = v - 1;
    v = next > static_cast<size_t>(opened) ? next : static_cast<size_t>(opened) + 1;
  }
}

bool RunNestedEnv::has_object(std::string_view object) {
  return run_.host.files->object_exists(run_.output_path, object);
}

void RunNestedEnv::create_object(std::string_view object) {
  run_.host.files->create_object(run_.output_path, object);
}

void RunNestedEnv::add_member(std::string_view list, std::string_view member) {
  run_.host.files->add_member(run_.output_path, list, member);
}

void RunNestedEnv::write_slot(std::string_view object, std::string_view slot, char type,
                              std::string_view text) {
  run_.host.files->write_slot(run_.output_path, object, slot, type, text, 0);
}

bool RunNestedEnv::captured_value(std::string_view name, std::string& value) {
  std::string n, v;
  while (run_.captures.take(n, v)) {
    if (n == name) {
      value.assign(trim_view(v));
      return true;
    }
  }
  return false;
}

}  // namespace kivra

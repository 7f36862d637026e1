// The pieces of traced slot writes, as views into the definitions; the
// variable names they need ('#' for the '&' or '_' of a reference) are made
// in a buffer that lives for the call.
#include "capture/slot_trace.h"

#include <cassert>
#include <deque>

#include "host/text_list.h"

namespace kivra {
namespace {

// Names made for the pieces of one write; a deque keeps them in place.
using NameBuffer = std::deque<std::string>;

// Swaps the reference's first character for '#', so "&FLOW" and "_FLOW" both give "#FLOW". The
// reference must not be empty, and the returned view lasts only as long as `names`.
std::string_view variable_for(NameBuffer& names, std::string_view reference) {
  names.emplace_back(1, '#');
  names.back().append(reference.substr(1));
  return names.back();
}

// The sink gets views into the caller's strings and name buffer, so both must outlive this call.
void tell(CaptureRun& run, std::string_view object, std::string_view slot, char code,
          std::string_view value, const std::vector<TracePiece>& pieces) {
  assert(run.host.trace != nullptr);
  run.host.trace->slot_written(TraceSlot{object, slot, code, value, pieces});
}

}  // namespace

void trace_composed_slot(CaptureRun& run, std::string_view object, std::string_view slot, char code,
                         std::string_view value, const std::vector<std::string>& pieces) {
  NameBuffer names;
  std::vector<TracePiece> traced;
  for (const std::string& piece : pieces) {
    // Tested before the single '&': "&&text" would otherwise be traced as a variable named
    // "#&text".
    if (piece.substr(0, 2) == "&&") {
      std::string_view text = trim_view(std::string_view(piece).substr(2));
      // Quotes are stripped as append_concatenated does; the size test keeps a lone quote from
      // counting as both opening and closing.
      if (text.size() > 1 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
      traced.push_back({{}, text});
    } else if (!piece.empty() && piece[0] == '&') {
      traced.push_back({variable_for(names, piece), {}});
    } else if (!piece.empty() && piece[0] == '#') {
      // Already in '#' form, so the view goes straight to the caller's piece without a buffered
      // name.
      traced.push_back({piece, {}});
    } else {
      traced.push_back({{}, piece});
    }
  }
  tell(run, object, slot, code, value, traced);
}

void trace_template_slot(CaptureRun& run, std::string_view object, std::string_view slot, char code,
                         std::string_view value, std::string_view name_template) {
  NameBuffer names;
  std::vector<TracePiece> traced;
  std::string_view list = name_template;
  while (list.find_first_not_of('\n') != std::string_view::npos) {
    const size_t nl = list.find('\n');
    std::string_view item = list.substr(0, nl);
    list = nl == std::string_view::npos ? std::string_view() : list.substr(nl + 1);
    // Only '_' before a capital letter marks a variable: "_FLOW" does, while "_flow" is traced as
    // text.
    if (item.size() >= 2 && item[0] == '_' && item[1] >= 'A' && item[1] <= 'Z') {
      traced.push_back({variable_for(names, item), {}});
    } else if (!item.empty()) {
      // The text ends at the next quote, so "Unit" in quotes gives Unit; with no quote left, find
      // returns npos and the whole item is kept.
      if (item[0] == '"') item = item.substr(1);
      traced.push_back({{}, item.substr(0, item.find('"'))});
    }
  }
  tell(run, object, slot, code, value, traced);
}

void trace_text_slot(CaptureRun& run, std::string_view object, std::string_view slot, char code,
                     std::string_view value) {
  // The value is its own single piece, with no variable named.
  tell(run, object, slot, code, value, {TracePiece{{}, value}});
}

}  // namespace kivra

// The selection dialog of the preview.
#include <algorithm>
#include <string>
#include <vector>

#include "preview/preview.h"
#include "preview/selection_file.h"

namespace kivra {
namespace {

using Names = std::vector<std::string>;

Names members(ObjectFiles& files, std::string_view file, std::string_view object) {
  std::optional<Names> names = files.load_members(file, object);
  return names ? std::move(*names) : Names{};
}

bool erase_name(Names& list, const std::string& name) {
  auto it = std::find(list.begin(), list.end(), name);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

// The found models not chosen last time on the left, those chosen last time
// and found again on the right (in the order of the last choice); models
// chosen last time that are not found now are offered on neither side.
// Without a last choice every found model is on the right.
SelectionRecord offer(const Names& found, const Names& last) {
  SelectionRecord r{"Load Preview",
                    "Select the simulator models to be loaded",
                    "Simulator Models not Selected",
                    "Selected Simulator Models",
                    {},
                    {}};
  if (last.empty()) {
    r.right = found;
    return r;
  }
  r.left = found;
  r.right = last;
  for (const std::string& model : last) {
    if (!erase_name(r.left, model)) erase_name(r.right, model);
  }
  return r;
}

}  // namespace

PreviewOutcome select_preview_models(ObjectFiles& files, SelectionDialog* dialog, intptr_t parent,
                                     std::string_view selection, std::string& error) {
  if (!open_selection_file(files, selection, false, error)) return PreviewOutcome::kFailed;
  SelectionRecord record = offer(members(files, selection, kSelectedItems),
                                 members(files, selection, kLastRunSelections));
  int confirmed = dialog != nullptr ? dialog->select_items(parent, record) : 1;
  if (confirmed == 0) {
    files.close_discard(selection);
    return PreviewOutcome::kDeclined;
  }
  files.store_members(selection, kSelectedItems, record.right);
  files.store_members(selection, kLastRunSelections, record.right);
  if (!keep_selection_file(files, selection, error)) return PreviewOutcome::kFailed;
  return PreviewOutcome::kLoad;
}

}  // namespace kivra

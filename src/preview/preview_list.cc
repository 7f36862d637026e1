// The preview search list: written by the preview, read by the load.
#include <string>

#include "host/text_list.h"
#include "preview/preview.h"
#include "preview/selection_file.h"

namespace kivra {
namespace {

// Writes `search` as the next numbered slot of the preview search list.
void append_search(ObjectFiles& files, std::string_view selection, int& n,
                   std::string_view search) {
  files.write_slot(selection, kPreviewSearches, std::to_string(n), 'c', search, 0);
  ++n;
}

// Appends the slot names of `object` of the specification; a model whose
// object cannot be listed contributes nothing.
void append_searches_of(ObjectFiles& files, std::string_view spec, std::string_view selection,
                        std::string_view object, int& n) {
  std::string names, name;
  if (files.slot_names(spec, object, names) != 0) return;
  while (take_first_item(names, name) == 0) append_search(files, selection, n, name);
}

// Runs `read` with the selection file open, opening it for reading only when
// the run does not already have it open. False when it cannot be opened.
template <typename Read>
bool with_selection(ObjectFiles& files, std::string_view selection, Read read) {
  if (files.is_open(selection)) {
    read();
    return true;
  }
  if (files.open_read(selection) != 0) return false;
  read();
  files.close_discard(selection);
  return true;
}

}  // namespace

bool build_preview_search_list(ObjectFiles& files, std::string_view spec,
                               std::string_view selection, std::string& error) {
  if (files.open_read(spec) != 0) {
    error = "cannot open the specification file " + std::string(spec);
    return false;
  }
  if (!open_selection_file(files, selection, false, error)) {
    files.close_discard(spec);
    return false;
  }
  std::string models, model, reference;
  files.slot_names(selection, kSelectedItems, models);
  files.delete_object(selection, kPreviewSearches);
  files.create_object(selection, kPreviewSearches);
  int n = 1;
  append_searches_of(files, spec, selection, kMandatorySearches, n);
  double number = 0;
  while (take_first_item(models, model) == 0) {
    files.read_slot(spec, kModelSearchReferences, model, reference, number);
    if (!reference.empty()) append_searches_of(files, spec, selection, reference, n);
  }
  files.close_discard(spec);
  return keep_selection_file(files, selection, error);
}

bool read_preview_search_list(ObjectFiles& files, std::string_view selection, std::string& labels) {
  bool listed = false;
  with_selection(files, selection,
                 [&] { listed = files.slot_names(selection, kPreviewSearches, labels) == 0; });
  return listed;
}

std::string read_preview_search(ObjectFiles& files, std::string_view selection,
                                std::string_view label) {
  std::string name;
  double number = 0;
  with_selection(files, selection,
                 [&] { files.read_slot(selection, kPreviewSearches, label, name, number); });
  return name;
}

}  // namespace kivra

// The flowsheet lists of the specification file ("stream_list",
// "_equipment_") as the table searches walk them, and the variables that
// name the current stream or equipment item.
#ifndef KIVRA_TABLE_FLOWSHEET_LISTS_H_
#define KIVRA_TABLE_FLOWSHEET_LISTS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "capture/variable_store.h"
#include "host/object_file.h"

namespace kivra {

inline constexpr std::string_view kStreamList = "stream_list";
inline constexpr std::string_view kStreamListCopy = "stream_list_copy";
inline constexpr std::string_view kEquipmentList = "_equipment_";

// A list object of the specification file (its slot names are its members)
// held in memory while a search goes through it: taking the first member
// and removing members cost no rewrite of the object each. store() writes
// the members left back over the object, their texts and numbers kept.
class FlowsheetList {
 public:
  void load(CaptureRun& run, std::string_view list);
  void store(CaptureRun& run);
  // The first member left into `name`; false (and `name` empty) when none is.
  bool first(std::string& name);
  int count() const { return count_; }
  bool contains(std::string_view name) const;
  // Where `name` stands in the list as loaded (kAbsent when it is not a
  // member), and whether the member there is still in the list: a name
  // looked up once is tested again without a look-up.
  static constexpr size_t kAbsent = static_cast<size_t>(-1);
  size_t position_of(std::string_view name) const;
  bool holds(size_t position) const { return position != kAbsent && !removed_[position]; }
  // Removes `name`; an absent member is no error.
  void remove(std::string_view name);

 private:
  std::string_view name_at(size_t position) const {
    return std::string_view(names_).substr(name_starts_[position],
                                           name_starts_[position + 1] - name_starts_[position]);
  }
  size_t home_of(std::string_view name) const;

  // A list may hold every stream of a large report: the names are kept one
  // after the other, and only the members with a text or a number other
  // than +0 keep them apart.
  struct Extra {
    size_t position;
    std::string text;
    double number;
  };
  std::string list_;
  std::string names_;
  std::vector<size_t> name_starts_;  // one more than the members: the end
  std::vector<Extra> extras_;        // in ascending positions
  std::vector<bool> removed_;
  // The positions by their names' hashes (open addressing, a power of two
  // long, at most half full); a slot holds its position + 1, 0 when empty.
  std::vector<uint32_t> index_;
  size_t front_ = 0;  // no member before it is left
  int count_ = 0;
  bool changed_ = false;
};

// Gives the variable `name` the value `text`, replacing it: in the in-memory
// lists (absent lists take nothing) or as a slot of the variable object.
void set_variable(CaptureRun& run, std::string_view name, std::string_view text);
// Empties the variable store: the in-memory lists (when they exist), or the
// variable object of the specification file, made again empty.
void empty_variable_store(CaptureRun& run);

}  // namespace kivra

#endif  // KIVRA_TABLE_FLOWSHEET_LISTS_H_

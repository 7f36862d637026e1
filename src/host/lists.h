// Lists of texts and name/value lists, as the loader's host list library
// offers them. Indexes count from 0.
#ifndef KIVRA_HOST_LISTS_H_
#define KIVRA_HOST_LISTS_H_

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kivra {

using TextVector = std::vector<std::string>;

// Builds a list of the items of a text list.
TextVector list_from_text_list(std::string_view text_list);
// True when an entry equals `text`.
bool list_member(const TextVector& list, std::string_view text);

// Two lists kept in step: value i belongs to name i. Lookups by name are
// hashed; order is the order of first insertion.
class NameValueList {
 public:
  // The value paired with `name`, or nullptr.
  const std::string* get(std::string_view name) const;
  // Adds the pair, or replaces the value of an existing name.
  void set(std::string_view name, std::string_view value);
  std::string* get_mutable(std::string_view name);
  // Removes the pair; absent is no error.
  void erase(std::string_view name);
  void clear();
  size_t size() const { return names_.size(); }
  const std::string& name_at(size_t i) const { return names_[i]; }
  const std::string& value_at(size_t i) const { return values_[i]; }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::vector<std::string> names_;
  std::vector<std::string> values_;
  std::unordered_map<std::string, size_t, Hash, std::equal_to<>> index_;
};

}  // namespace kivra

#endif  // KIVRA_HOST_LISTS_H_

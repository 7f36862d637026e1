// The slots column of an object row, both ways.
//
// The input is first read as a column: it must be refused with a message or
// read, and what is read, written again, must read back to the same slots.
// The same bytes then make slots of their own (names, 8-bit texts with NULs,
// numbers of every kind, NaN, the infinities and -0 included), which must
// read back exactly from the column written for them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host/object_file_row.h"

namespace {

using kivra::objfile::Object;
using kivra::objfile::read_slots_column;
using kivra::objfile::Slot;

bool same_number(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

bool same_slots(const std::vector<Slot>& a, const std::vector<Slot>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].text != b[i].text || !same_number(a[i].number, b[i].number))
      return false;
  }
  return true;
}

// Writes `slots` and reads them back; aborts when they differ or the text
// written is not the pure ASCII the column promises.
void check_round_trip(const std::vector<Slot>& slots) {
  std::string column;
  kivra::objfile::append_slots_column(column, slots);
  for (char c : column) {
    if (c < 0x20 || c >= 0x7F) std::abort();
  }
  Object object;
  std::string error;
  if (!read_slots_column(column, object, error)) std::abort();
  if (!same_slots(object.slots, slots)) std::abort();
  for (size_t i = 0; i < slots.size(); ++i) {
    if (object.find(slots[i].name) != static_cast<int>(i)) std::abort();
  }
}

// Reads the input as bytes of slot fields.
class Source {
 public:
  Source(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::string text() {
    size_t n = byte() % 24;
    n = std::min(n, size_ - std::min(pos_, size_));
    std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return s;
  }
  double number() {
    switch (byte() % 8) {
      case 0: return 0;
      case 1: return -0.0;
      case 2: return std::nan("");
      case 3: return HUGE_VAL;
      case 4: return -HUGE_VAL;
      case 5: return static_cast<int8_t>(byte());
      default: {  // any bit pattern: subnormals, extremes, NaNs with payloads
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = bits << 8 | byte();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
      }
    }
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Object object;
  std::string error;
  if (read_slots_column(input, object, error)) {
    if (!error.empty()) std::abort();
    check_round_trip(object.slots);
  } else if (!object.slots.empty() || error.rfind("slots column: ", 0) != 0) {
    std::abort();  // a refusal leaves no slots and says what went wrong
  }

  Source source(data, size);
  std::vector<Slot> slots;
  Object names;  // keeps the names unique, as an object's are
  while (!source.empty() && slots.size() < 64) {
    Slot slot;
    slot.name = source.text();
    if (names.find(slot.name) >= 0) slot.name.append(std::to_string(slots.size())).push_back('\0');
    if (names.find(slot.name) >= 0) continue;
    names.append(slot.name);
    slot.text = source.text();
    slot.number = source.number();
    slots.push_back(std::move(slot));
  }
  check_round_trip(slots);
  return 0;
}

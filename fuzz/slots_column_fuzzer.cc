// The slots column of an object row, both ways.
//
// The input is first read as a column: it must be refused with a message or
// read, and what is read, written again, must read back to the same slots.
// The same bytes then make slots of their own (names, 8-bit texts with NULs,
// numbers of every kind, NaN, the infinities and -0 included, texts that
// spell their numbers in several forms), which must read back exactly from
// the column written for them, each number written as std::to_chars writes it.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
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

bool same_slots(std::span<const Slot> a, std::span<const Slot> b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].text != b[i].text || !same_number(a[i].number, b[i].number))
      return false;
  }
  return true;
}

// Writes `slots` and reads them back; aborts when they differ or the text
// written is not the pure ASCII the column promises.
void check_round_trip(std::span<const Slot> slots) {
  std::string column;
  kivra::objfile::append_slots_column(column, slots);
  for (char c : column) {
    if (c < 0x20 || c >= 0x7F) std::abort();
  }
  // Read into an object on the heap and into one of a working copy's arena.
  kivra::objfile::Arena arena;
  for (kivra::objfile::Arena* room : {static_cast<kivra::objfile::Arena*>(nullptr), &arena}) {
    Object object(room);
    std::string error;
    if (!read_slots_column(column, object, error)) std::abort();
    if (!same_slots(object.slots, slots)) std::abort();
    for (size_t i = 0; i < slots.size(); ++i) {
      if (object.find(slots[i].name) != static_cast<int>(i)) std::abort();
    }
  }
}

// Aborts unless the number of `slot`, written in a column of its own, is
// the text std::to_chars gives it (the writer may take it from the slot's text).
void check_number_text(const Slot& slot) {
  const double n = slot.number;
  if ((n == 0 && !std::signbit(n)) || std::isnan(n) || std::isinf(n)) return;
  std::string column;
  kivra::objfile::append_slots_column(column, std::span<const Slot>(&slot, 1));
  char digits[64];
  std::string expected = "\"number\":";
  expected.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr).append("}}");
  if (!column.ends_with(expected)) std::abort();
}

// A text that spells `number` in the form `form` picks.
std::string text_of(double number, uint8_t form) {
  char buffer[400];
  const int precision = 1 + form % 17;
  switch (form / 17 % 4) {
    case 0: std::snprintf(buffer, sizeof buffer, "%.*g", precision, number); break;
    case 1: std::snprintf(buffer, sizeof buffer, "%.*E", precision - 1, number); break;
    case 2: std::snprintf(buffer, sizeof buffer, "%.*f", precision, number); break;
    default: *std::to_chars(buffer, buffer + sizeof buffer - 1, number).ptr = '\0'; break;
  }
  return buffer;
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
    if (names.find(slot.name) >= 0) {
      slot.name.append(std::to_string(slots.size()));
      slot.name.push_back('\0');
    }
    if (names.find(slot.name) >= 0) continue;
    names.append(slot.name);
    slot.text = source.text();
    slot.number = source.number();
    if (!slot.text.empty() && static_cast<uint8_t>(slot.text.data()[0]) % 2 == 0) {
      slot.text = text_of(slot.number, source.byte());
    }
    check_number_text(slot);
    slots.push_back(std::move(slot));
  }
  check_round_trip(slots);
  return 0;
}

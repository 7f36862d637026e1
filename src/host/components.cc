/*
 * Converts UTF-8 into length-prefixed UTF-16 texts and creates components from shared libraries.
 * Names are first registered against library paths; creation then needs an open initialize call,
 * looks the name up, loads the library if it is not yet loaded and asks its factory for the
 * interface. Loaded libraries stay open until the registry is destroyed.
 */
#include "host/components.h"

#include <dlfcn.h>

#include <cstring>

namespace kivra {
namespace {

// The length of the UTF-8 sequence at text[i] and its code point; 0 when no
// valid sequence begins there.
size_t utf8_sequence(std::string_view text, size_t i, uint32_t& code) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || i + n > text.size()) return 0;
  code = n == 1 ? c : c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    const unsigned char d = static_cast<unsigned char>(text[i + k]);
    if ((d >> 6) != 0x2) return 0;
    code = code << 6 | (d & 0x3F);
  }
  // The least code point for each length rejects overlong forms: C0 80 decodes to 0, below the
  // 0x80 that two bytes must reach.
  static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

ComText::ComText(std::string_view text) {
  // Two units are kept for the four-byte length, filled in once the text is complete.
  units_.assign(2, 0);
  for (size_t i = 0; i < text.size();) {
    uint32_t code = 0;
    size_t n = utf8_sequence(text, i, code);
    if (n == 0) {
      // An invalid byte becomes the unit of the same value, and the scan moves on by one.
      code = static_cast<unsigned char>(text[i]);
      n = 1;
    }
    if (code >= 0x10000) {
      // U+1F600 leaves 0xF600, which splits into D83D and DE00.
      code -= 0x10000;
      units_.push_back(static_cast<uint16_t>(0xD800 | (code >> 10)));
      units_.push_back(static_cast<uint16_t>(0xDC00 | (code & 0x3FF)));
    } else {
      units_.push_back(static_cast<uint16_t>(code));
    }
    i += n;
  }
  uint32_t bytes = static_cast<uint32_t>((units_.size() - 2) * 2);
  std::memcpy(units_.data(), &bytes, 4);
  units_.push_back(0);
}

ComponentRegistry::~ComponentRegistry() {
  // dlclose may unmap component code, so components must be released before the registry goes.
  for (auto& [path, handle] : loaded_) dlclose(handle);
}

void ComponentRegistry::register_component(std::string prog_id, std::string library) {
  libraries_[std::move(prog_id)] = std::move(library);
}

void ComponentRegistry::register_components(std::string_view list) {
  while (!list.empty()) {
    size_t end = list.find(';');
    std::string_view entry = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    size_t eq = entry.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    register_component(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
  }
}

int32_t ComponentRegistry::initialize() {
  // Nested calls add up; creation is refused once the count is back at zero.
  ++opened_;
  return kComOk;
}

void ComponentRegistry::uninitialize() {
  if (opened_ > 0) --opened_;
}

int32_t ComponentRegistry::class_id_from_prog_id(std::string_view prog_id, ClassId& out) {
  out.prog_id.clear();
  if (libraries_.find(prog_id) == libraries_.end()) return kComClassNotRegistered;
  out.prog_id.assign(prog_id);
  return kComOk;
}

int32_t ComponentRegistry::create_instance(const ClassId& id, const KivraGuid& iid, void** out) {
  *out = nullptr;
  error_.clear();
  if (opened_ == 0) return kComNotInitialized;
  auto lib = libraries_.find(id.prog_id);
  if (lib == libraries_.end()) {
    error_ = "no component is registered as \"" + id.prog_id + "\"";
    return kComClassNotRegistered;
  }
  // A new path gets a null entry here; a failed load erases it, so the destructor meets no null
  // handle.
  void*& handle = loaded_[lib->second];
  if (handle == nullptr) handle = dlopen(lib->second.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    loaded_.erase(lib->second);
    const char* why = dlerror();
    error_ = why != nullptr ? why : "cannot load " + lib->second;
    return kComLibraryNotLoaded;
  }
  auto factory = reinterpret_cast<KivraComponentFactory>(dlsym(handle, KIVRA_COMPONENT_FACTORY));
  if (factory == nullptr) {
    error_ = lib->second + " exports no " KIVRA_COMPONENT_FACTORY;
    return kComFactoryNotFound;
  }
  int32_t status = factory(id.prog_id.c_str(), &iid, out);
  if (com_failed(status)) *out = nullptr;
  // Success without a pointer is turned into a failure, so a caller that sees success has a
  // non-null pointer.
  if (!com_failed(status) && *out == nullptr) return kComNoInterface;
  return status;
}

}  // namespace kivra

// In-process components: a registry maps a ProgID to the shared library that
// makes the component, and creating an instance loads that library and asks
// its factory (host/component_abi.h) for an interface.
#ifndef KIVRA_HOST_COMPONENTS_H_
#define KIVRA_HOST_COMPONENTS_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/component_abi.h"

namespace kivra {

// Statuses of the component layer (negative: failure).
inline constexpr int32_t kComOk = 0;
inline constexpr int32_t kComClassNotRegistered = static_cast<int32_t>(0x80040154u);
inline constexpr int32_t kComNotInitialized = static_cast<int32_t>(0x800401F0u);
inline constexpr int32_t kComNoInterface = static_cast<int32_t>(0x80004002u);
inline constexpr int32_t kComLibraryNotLoaded = static_cast<int32_t>(0x8007007Eu);
inline constexpr int32_t kComFactoryNotFound = static_cast<int32_t>(0x8007007Fu);
inline bool com_failed(int32_t status) { return status < 0; }

// The class of a component, as its ProgID resolves; empty when unknown.
struct ClassId {
  std::string prog_id;
};

// The component services a caller uses, behind an interface so that tests
// can count and fail them.
class ComponentRuntime {
 public:
  virtual ~ComponentRuntime() = default;
  // Opens the component services for the calling thread; each initialize is
  // matched by one uninitialize.
  virtual int32_t initialize() = 0;
  virtual void uninitialize() = 0;
  virtual int32_t class_id_from_prog_id(std::string_view prog_id, ClassId& out) = 0;
  // Creates the component and puts its interface `iid`, with one reference,
  // into *out (null on failure).
  virtual int32_t create_instance(const ClassId& id, const KivraGuid& iid, void** out) = 0;
};

// The registry of ProgIDs and their libraries. A library, once loaded, stays
// loaded for the life of the registry: interfaces it made may still be held.
class ComponentRegistry : public ComponentRuntime {
 public:
  ComponentRegistry() = default;
  ~ComponentRegistry() override;
  ComponentRegistry(const ComponentRegistry&) = delete;
  ComponentRegistry& operator=(const ComponentRegistry&) = delete;

  void register_component(std::string prog_id, std::string library);
  // Registers each "PROGID=LIBRARY" of a list separated by ';'; entries
  // without '=' are ignored.
  void register_components(std::string_view list);

  int32_t initialize() override;
  void uninitialize() override;
  int32_t class_id_from_prog_id(std::string_view prog_id, ClassId& out) override;
  int32_t create_instance(const ClassId& id, const KivraGuid& iid, void** out) override;

  // Why the latest create_instance failed, for messages.
  const std::string& last_error() const { return error_; }

 private:
  std::map<std::string, std::string, std::less<>> libraries_;  // by ProgID
  std::map<std::string, void*> loaded_;                        // by library path
  int opened_ = 0;
  std::string error_;
};

// A COM text made from an 8-bit text for one call, freed with the object.
// The text is read as UTF-8; a byte that does not begin a valid sequence
// stands for the character of the same code.
class ComText {
 public:
  explicit ComText(std::string_view text);
  KivraComText get() const { return units_.data() + 2; }

 private:
  std::vector<uint16_t> units_;  // two units of length, the text, a zero unit
};

}  // namespace kivra

#endif  // KIVRA_HOST_COMPONENTS_H_

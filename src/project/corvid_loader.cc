// The corvid loader: a registered in-process component.
#include <cinttypes>

#include "project/project.h"

namespace kivra {
namespace {

// A failed method: which one, and its status.
struct MethodFailure {
  // The number tells the methods apart in the failure message; it is not the call order, which is
  // 1, 2, 5, 4, 3.
  int method = 0;
  int32_t status = kComOk;
};

// Calls the loader's methods in their order; false, with `failure` set, when
// one fails. `loaded` is false when open_project ended the load.
bool call_loader(KivraLoader& loader, const ProjectArgs& args, bool& loaded,
                 MethodFailure& failure) {
  const KivraLoaderMethods& m = *loader.methods;
  // Records every call, successful ones too, so `failure` describes a failure only when
  // call_loader returns false.
  auto check = [&](int method, int32_t status) {
    failure = MethodFailure{method, status};
    return !com_failed(status);
  };
  loaded = false;
  if (!check(1, m.start(&loader))) return false;
  int16_t go_on = 0;
  {
    ComText project(args.project);
    // Keeps the low 16 bits: 65537 becomes 1, 65535 becomes -1, and 65536 becomes 0.
    const auto flag = static_cast<int16_t>(static_cast<uint16_t>(args.flag & 0xFFFF));
    if (!check(2, m.open_project(&loader, project.get(), flag, &go_on))) return false;
  }
  // Not a failure: the remaining methods are skipped, nothing is printed, and load_corvid_project
  // returns 0 because `loaded` is still false.
  if (go_on == 0) return true;
  if (!check(5, m.use_number(&loader, static_cast<int64_t>(args.first)))) return false;
  {
    ComText second(args.second);
    // Receives the method's answer, which is not used; only the status decides whether the load
    // goes on.
    int16_t ignored = 0;
    if (!check(4, m.use_second_path(&loader, second.get(), &ignored))) return false;
  }
  if (!check(3, m.finish(&loader))) return false;
  loaded = true;
  return true;
}

// The last eight bytes are split two and six around the final dash, the usual written form of a
// GUID.
void write_guid(std::FILE* out, const KivraGuid& g) {
  std::fprintf(out, "{%08" PRIX32 "-%04X-%04X-%02X%02X-", g.data1, g.data2, g.data3, g.data4[0],
               g.data4[1]);
  for (int i = 2; i < 8; ++i) std::fprintf(out, "%02X", g.data4[i]);
  std::fprintf(out, "}");
}

}  // namespace

int load_corvid_project(ProjectHost& host, const ProjectArgs& args) {
  ComponentRuntime& com = *host.components;
  com.initialize();
  ClassId id;
  com.class_id_from_prog_id(kCorvidLoaderProgId, id);
  void* instance = nullptr;
  // On failure there is no instance to release, but initialize() still needs its uninitialize().
  int32_t status = com.create_instance(id, kKivraLoaderInterfaceId, &instance);
  if (com_failed(status)) {
    std::fprintf(host.out, "Couldn't create the instance!... 0x%x\n",
                 static_cast<unsigned>(status));
    std::fflush(host.out);
    com.uninitialize();
    return 0;
  }
  auto* loader = static_cast<KivraLoader*>(instance);
  bool loaded = false;
  MethodFailure failure;
  if (!call_loader(*loader, args, loaded, failure)) {
    std::fprintf(host.out, "The loader's method %d failed: 0x%x, interface ", failure.method,
                 static_cast<unsigned>(failure.status));
    write_guid(host.out, kKivraLoaderInterfaceId);
    std::fprintf(host.out, "\n");
    std::fflush(host.out);
  }
  // Reached after a failed method as well. The instance must be released before uninitialize(),
  // while the component runtime is still up.
  loader->methods->release(loader);
  com.uninitialize();
  return loaded ? 1 : 0;
}

}  // namespace kivra

/* The binary interface between kivra and an in-process loader component: a
 * shared library that exports a factory of the loader interface. Plain C, so
 * that a component can be written in any language that can export a C
 * function.
 *
 * Statuses are 32-bit integers: 0 or more is success, a negative value a
 * failure. Texts passed to a component are COM texts: 16-bit code units
 * (UTF-16) ending in a zero unit, with their length in bytes (the zero unit
 * not counted) in the four bytes before the first unit. They belong to the
 * caller and live only for the call. */
#ifndef KIVRA_HOST_COMPONENT_ABI_H_
#define KIVRA_HOST_COMPONENT_ABI_H_

#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KivraGuid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
} KivraGuid;

typedef const uint16_t* KivraComText;

/* The length of a COM text in code units. */
static inline uint32_t kivra_com_text_length(KivraComText text) {
  uint32_t bytes;
  if (text == NULL) return 0;
  memcpy(&bytes, (const char*)text - 4, 4);
  return bytes / 2;
}

typedef struct KivraLoader KivraLoader;

/* The methods of the loader interface, in their order. The first seven are
 * the base methods of every dispatch interface: the interface query and the
 * reference counts, then four dispatch methods kivra never calls. */
typedef struct KivraLoaderMethods {
  int32_t (*query_interface)(KivraLoader* self, const KivraGuid* iid, void** out);
  uint32_t (*add_ref)(KivraLoader* self);
  uint32_t (*release)(KivraLoader* self);
  int32_t (*get_type_info_count)(KivraLoader* self, uint32_t* count);
  int32_t (*get_type_info)(KivraLoader* self, uint32_t index, uint32_t locale, void** info);
  int32_t (*get_ids_of_names)(KivraLoader* self, const KivraGuid* iid, uint16_t** names,
                              uint32_t count, uint32_t locale, int32_t* ids);
  int32_t (*invoke)(KivraLoader* self, int32_t id, const KivraGuid* iid, uint32_t locale,
                    uint16_t flags, void* params, void* result, void* exception,
                    uint32_t* bad_argument);
  /* 1: prepares the loader. */
  int32_t (*start)(KivraLoader* self);
  /* 2: opens the project; *go_on 0 ends the load there. */
  int32_t (*open_project)(KivraLoader* self, KivraComText project, int16_t flag, int16_t* go_on);
  /* 3: ends the load. */
  int32_t (*finish)(KivraLoader* self);
  /* 4: hands over the second path; *result is not looked at. */
  int32_t (*use_second_path)(KivraLoader* self, KivraComText path, int16_t* result);
  /* 5: hands over the number. */
  int32_t (*use_number)(KivraLoader* self, int64_t number);
} KivraLoaderMethods;

struct KivraLoader {
  const KivraLoaderMethods* methods;
};

/* The loader interface's identifier. */
static const KivraGuid kKivraLoaderInterfaceId = {
    0x6b1d2c47, 0x93a0, 0x4e15, {0x8f, 0x2e, 0x51, 0xc7, 0x0a, 0x64, 0xd3, 0x9b}};

/* The factory a component library exports under this name: creates the
 * component registered as `prog_id` and puts its interface `iid` (with one
 * reference) into *out. */
#define KIVRA_COMPONENT_FACTORY "kivra_component_create"
typedef int32_t (*KivraComponentFactory)(const char* prog_id, const KivraGuid* iid, void** out);

#ifdef __cplusplus
}
#endif

#endif /* KIVRA_HOST_COMPONENT_ABI_H_ */

// Flowsheet connectivity, read before the searches for the report's
// simulator family.
#ifndef KIVRA_CONNECTIVITY_CONNECTIVITY_H_
#define KIVRA_CONNECTIVITY_CONNECTIVITY_H_

#include <string_view>

#include "capture/variable_store.h"

namespace kivra {

int determine_connectivity(CaptureRun& run, std::string_view input_type);

}  // namespace kivra

#endif  // KIVRA_CONNECTIVITY_CONNECTIVITY_H_

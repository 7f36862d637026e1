// What the load's trace is told of each slot an output item's save writes:
// the pieces its value was composed of, so that the trace can name the
// captures behind it. Called only when the run has a trace sink.
#ifndef KIVRA_CAPTURE_SLOT_TRACE_H_
#define KIVRA_CAPTURE_SLOT_TRACE_H_

#include <string>
#include <string_view>
#include <vector>

#include "capture/variable_store.h"

namespace kivra {

// A slot composed from the pieces of a slots-object definition ("#NAME",
// "&NAME" and "&&text" pieces, fixed texts).
void trace_composed_slot(CaptureRun& run, std::string_view object, std::string_view slot, char code,
                         std::string_view value, const std::vector<std::string>& pieces);
// A slot whose value is a name template expanded ("_NAME" items and texts).
void trace_template_slot(CaptureRun& run, std::string_view object, std::string_view slot, char code,
                         std::string_view value, std::string_view name_template);
// A slot whose value is fixed text.
void trace_text_slot(CaptureRun& run, std::string_view object, std::string_view slot, char code,
                     std::string_view value);

}  // namespace kivra

#endif  // KIVRA_CAPTURE_SLOT_TRACE_H_

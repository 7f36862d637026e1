// The connectivity readers of the four report families. Each reads from the
// report's start and writes the flowsheet lists (and, but for the stream
// list reader, one equipment item per unit) into the files it is given.
//
// Every reader reads at most 200 lines after its section's headings; the
// first line that is not one of its lines ends it. No reader writes a
// message. A reader leaves the report after the last line it read, except
// that the unit sequence reader goes back before a line that ended a unit's
// continuation lines (a stop line there is read again by the next reading).
//
// Texts have no fixed width: a captured value, a stream list, an item name
// or a text list of any length is kept whole.
#ifndef KIVRA_CONNECTIVITY_READERS_H_
#define KIVRA_CONNECTIVITY_READERS_H_

#include "connectivity/flowsheet_items.h"
#include "connectivity/report_lines.h"

namespace kivra {

// "corvid": the stream names of the stream section, into "stream_list".
void read_corvid_stream_list(ReportLines& report, const FlowsheetFiles& files);

// "chemshare": the unit calculation sequence table. One item "N-EQUIP" per
// unit N with its inlets, model, type, number, name and outlets.
void read_unit_sequence(ReportLines& report, const FlowsheetFiles& files);

// "chemcad": the flowsheet summary's equipment lines. One item "N-EQUIP"
// per unit N; heat exchangers and fired heaters also count their streams.
void read_flowsheet_summary(ReportLines& report, const FlowsheetFiles& files);

// "wingems": the block table. One item "N-TYPE" per block.
void read_block_stream_list(ReportLines& report, const FlowsheetFiles& files);

}  // namespace kivra

#endif  // KIVRA_CONNECTIVITY_READERS_H_

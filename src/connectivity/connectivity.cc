/*
 * Maps the input type to a report family, announces the stage in the status window and hands the
 * report to the reader of that family. The overload for a run builds the report lines, the file
 * pair and the status sink from the run, calls the other overload and records two family flags in
 * the run.
 */
#include "connectivity/connectivity.h"

#include "connectivity/readers.h"

namespace kivra {
namespace {

constexpr std::string_view kDetermining = "Determining connectivity";
constexpr std::string_view kReadingStreams = "Reading in stream list";

struct FamilyName {
  std::string_view name;
  ReportFamily family;
};
// kOther has no row: it is what report_family_of returns when no name fits.
constexpr FamilyName kFamilies[] = {
    {"corvid", ReportFamily::kCorvid},       {"pipit", ReportFamily::kPipit},
    {"chemshare", ReportFamily::kChemshare}, {"chemcad", ReportFamily::kChemcad},
    {"wingems", ReportFamily::kWingems},
};

}  // namespace

ReportFamily report_family_of(std::string_view input_type) {
  for (const FamilyName& f : kFamilies) {
    if (f.name == input_type) return f.family;
  }
  return ReportFamily::kOther;
}

ReportFamily determine_connectivity(ReportLines& report, const FlowsheetFiles& files,
                                    StatusSink& status, std::string_view input_type) {
  const ReportFamily family = report_family_of(input_type);
  switch (family) {
    case ReportFamily::kCorvid:
      status.line(kStatusStage, kDetermining);
      status.line(kStatusDetail, kReadingStreams);
      read_corvid_stream_list(report, files);
      report.rewind();
      // An empty text takes the stage announcement down again; the detail line is not rewritten
      // here.
      status.line(kStatusStage, "");
      break;
    case ReportFamily::kChemshare:
      status.line(kStatusStage, kDetermining);
      status.line(kStatusDetail, kReadingStreams);
      read_unit_sequence(report, files);
      break;
    case ReportFamily::kChemcad:
      status.line(kStatusStage, kDetermining);
      status.line(kStatusStage, kReadingStreams);
      read_flowsheet_summary(report, files);
      break;
    case ReportFamily::kWingems:
      status.line(kStatusStage, kDetermining);
      status.line(kStatusStage, kReadingStreams);
      read_block_stream_list(report, files);
      break;
    // These families are listed instead of a default, so a compiler can warn when a new enumerator
    // is not handled.
    case ReportFamily::kPipit:
    case ReportFamily::kOther: break;
  }
  return family;
}

void determine_connectivity(SpecRun& run, std::string_view input_type) {
  ReportLines report(run);
  const FlowsheetFiles files{*run.host.files, run.output_path, run.spec_path};
  // The percentage is taken once, cut to a whole number, and stays the same for every line written
  // during the reading.
  StatusSink status{*run.host.status, static_cast<int>(run.progress)};
  const ReportFamily family = determine_connectivity(report, files, status, input_type);
  // Both flags are assigned whatever the family is, so a value left from before does not survive.
  run.is_pipit_report = family == ReportFamily::kPipit;
  run.is_chemcad_report = family == ReportFamily::kChemcad;
}

}  // namespace kivra

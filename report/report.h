#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace report {

void WriteReport();
// What the reports of this process came to.
struct ReportState {
  // Reports that could not be opened or written since the program started; an
  // unattended run ends with exit code 4 when there was one.
  int ReportFailures = 0;
  // An unattended run told what to do with an existing report (--overwrite,
  // --append) writes its report even when no duplicates were found.
  bool WriteEmptyReport = false;
};
extern ReportState Reports;

// Receives the report text piece by piece; returns false once writing failed,
// which stops the writer.
using ReportSink = std::function<bool(std::string_view)>;
// The two parts of the report, streamed in pieces of bounded size so that a
// list of any length never needs the whole text in memory. False when the sink
// refused a piece. The name as used goes in the header.
bool WriteReportHeader(const ReportSink& sink, const std::string& reportName);
bool WriteReportRows(const ReportSink& sink);

// The same text appended to `out` (small lists, tests).
void WriteReportHeader(std::string& out, const std::string& reportName);
void WriteReportRows(std::string& out);

}  // namespace report

#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace report {

// The report's forms: the text report, CSV (RFC 4180) and JSON Lines.
enum class Format { Text, Csv, Json };

// What a run asked of its reports and what they came to; one per run.
struct ReportState {
  // --report-format.
  Format format = Format::Text;
  // Reports that could not be opened or written since the run started; an
  // unattended run ends with exit code 4 when there was one.
  int ReportFailures = 0;
  // An unattended run told what to do with an existing report (--overwrite,
  // --append) writes its report even when no duplicates were found.
  bool WriteEmptyReport = false;
};

// F9: asks for the report's name and writes the list in the run's format.
void WriteReport(ReportState& reports);

// Receives the report text piece by piece; returns false once writing failed,
// which stops the writer.
using ReportSink = std::function<bool(std::string_view)>;
// How the rows of a long list are formatted: by `helpers` threads (the default:
// by the processors; 0: the writing thread alone) in blocks of `rows` rows, each
// helper keeping up to about `pathBytes` of directory paths. The rows come out
// the same bytes whatever the plan.
struct RowBlocks {
  static constexpr uint32_t kByProcessors = UINT32_MAX;
  uint32_t helpers = kByProcessors;
  uint32_t rows = 512;
  size_t pathBytes = 64 * 1024;
};

// The two parts of the report, streamed in pieces of bounded size so that a
// list of any length never needs the whole text in memory. False when the sink
// refused a piece. The name as used goes in the header.
bool WriteReportHeader(const ReportSink& sink, const std::string& reportName);
bool WriteReportRows(const ReportSink& sink, const RowBlocks& plan = {});

// The same text appended to `out` (small lists, tests).
void WriteReportHeader(std::string& out, const std::string& reportName);
void WriteReportRows(std::string& out, const RowBlocks& plan = {});

}  // namespace report

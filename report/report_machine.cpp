/*
 * Parses a format name and runs a catalog through the CSV or JSON writer, whose text collects in
 * one chunked buffer over the caller's sink.
 */
#include "report/report_machine.h"

#include <cctype>
#include <charconv>
#include <string>

#include "report/machine_forms.h"

namespace report {

std::optional<Format> ParseFormat(std::string_view name) {
  std::string lower;
  // tolower is undefined for negative values other than EOF, hence the cast.
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "text") return Format::Text;
  if (lower == "csv") return Format::Csv;
  if (lower == "json") return Format::Json;
  return std::nullopt;
}

void SetFormat(ReportState& reports, Format format) { reports.format = format; }

namespace detail {

void AppendDecimal(std::string& out, uint64_t value) {
  // The largest uint64_t has 20 digits, so to_chars always fits and its error code needs no check.
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

}  // namespace detail

bool WriteMachineReport(const scan::Catalog& catalog, Format format, const ReportSink& sink,
                        bool addingToData) {
  detail::ChunkedSink chunks(sink);
  switch (format) {
    case Format::Csv:
      if (!detail::WriteCsv(catalog, chunks, !addingToData)) return false;
      break;
    case Format::Json:
      if (!detail::WriteJson(catalog, chunks)) return false;
      break;
    case Format::Text:
      return false;  // the text report has its own writer
  }
  // WriteJson returns with its closing members still buffered, so a refusal of them shows only
  // here.
  return chunks.Flush();
}

}  // namespace report

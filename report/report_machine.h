#pragma once
// The report in forms other programs read: CSV (RFC 4180) and JSON Lines. The
// text report stays the default and is written by the report writer as before.
#include <optional>
#include <string_view>

#include "report/report.h"
#include "scan/catalog.h"

namespace report {

// "text", "csv" or "json" in any case; nullopt for anything else.
std::optional<Format> ParseFormat(std::string_view name);
void SetFormat(ReportState& reports, Format format);

// Writes every listed file in a machine format (CSV or JSON). `addingToData` when
// the report is appended to a file that already holds data: CSV then writes no
// second header. False when the sink refused a piece.
bool WriteMachineReport(const scan::Catalog& catalog, Format format, const ReportSink& sink,
                        bool addingToData);

}  // namespace report

#pragma once
#include <string>

#include "platform/host.h"

namespace report {

void WriteReport();
// The report text, appended to `out` (the name as used goes in the header).
void WriteReportHeader(std::string& out, const std::string& reportName);
void WriteReportRows(std::string& out);

}  // namespace report

#pragma once
// /l=FILE: a run that scans, writes the report and exits. Everything it needs
// is made sure of before the screen starts: the drives it was given, the file
// handles it holds to its end, and a report name the dialog will take.
#include <string>

#include "app/options.h"
#include "report/report.h"
#include "scan/catalog.h"

namespace app {

// Marks the run unattended and queues the keys that write the report; ends the
// program (with its message and exit code) when the run could not finish.
// `answer` is 'A' or 'W' for an existing report, given in advance, or 0.
void PrepareUnattendedRun(scan::Catalog& catalog, const Output& output, char answer,
                          const std::string& driveArgument, report::ReportState& reports);

}  // namespace app

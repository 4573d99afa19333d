#pragma once
// What one run of the program keeps: its catalog of drives and files, and what
// the report writer and the file operations keep. Made when the run starts and
// handed down by reference, so a new run starts from nothing.
#include "fileops/reclaim_state.h"
#include "report/report.h"
#include "scan/catalog.h"

namespace app {

struct RunState {
  scan::Catalog catalog;
  report::ReportState reports;
  fileops::ReclaimState reclaim;
};

}  // namespace app

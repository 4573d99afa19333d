#pragma once
// What one run of the program keeps: its catalog of drives and files, the
// screen's view of what the engine reports, and what the report writer, the
// file operations and the passes keep. Made when the run starts and handed down
// by reference, so a new run starts from nothing.
#include "dups/group_order.h"
#include "dups/hash_cache.h"
#include "dups/shown_groups.h"
#include "fileops/reclaim_state.h"
#include "report/report.h"
#include "scan/catalog.h"
#include "ui/engine_view.h"

namespace app {

struct RunState {
  RunState() { catalog.SetObserver(&engineView); }
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;

  scan::Catalog catalog;
  // What the engine reports goes to the screen for as long as the state lasts:
  // a hash cache closing with it may still have a line to tell.
  ui::EngineView engineView{catalog};
  report::ReportState reports;
  fileops::ReclaimState reclaim;
  dups::HashCacheSource hashCaches;  // --cache
  dups::ListOrder order;
  dups::ShownGroups shown;  // the groups a filter set aside
};

}  // namespace app

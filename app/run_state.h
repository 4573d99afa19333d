#pragma once
// What one run of the program keeps, its catalog of drives and files first:
// made when the run starts and handed down by reference, so a new run starts
// from nothing.
#include "app/review.h"
#include "dups/group_order.h"
#include "dups/hash_cache.h"
#include "dups/shown_groups.h"
#include "fileops/reclaim_state.h"
#include "report/report.h"
#include "scan/catalog.h"
#include "ui/engine_view.h"
#include "ui/folder_view.h"
#include "ui/list_window.h"

namespace app {

// The command loop's memory between its entries.
struct LoopState {
  bool firstEntry = true;         // the loop has not shown the list yet
  bool emptyNoticeShown = false;  // the empty list's line stands in the window
};

struct RunState {
  RunState() { catalog.SetObserver(&engineView); }
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;

  // What the run knows of its drives and files. It goes last: the members
  // below report through its observer up to their end.
  scan::Catalog catalog;
  dups::ShownGroups shown;  // the groups a filter set aside
  // The screen's side of what the engine reports, for this run only. It goes
  // after the hash caches, which may tell a last line as they close.
  ui::EngineView engineView{catalog, &shown};
  report::ReportState reports;
  fileops::ReclaimState reclaim;
  dups::HashCacheSource hashCaches;  // --cache
  dups::ListOrder order;
  Review review;  // --open's report
  LoopState loop;
  ui::ListViewState list;       // where the list window stands in the list
  ui::FolderViewState folders;  // the folder view of the list window
};

}  // namespace app

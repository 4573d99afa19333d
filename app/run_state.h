#pragma once
// What one run of the program keeps: made when the run starts and handed down
// by reference, so a new run starts from nothing.
#include "app/review.h"
#include "fileops/reclaim_state.h"
#include "report/report.h"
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
  report::ReportState reports;
  fileops::ReclaimState reclaim;
  Review review;  // --open's report
  LoopState loop;
  ui::EngineView engineView;    // the screen's side of what the engine reports
  ui::ListViewState list;       // where the list window stands in the list
  ui::FolderViewState folders;  // the folder view of the list window
};

}  // namespace app

/*
 * Turns the reports of a running scan or duplicate pass into screen output. A stage opens with
 * StageStarted, which resets the progress state, then work reports move the bar until StageEnded
 * hides the window. Stopping is cooperative: ProgressUpdate notices Esc, and the pass learns of it
 * when it next asks ShouldStop.
 */
#include "ui/engine_view.h"

#include <algorithm>

#include "console/keyboard.h"
#include "console/process.h"
#include "console/winkit.h"
#include "scan/run_flags.h"
#include "ui/drive_stats.h"
#include "ui/messages.h"
#include "ui/progress.h"
#include "ui/screen.h"
#include "ui/status_panel.h"
#include "ui/unattended.h"

namespace ui {

void EngineView::StageStarted(std::string_view what) {
  ShowMessage(what);
  ProgressStart(progress);
}

void EngineView::StageEnded() { console::WinShow(Screen.ProgressWindow, 0); }

void EngineView::WorkTotal(int32_t units) { progress.ProgressTotal = units; }

void EngineView::WorkDone(int32_t units) {
  progress.ProgressDone = units;
  ProgressUpdate(catalog_.Run, progress);
}

void EngineView::WorkAdded(uint64_t units) {
  // The sum is made in 64 bits and capped at INT32_MAX, so a huge step leaves the bar's count at
  // its top instead of wrapping to a negative number.
  const int64_t done =
      int64_t(progress.ProgressDone) + int64_t(std::min<uint64_t>(units, INT32_MAX));
  progress.ProgressDone = static_cast<int32_t>(std::min<int64_t>(done, INT32_MAX));
  ProgressUpdate(catalog_.Run, progress);
}

// Adds no work, but gives the display its chance to read Esc during a long step.
void EngineView::StillWorking() { ProgressUpdate(catalog_.Run, progress); }

void EngineView::DirectoryEntered(const std::string& path) { ShowPathField(path); }

void EngineView::Counted(scan::Count which, uint32_t value) { ShowCounter(which, value); }

void EngineView::DriveStatisticsRead() {
  // Without set-aside groups to count, an empty ShownGroups makes the totals those of the list
  // alone.
  if (shown_ != nullptr)
    DrawDriveStatistics(catalog_, *shown_);
  else
    DrawDriveStatistics(catalog_, dups::ShownGroups{});
}

void EngineView::Message(std::string_view text) { ShowMessage(text); }

void EngineView::Notice(std::string_view text) {
  if (console::HaveTerminal())
    ShowMessage(text);
  else
    console::StdErr("zuk: " + std::string(text) + "\n");
}
void EngineView::Error(std::string_view text) { ShowError(text); }
void EngineView::DriveError(std::string_view text) {
  if (UnattendedScriptRunning(catalog_.Run)) EndUnattendedRun(kExitNoDrive, text);
  ShowError(text);
}

// The progress display reads the keyboard and sets AbortRequested on Esc.
bool EngineView::ShouldStop() { return catalog_.Run.AbortRequested != 0; }

}  // namespace ui

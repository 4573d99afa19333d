#include "ui/engine_view.h"

#include <algorithm>

#include "platform/state.h"
#include "platform/winkit.h"
#include "ui/drive_stats.h"
#include "ui/messages.h"
#include "ui/progress.h"
#include "ui/screen.h"
#include "ui/status_panel.h"

namespace ui {

void EngineView::StageStarted(std::string_view what) {
  ShowMessage(what);
  ProgressStart();
}

void EngineView::StageEnded() { platform::WinShow(Screen.ProgressWindow, 0); }

void EngineView::WorkTotal(int32_t units) { Progress.ProgressTotal = units; }

void EngineView::WorkDone(int32_t units) {
  Progress.ProgressDone = units;
  ProgressUpdate();
}

void EngineView::WorkAdded(uint64_t units) {
  const int64_t done =
      int64_t(Progress.ProgressDone) + int64_t(std::min<uint64_t>(units, INT32_MAX));
  Progress.ProgressDone = static_cast<int32_t>(std::min<int64_t>(done, INT32_MAX));
  ProgressUpdate();
}

void EngineView::StillWorking() { ProgressUpdate(); }

void EngineView::DirectoryEntered(const std::string& path) { ShowPathField(path); }

void EngineView::Counted(scan::Count which, uint32_t value) { ShowCounter(which, value); }

void EngineView::DriveStatisticsRead() { DrawDriveStatistics(); }

void EngineView::Message(std::string_view text) { ShowMessage(text); }

void EngineView::Error(std::string_view text) { ShowError(text); }

// The progress display reads the keyboard and sets AbortRequested on Esc.
bool EngineView::ShouldStop() { return platform::Run.AbortRequested != 0; }

}  // namespace ui

#pragma once
// The screen's side of what the scan and the duplicate passes report: the
// progress window, the status panel's counters and path, messages, and Esc.
#include "dups/shown_groups.h"
#include "scan/observer.h"
#include "ui/progress.h"

namespace ui {

class EngineView final : public scan::Observer {
 public:
  // Esc sets the catalog's AbortRequested; its figures are drawn from it. The
  // duplicate totals count the groups `shown` sets aside too.
  explicit EngineView(scan::Catalog& catalog, const dups::ShownGroups* shown = nullptr)
      : catalog_(catalog), shown_(shown) {}
  void StageStarted(std::string_view what) override;
  void StageEnded() override;
  void WorkTotal(int32_t units) override;
  void WorkDone(int32_t units) override;
  void WorkAdded(uint64_t units) override;
  void StillWorking() override;
  void DirectoryEntered(const std::string& path) override;
  void Counted(scan::Count which, uint32_t value) override;
  void DriveStatisticsRead() override;
  void Message(std::string_view text) override;
  void Notice(std::string_view text) override;
  void Error(std::string_view text) override;
  void DriveError(std::string_view text) override;
  bool ShouldStop() override;

  ProgressState progress;  // the progress window's bar and time

 private:
  scan::Catalog& catalog_;
  const dups::ShownGroups* shown_ = nullptr;
};

}  // namespace ui

/*
 * Holds the one observer that Observe() hands out. It starts as a silent one that drops every
 * report and takes ShouldStop from the run's abort flag, so callers need no null check.
 */
#include "scan/observer.h"

#include "scan/run_flags.h"

namespace scan {

namespace {

class Silent final : public Observer {
 public:
  void StageStarted(std::string_view) override {}
  void StageEnded() override {}
  void WorkTotal(int32_t) override {}
  void WorkDone(int32_t) override {}
  void WorkAdded(uint64_t) override {}
  void StillWorking() override {}
  void DirectoryEntered(const std::string&) override {}
  void Counted(Count, uint32_t) override {}
  void DriveStatisticsRead() override {}
  void Message(std::string_view) override {}
  void Notice(std::string_view) override {}
  void Error(std::string_view) override {}
  void DriveError(std::string_view) override {}
  bool ShouldStop() override { return scan::Run.AbortRequested != 0; }
};

Silent silent;
Observer* current = &silent;

}  // namespace

Observer& Observe() { return *current; }

// The pointer is not owned: an observer must outlive its use here, and null brings the silent one
// back.
void SetObserver(Observer* observer) { current = observer != nullptr ? observer : &silent; }

}  // namespace scan

#pragma once
// What the scan and the duplicate passes tell while they work. The engine reports
// through an Observer and never draws or reads keys itself: the program installs
// the screen's observer (ui/engine_view.h), tests may install one that records.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace scan {

// A path told to DirectoryEntered may be cut to whole names from its end once it
// is at least this long, so a deep tree costs its path once, not once per level.
constexpr size_t kEnteredPathBytes = 512;

// The status panel's counters the engine changes.
enum class Count { Directories, Files, Duplicates };

class Observer {
 public:
  virtual ~Observer() = default;
  // A stage with a progress bar begins (the text says what it does), or ends.
  virtual void StageStarted(std::string_view what) = 0;
  virtual void StageEnded() = 0;
  // The stage's whole work, in the units it counts.
  virtual void WorkTotal(int32_t units) = 0;
  // Work done so far in the stage; WorkAdded adds to it (stopping at INT32_MAX).
  virtual void WorkDone(int32_t units) = 0;
  virtual void WorkAdded(uint64_t units) = 0;
  // Nothing new counted, but the engine is still busy (a wait, a long run).
  virtual void StillWorking() = 0;
  // The directory being read ("C:\DOS\UTIL\"). A deep path may come as only
  // its last kEnteredPathBytes bytes or more: no field shows more of it.
  virtual void DirectoryEntered(const std::string& path) = 0;
  // A counter now holds `value`.
  virtual void Counted(Count which, uint32_t value) = 0;
  // The drive statistics (scan/drives.h) were read afresh for the logged drive.
  virtual void DriveStatisticsRead() = 0;
  virtual void Message(std::string_view text) = 0;
  // A line the user must see even where no screen is (a scheduled run): on the
  // message line with a terminal, else on standard error.
  virtual void Notice(std::string_view text) = 0;
  virtual void Error(std::string_view text) = 0;
  // The drive to scan could not be logged in: an error that, in an unattended
  // run, ends the run (nobody is there to pick another drive).
  virtual void DriveError(std::string_view text) = 0;
  // True when the user asked to stop (Esc) or the run must end.
  virtual bool ShouldStop() = 0;
};

// The observer of a catalog with none set: reports go nowhere and ShouldStop
// follows the run's AbortRequested.
class SilentObserver final : public Observer {
 public:
  explicit SilentObserver(const int& abortRequested) : abortRequested_(abortRequested) {}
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
  bool ShouldStop() override { return abortRequested_ != 0; }

 private:
  const int& abortRequested_;
};

}  // namespace scan

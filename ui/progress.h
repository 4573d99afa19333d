#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "scan/catalog.h"

// The progress window: the bar, the time left and the Esc poll.
namespace ui {

// Hours, minutes and seconds left, or `valid` false for "--:--:--".
struct Remaining {
  bool valid = false;
  uint16_t hours = 0, minutes = 0, seconds = 0;
  bool operator==(const Remaining&) const = default;
};

// The progress bar's work, done and estimated, and what the window shows.
struct ProgressState {
  int32_t ProgressTotal = 0;
  int32_t ProgressDone = 0;
  int32_t SmoothedEstimate = 0;
  int BarLength = -1;
  Remaining shownTime;  // the time text the window shows
  // The keyboard is looked at no more than once a millisecond.
  std::chrono::steady_clock::time_point lastPoll{};
  bool pollDue = true;
  // Set by tests (progress_testing.h): where the poll takes its key from.
  std::function<std::optional<uint16_t>()> keySource;
};

void ProgressStart(ProgressState& progress);
void ProgressUpdate(scan::RunFlags& run, ProgressState& progress);

// The time text for an estimate step: updates `smoothed` and returns the eight
// characters shown ("--:--:--" or "hh:mm:ss").
std::string ProgressTimeText(int32_t total, int32_t done, uint32_t ticks, int32_t& smoothed);

}  // namespace ui

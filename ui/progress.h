#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "scan/catalog.h"

// The progress window: the bar, the time left and the Esc poll.
namespace ui {

// The progress bar's work, done and estimated.
struct ProgressState {
  int32_t ProgressTotal = 0;
  int32_t ProgressDone = 0;
  int32_t SmoothedEstimate = 0;
  int BarLength = -1;
};
extern ProgressState Progress;

void ProgressStart();
void ProgressUpdate(scan::RunFlags& run);

// The time text for an estimate step: updates `smoothed` and returns the eight
// characters shown ("--:--:--" or "hh:mm:ss").
std::string ProgressTimeText(int32_t total, int32_t done, uint32_t ticks, int32_t& smoothed);

}  // namespace ui

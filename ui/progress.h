#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The progress window: the bar, the time left and the Esc poll. Its names are
// still in namespace dups, where the display began; they move to ui with the
// per-folder state.
namespace dups {

extern int32_t ProgressTotal;
extern int32_t ProgressDone;
extern int32_t SmoothedEstimate;
extern int BarLength;

void ProgressStart();
void ProgressUpdate();

// The time text for an estimate step: updates `smoothed` and returns the eight
// characters shown ("--:--:--" or "hh:mm:ss").
std::string ProgressTimeText(int32_t total, int32_t done, uint32_t ticks, int32_t& smoothed);

}  // namespace dups

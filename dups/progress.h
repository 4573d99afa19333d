#pragma once
#include <cstdint>
#include <string>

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

/*
 * Clears group and tag marks, grows the duplicate list, and reports its count to the observer at a
 * limited rate. The append raises the shared count and the row reads it, so Show belongs after an
 * append and Flush after the last Show.
 */
#include "dups/tally.h"

#include "scan/observer.h"
#include "scan/tables.h"

namespace dups {

namespace {
constexpr auto kRowInterval = std::chrono::milliseconds(15);
// Calls between two readings of the clock: a few dozen duplicates are found far
// faster than the interval.
constexpr uint32_t kCallsPerClock = 64;
}  // namespace

void ClearGroupsAndTags() {
  for (scan::Offset file : scan::Tables.FileIndex) {
    scan::SetFileGroup(file, 0);
    scan::SetFileTagged(file, false);
  }
}

void AppendDuplicate(uint32_t position) {
  // DuplicateCount is the list's real length, not the vector's size: with count 3 and size 10,
  // slot 3 is overwritten.
  if (scan::Tables.DuplicateCount < scan::Tables.DuplicateList.size()) {
    scan::Tables.DuplicateList[scan::Tables.DuplicateCount] = position;
  } else {
    scan::Tables.DuplicateList.push_back(position);
  }
  ++scan::Tables.DuplicateCount;
}

void DuplicatesRow::Write() {
  shown_ = scan::Tables.DuplicateCount;
  scan::Observe().Counted(scan::Count::Duplicates, scan::Tables.DuplicateCount);
}

void DuplicatesRow::Show() {
  // While shown_ is -1 the call writes at once; later calls read the clock only when calls_
  // reaches 64, 128 and so on.
  if (shown_ >= 0 && ++calls_ % kCallsPerClock != 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (shown_ >= 0 && now - last_ < kRowInterval) return;
  last_ = now;
  Write();
}

// Without an earlier Show, shown_ is still -1 and nothing is written.
void DuplicatesRow::Flush() {
  if (shown_ != static_cast<int64_t>(scan::Tables.DuplicateCount) && shown_ >= 0) Write();
}

}  // namespace dups

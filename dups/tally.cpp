/*
 * Resets group numbers and tags, appends to the duplicate list, and reports its length to the
 * observer at a limited rate. Show may skip a value, so Flush has to follow the last Show.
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

void ClearGroupsAndTags(const scan::TableState& tables) {
  for (scan::Offset file : tables.FileIndex) {
    scan::SetFileGroup(file, 0);
    scan::SetFileTagged(file, false);
  }
}

void AppendDuplicate(scan::TableState& tables, uint32_t position) {
  // DuplicateCount, not the vector's size, is the length of the list: entries already there are
  // reused before it grows.
  if (tables.DuplicateCount < tables.DuplicateList.size()) {
    tables.DuplicateList[tables.DuplicateCount] = position;
  } else {
    tables.DuplicateList.push_back(position);
  }
  ++tables.DuplicateCount;
}

void DuplicatesRow::Write(scan::Catalog& catalog) {
  shown_ = catalog.Tables.DuplicateCount;
  catalog.Observe().Counted(scan::Count::Duplicates, catalog.Tables.DuplicateCount);
}

void DuplicatesRow::Show(scan::Catalog& catalog) {
  // The first call gets through at once, as shown_ is still -1; after it only every 64th reads the
  // clock.
  if (shown_ >= 0 && ++calls_ % kCallsPerClock != 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (shown_ >= 0 && now - last_ < kRowInterval) return;
  last_ = now;
  Write(catalog);
}

void DuplicatesRow::Flush(scan::Catalog& catalog) {
  if (shown_ != static_cast<int64_t>(catalog.Tables.DuplicateCount) && shown_ >= 0) Write(catalog);
}

}  // namespace dups

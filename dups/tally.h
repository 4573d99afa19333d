#pragma once
// Bookkeeping shared by the two identifications: clearing the groups, the
// DuplicateList, and the panel's Duplicates value.
#include <chrono>
#include <cstdint>

#include "scan/catalog.h"

namespace dups {

// Group 0 and tag cleared for every FileIndex position.
void ClearGroupsAndTags(const scan::TableState& tables);
// Appends a FileIndex position to the DuplicateList.
void AppendDuplicate(scan::TableState& tables, uint32_t position);

// The StatusPanel's Duplicates value. A group of a million files would rewrite it
// a million times; it is written at most every few milliseconds, and Flush puts
// the final value there. The clock itself is read once in a few dozen calls.
class DuplicatesRow {
 public:
  void Show(scan::Catalog& catalog);
  void Flush(scan::Catalog& catalog);

 private:
  std::chrono::steady_clock::time_point last_{};
  int64_t shown_ = -1;
  uint32_t calls_ = 0;
  void Write(scan::Catalog& catalog);
};

}  // namespace dups

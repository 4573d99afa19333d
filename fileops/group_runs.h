#pragma once
#include <cstdint>

#include "scan/tables.h"

namespace fileops {

// Calls fn(first, end) for every run of list lines that share a group, in list order.
template <class Fn>
void ForEachGroupRun(Fn fn) {
  uint32_t first = 0;
  while (first < scan::Tables.DuplicateCount) {
    const uint32_t group = scan::FileGroup(scan::ListedFile(first));
    uint32_t end = first + 1;
    while (end < scan::Tables.DuplicateCount && scan::FileGroup(scan::ListedFile(end)) == group)
      ++end;
    fn(first, end);
    first = end;
  }
}

}  // namespace fileops

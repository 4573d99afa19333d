#pragma once
#include <cstdint>
#include <utility>

#include "scan/tables.h"

namespace scan {

// A group's lines stand together in the list: the line after the last one of
// `line`'s group.
inline uint32_t GroupRunEnd(const TableState& tables, uint32_t line) {
  const uint32_t group = FileGroup(tables.ListedFile(line));
  uint32_t end = line + 1;
  while (end < tables.DuplicateCount && FileGroup(tables.ListedFile(end)) == group) ++end;
  return end;
}

// Lines [first, end) of `line`'s group.
inline std::pair<uint32_t, uint32_t> GroupRunOf(const TableState& tables, uint32_t line) {
  const uint32_t group = FileGroup(tables.ListedFile(line));
  uint32_t first = line;
  while (first > 0 && FileGroup(tables.ListedFile(first - 1)) == group) --first;
  return {first, GroupRunEnd(tables, line)};
}

// Calls fn(first, end) for every run of list lines that share a group, in list order.
template <class Fn>
void ForEachGroupRun(const TableState& tables, Fn fn) {
  for (uint32_t first = 0; first < tables.DuplicateCount;) {
    const uint32_t end = GroupRunEnd(tables, first);
    fn(first, end);
    first = end;
  }
}

}  // namespace scan

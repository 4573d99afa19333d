#include "fileops/list_upkeep.h"

#include <algorithm>

#include "fileops/delete.h"
#include "scan/tables.h"

namespace fileops {
namespace {

uint32_t LineGroup(uint32_t line) { return scan::FileGroup(scan::ListedFile(line)); }

// Length of the run of lines carrying `line`'s group, counted until `limit`.
uint32_t RunLength(uint32_t line, uint32_t limit) {
  const uint32_t group = LineGroup(line);
  uint32_t count = 1;
  for (uint32_t i = line; i > 0 && count < limit && LineGroup(i - 1) == group; --i) ++count;
  for (uint32_t i = line + 1;
       i < scan::Tables.DuplicateCount && count < limit && LineGroup(i) == group; ++i)
    ++count;
  return count;
}

void DropPositions(std::span<const uint32_t> positions) {
  if (positions.empty()) return;
  auto& index = scan::Tables.FileIndex;
  size_t kept = 0, next = 0;
  for (size_t p = 0; p < index.size(); ++p) {
    if (next < positions.size() && positions[next] == p) {
      ++next;
      continue;
    }
    index[kept++] = index[p];
  }
  index.resize(kept);
  scan::Tables.FileCount = static_cast<uint32_t>(kept);
}

// Where a surviving FileIndex position stands once `removed` positions are gone.
uint32_t Remapped(uint32_t position, std::span<const uint32_t> removed) {
  const auto below = std::lower_bound(removed.begin(), removed.end(), position) - removed.begin();
  return position - static_cast<uint32_t>(below);
}

}  // namespace

void RemoveListEntries(std::span<const uint32_t> lines, std::span<const uint32_t> positions) {
  auto& list = scan::Tables.DuplicateList;
  size_t kept = 0, next = 0;
  for (uint32_t line = 0; line < scan::Tables.DuplicateCount; ++line) {
    if (next < lines.size() && lines[next] == line) {
      ++next;
      const scan::Offset file = scan::ListedFile(line);
      if (scan::FileTagged(file)) {
        scan::SetFileTagged(file, false);
        --scan::Tables.TaggedCount;
      }
      continue;
    }
    list[kept++] = positions.empty() ? list[line] : Remapped(list[line], positions);
  }
  scan::Tables.DuplicateCount = static_cast<uint32_t>(kept);
  DropPositions(positions);
  // The list keeps room for one entry per indexed file.
  list.resize(std::max<size_t>(scan::Tables.FileCount, kept));
}

void RemoveTaggedLines(std::span<const uint32_t> lines) {
  std::vector<uint32_t> positions;
  positions.reserve(lines.size());
  for (uint32_t line : lines) positions.push_back(scan::Tables.DuplicateList[line]);
  std::sort(positions.begin(), positions.end());
  RemoveListEntries(lines, positions);
}

void PruneLoneLines() {
  // Group numbers are unique to their run, so removing a lone line never joins
  // two runs: one walk finds every lone line.
  std::vector<uint32_t> lone;
  uint32_t start = 0;
  while (start < scan::Tables.DuplicateCount) {
    const uint32_t group = LineGroup(start);
    uint32_t end = start + 1;
    while (end < scan::Tables.DuplicateCount && LineGroup(end) == group) ++end;
    if (end - start == 1) lone.push_back(start);
    start = end;
  }
  if (!lone.empty()) RemoveListEntries(lone, {});
}

void RemoveDeletedFile(uint32_t line) {
  if (line >= scan::Tables.DuplicateCount) return;
  const uint32_t position = scan::Tables.DuplicateList[line];
  std::vector<uint32_t> lines{line};
  // A group of two loses its other line too: that file has no duplicate left.
  if (RunLength(line, 3) == 2) {
    const bool partnerBefore = line > 0 && LineGroup(line - 1) == LineGroup(line);
    lines.insert(partnerBefore ? lines.begin() : lines.end(), partnerBefore ? line - 1 : line + 1);
  }
  const uint32_t positions[] = {position};
  RemoveListEntries(lines, positions);
}

void RemoveTaggedFile(uint32_t line) {
  if (line >= scan::Tables.DuplicateCount) return;
  const uint32_t lines[] = {line};
  RemoveTaggedLines(lines);
}

}  // namespace fileops

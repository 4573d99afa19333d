#include "fileops/list_upkeep.h"

#include <algorithm>

#include "dups/inode_names.h"
#include "fileops/delete.h"
#include "scan/tables.h"

namespace fileops {
namespace {

uint32_t LineGroup(scan::Catalog& catalog, uint32_t line) {
  return scan::FileGroup(catalog.Tables.ListedFile(line));
}

constexpr uint32_t kNoLine = UINT32_MAX;

// Whether the lines [first, end) of one group other than `gone` still hold two
// copies: two lines, and in a list by contents two inodes, as names of one
// inode are one copy.
bool TwoCopiesLeft(scan::Catalog& catalog, uint32_t first, uint32_t end, uint32_t gone) {
  uint32_t head = kNoLine;
  for (uint32_t line = first; line < end; ++line) {
    if (line == gone) continue;
    if (head == kNoLine) {
      head = line;
    } else if (!catalog.Tables.ListedByContents ||
               !dups::SameInode(catalog.Tables.ListedFile(head), catalog.Tables.ListedFile(line))) {
      return true;
    }
  }
  return false;
}

void DropPositions(scan::Catalog& catalog, std::span<const uint32_t> positions) {
  if (positions.empty()) return;
  auto& index = catalog.Tables.FileIndex;
  size_t kept = 0, next = 0;
  for (size_t p = 0; p < index.size(); ++p) {
    if (next < positions.size() && positions[next] == p) {
      ++next;
      continue;
    }
    index[kept++] = index[p];
  }
  index.resize(kept);
  catalog.Tables.FileCount = static_cast<uint32_t>(kept);
}

// Where a surviving FileIndex position stands once `removed` positions are gone.
uint32_t Remapped(uint32_t position, std::span<const uint32_t> removed) {
  const auto below = std::lower_bound(removed.begin(), removed.end(), position) - removed.begin();
  return position - static_cast<uint32_t>(below);
}

}  // namespace

void RemoveListEntries(scan::Catalog& catalog, std::span<const uint32_t> lines,
                       std::span<const uint32_t> positions) {
  auto& list = catalog.Tables.DuplicateList;
  size_t kept = 0, next = 0;
  for (uint32_t line = 0; line < catalog.Tables.DuplicateCount; ++line) {
    if (next < lines.size() && lines[next] == line) {
      ++next;
      const scan::Offset file = catalog.Tables.ListedFile(line);
      if (scan::FileTagged(file)) {
        scan::SetFileTagged(file, false);
        --catalog.Tables.TaggedCount;
      }
      continue;
    }
    list[kept++] = positions.empty() ? list[line] : Remapped(list[line], positions);
  }
  catalog.Tables.DuplicateCount = static_cast<uint32_t>(kept);
  DropPositions(catalog, positions);
  // The list keeps room for one entry per indexed file.
  list.resize(std::max<size_t>(catalog.Tables.FileCount, kept));
}

void RemoveTaggedLines(scan::Catalog& catalog, std::span<const uint32_t> lines) {
  std::vector<uint32_t> positions;
  positions.reserve(lines.size());
  for (uint32_t line : lines) positions.push_back(catalog.Tables.DuplicateList[line]);
  std::sort(positions.begin(), positions.end());
  RemoveListEntries(catalog, lines, positions);
}

void PruneLoneLines(scan::Catalog& catalog) {
  // Group numbers are unique to their run, so removing a group's lines never
  // joins two runs: one walk finds every group left with one copy.
  std::vector<uint32_t> lone;
  uint32_t start = 0;
  while (start < catalog.Tables.DuplicateCount) {
    const uint32_t group = LineGroup(catalog, start);
    uint32_t end = start + 1;
    while (end < catalog.Tables.DuplicateCount && LineGroup(catalog, end) == group) ++end;
    if (!TwoCopiesLeft(catalog, start, end, kNoLine))
      for (uint32_t line = start; line < end; ++line) lone.push_back(line);
    start = end;
  }
  if (!lone.empty()) RemoveListEntries(catalog, lone, {});
}

void RemoveDeletedFile(scan::Catalog& catalog, uint32_t line) {
  if (line >= catalog.Tables.DuplicateCount) return;
  const uint32_t position = catalog.Tables.DuplicateList[line];
  uint32_t first = line, end = line + 1;
  while (first > 0 && LineGroup(catalog, first - 1) == LineGroup(catalog, line)) --first;
  while (end < catalog.Tables.DuplicateCount && LineGroup(catalog, end) == LineGroup(catalog, line))
    ++end;
  std::vector<uint32_t> lines{line};
  // A group left with one copy loses its other lines too: that file has no
  // duplicate left.
  if (!TwoCopiesLeft(catalog, first, end, line)) {
    lines.clear();
    for (uint32_t at = first; at < end; ++at) lines.push_back(at);
  }
  const uint32_t positions[] = {position};
  RemoveListEntries(catalog, lines, positions);
}

void RemoveTaggedFile(scan::Catalog& catalog, uint32_t line) {
  if (line >= catalog.Tables.DuplicateCount) return;
  const uint32_t lines[] = {line};
  RemoveTaggedLines(catalog, lines);
}

}  // namespace fileops

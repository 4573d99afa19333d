/*
 * Fills the status panel's byte fields: the current drive's total and free space, and the bytes
 * held by listed duplicates on that drive and on all drives. ShowDriveStatistics refreshes
 * scan::Disk before it draws, while DrawDriveStatistics reuses the figures read last. Both end in
 * ShowDuplicateTotals, which sums the duplicate list and then the groups a filter has set aside.
 * The figures go through FitBytes, whose padding makes a short number cover a longer one left in
 * the field.
 */
#include "ui/drive_stats.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string_view>
#include <vector>

#include "console/winkit.h"
#include "dups/inode_names.h"
#include "scan/run_flags.h"
#include "scan/tables.h"
#include "ui/screen.h"

namespace ui {

namespace {

constexpr int kBytesColumn = 35, kOfColumn = 49, kDiskLetterColumn = 67;
constexpr int kTotalRow = 1, kFreeRow = 2, kDupsRow = 3;
constexpr int kBytesCells = 10;

void WriteField(int row, int col, int width, const std::string& text) {
  ShowPanelField(row, col, width, text);
}

std::string Aligned(const std::string& text, int width, bool leftAlign) {
  const int pad = width - static_cast<int>(text.size());
  // Text that is already as wide as the field, or wider, comes back uncut.
  if (pad <= 0) return text;
  return leftAlign ? text + std::string(pad, ' ') : std::string(pad, ' ') + text;
}

}  // namespace

std::string FitBytes(uint64_t value, int width, bool leftAlign) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) <= width) return Aligned(digits, width, leftAlign);
  // Too wide: the largest unit precision that still fits, rounded to the nearest.
  static constexpr std::string_view kUnits = "KMGTPE";
  uint64_t divisor = 1;
  for (char unit : kUnits) {
    divisor *= 1024;
    // Rounds by the remainder, since adding half a divisor to the value first could overflow 64
    // bits. In 10 columns 12345678901 has 11 digits, so it becomes 12056327K with one space of
    // padding.
    const uint64_t scaled = value / divisor + (value % divisor >= divisor / 2 ? 1 : 0);
    std::string text = std::to_string(scaled) + unit;
    // E is accepted at any width, so the result can be wider than asked in a very narrow field.
    // The divisor stops at 2^60, which still fits in 64 bits.
    if (static_cast<int>(text.size()) <= width || unit == 'E')
      return Aligned(text, width, leftAlign);
  }
  return digits;
}

void ShowDriveStatistics(const dups::ShownGroups& shown) {
  scan::ReadDriveStatistics();
  DrawDriveStatistics(shown);
}

void DrawDriveStatistics(const dups::ShownGroups& shown) {
  WriteField(kTotalRow, kBytesColumn, kBytesCells,
             FitBytes(scan::Disk.DiskTotal, kBytesCells, false));
  WriteField(kFreeRow, kBytesColumn, kBytesCells,
             FitBytes(scan::Disk.DiskFree, kBytesCells, false));
  WriteField(kTotalRow, kDiskLetterColumn, 1,
             std::string(1, static_cast<char>('A' + scan::Run.CurrentDrive)));
  ShowDuplicateTotals(shown);
}

void ShowDuplicateTotals(const dups::ShownGroups& shown) {
  uint64_t driveSum = 0, allSum = 0;
  std::vector<uint32_t> further;
  // By contents, names of one inode are one copy: its bytes count once, on the
  // drive of its first listed name. `further` holds the others, as `at` values.
  auto addGroup = [&](uint32_t first, uint32_t end, auto fileAt) {
    auto next = further.begin();
    // One pass over both sequences: `next` moves on only when `at` reaches it, so `further` has to
    // be in ascending order or later names would be counted again.
    for (uint32_t at = first; at < end; ++at) {
      if (next != further.end() && *next == at) {
        ++next;
        continue;
      }
      const scan::Offset file = fileAt(at);
      const uint64_t size = scan::FileSize(file);
      allSum += size;
      if (scan::FileDrive(file) == scan::Run.CurrentDrive) driveSum += size;
    }
  };
  // The smaller of the two counts keeps every line below inside DuplicateList.
  const uint32_t lines =
      std::min<uint64_t>(scan::Tables.DuplicateCount, scan::Tables.DuplicateList.size());
  auto indexed = [](uint32_t line) {
    return scan::Tables.DuplicateList[line] < scan::Tables.FileIndex.size();
  };
  for (uint32_t first = 0, end = 0; first < lines; first = end) {
    end = first + 1;
    // An entry that points outside FileIndex is skipped here, and it also ends the group before it
    // in the loop below.
    if (!indexed(first)) continue;
    const uint32_t group = scan::FileGroup(scan::ListedFile(first));
    while (end < lines && indexed(end) && scan::FileGroup(scan::ListedFile(end)) == group) ++end;
    further.clear();
    // In a list not made by contents `further` stays empty, and every name adds its size.
    if (scan::Tables.ListedByContents) dups::FurtherNames(first, end, further);
    addGroup(first, end, [](uint32_t line) { return scan::ListedFile(line); });
  }
  // Under a filter the totals stay those of the whole list.
  shown.ForEachSetAsideGroup([&](std::span<const scan::Offset> files) {
    // Positions here count from 0 within the span, not from a list line, so the lambda looks them
    // up in `files`.
    further.clear();
    if (scan::Tables.ListedByContents) dups::FurtherNames(files, further);
    addGroup(0, static_cast<uint32_t>(files.size()), [&](uint32_t at) { return files[at]; });
  });
  WriteField(kDupsRow, kBytesColumn, kBytesCells, FitBytes(driveSum, kBytesCells, false));
  WriteField(kDupsRow, kOfColumn, kBytesCells, FitBytes(allSum, kBytesCells, true));
}

}  // namespace ui

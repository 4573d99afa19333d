/*
 * Prints a table of the drive letters that exist, with the heading as its first row. Each drive
 * becomes a row of finished strings, and the whole text goes out in one call at the end. The rows
 * are gone over twice because the directory and type columns are as wide as their longest cell.
 */
#include "app/drive_map.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "console/process.h"
#include "console/screen.h"
#include "host/drives.h"
#include "host/system.h"
#include "scan/run_flags.h"

namespace app {
namespace {

struct Row {
  std::string letter, directory, type, size, free;
};

// Bytes in the largest unit that keeps the number below 1024, one decimal.
std::string Fitted(uint64_t bytes) {
  static constexpr const char* kUnits[] = {"B", "K", "M", "G", "T", "P", "E"};
  double value = static_cast<double>(bytes);
  size_t unit = 0;
  // 1536 bytes become 1.5K after one division, while 1023 stay whole as 1023B. The test on unit
  // keeps the index inside kUnits.
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  if (unit == 0) {
    std::snprintf(text, sizeof text, "%" PRIu64 "B", bytes);
  } else {
    std::snprintf(text, sizeof text, "%.1f%s", value, kUnits[unit]);
  }
  return text;
}

Row DriveRow(int drive) {
  Row row;
  row.letter = std::string(1, static_cast<char>('A' + drive)) + ":";
  console::AppendEscapedControls(row.directory, host::DriveHostRoot(drive));
  row.type = host::DriveFileSystemType(drive);
  if (row.type.empty()) row.type = "?";
  host::DiskFree disk;
  // Kept and put back below, so that asking for the free space leaves the shared flag as it was,
  // even when the query fails.
  const int savedFlag = host::DiskErrorFlag;
  if (host::GetDiskFree(drive, disk)) {
    row.size = Fitted(disk.clusterBytes * disk.totalClusters);
    row.free = Fitted(disk.clusterBytes * disk.freeClusters);
  } else {
    row.size = row.free = "-";
  }
  host::DiskErrorFlag = savedFlag;
  return row;
}

// The sizes are compared before subtracting because they are unsigned: for text longer than width
// the difference would wrap to a huge count.
std::string Padded(const std::string& text, size_t width) {
  return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

}  // namespace

void PrintDriveMap() {
  std::vector<Row> rows = {{"Drive", "Directory", "Type", "Size", "Free"}};
  for (int drive = 0; drive < host::kDriveCount; ++drive) {
    if (host::DriveExists(drive)) rows.push_back(DriveRow(drive));
  }
  size_t directoryWidth = 0, typeWidth = 0;
  for (const Row& row : rows) {
    directoryWidth = std::max(directoryWidth, row.directory.size());
    typeWidth = std::max(typeWidth, row.type.size());
  }
  std::string text;
  for (const Row& row : rows) {
    char sizes[64];
    std::snprintf(sizes, sizeof sizes, "%8s  %8s", row.size.c_str(), row.free.c_str());
    text += Padded(row.letter, 5) + "  " + Padded(row.directory, directoryWidth) + "  " +
            Padded(row.type, typeWidth) + "  " + sizes + "\n";
  }
  console::StdOut(text);
}

}  // namespace app

#pragma once
#include <cstdint>
#include <string_view>

#include "host/drives.h"

namespace scan {

constexpr uint16_t kDriveAvailable = 1;
constexpr uint16_t kDriveSelected = 2;

// The drives chosen for the scan and the one logged in to.
struct DriveState {
  // Bit 0 available, bit 1 selected; scanned only when exactly 3.
  uint16_t DriveTable[host::kDriveCount]{};
  uint64_t DriveTotalBytes[host::kDriveCount]{};
  int LoggedDrive = -1;
};
extern DriveState Drives;

void BuildDriveTable();
void SelectDrivesFromList(std::string_view text);
void RestartDriveIteration();
// Next drive whose entry is 3, or 0 when none follows.
int NextSelectedDrive();
// Logs in to scan::Run.CurrentDrive: 1 on success, 0 (with its messages) on failure.
int LogInDrive();
void ResetDrives();

// The figures of the current drive, read at each log-in and after a delete.
struct DiskFigures {
  uint64_t ClusterBytes = 512;
  uint64_t TotalClusters = 0;
  uint64_t FreeClusters = 0;
  uint64_t DiskTotal = 0;
  uint64_t DiskFree = 0;
};
extern DiskFigures Disk;
void ReadDriveStatistics();
// Clusters in use on the drive read last (total - free): the walk's expected work.
uint64_t UsedClusters();

}  // namespace scan

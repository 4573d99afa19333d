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
  // The current directory LoggedDrive had before the log-in made its root current.
  host::DirParts loggedDirectory;
  int iterationPosition = -1;
};

class Catalog;

void BuildDriveTable(DriveState& drives);
void SelectDrivesFromList(DriveState& drives, std::string_view text);
void RestartDriveIteration(DriveState& drives);
// Next drive whose entry is 3, or 0 when none follows.
int NextSelectedDrive(DriveState& drives);
// Logs in to the catalog's Run.CurrentDrive: 1 on success, 0 (with its messages)
// on failure.
int LogInDrive(Catalog& catalog);

// The figures of the current drive, read at each log-in and after a delete.
struct DiskFigures {
  uint64_t ClusterBytes = 512;
  uint64_t TotalClusters = 0;
  uint64_t FreeClusters = 0;
  uint64_t DiskTotal = 0;
  uint64_t DiskFree = 0;
};
void ReadDriveStatistics(DiskFigures& disk);
// Clusters in use on the drive read last (total - free): the walk's expected work.
uint64_t UsedClusters(const DiskFigures& disk);

}  // namespace scan

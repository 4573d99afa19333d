#pragma once
#include <cstdint>
#include <string_view>

#include "platform/host_drives.h"

namespace scan {

constexpr uint16_t kDriveAvailable = 1;
constexpr uint16_t kDriveSelected = 2;

// Bit 0 available, bit 1 selected; scanned only when exactly 3.
extern uint16_t DriveTable[platform::kDriveCount];
extern uint64_t DriveTotalBytes[platform::kDriveCount];
extern int LoggedDrive;

void BuildDriveTable();
void SelectDrivesFromList(std::string_view text);
void RestartDriveIteration();
// Next drive whose entry is 3, or 0 when none follows.
int NextSelectedDrive();
// Logs in to app::CurrentDrive: 1 on success, 0 (with its messages) on failure.
int LogInDrive();
void ResetDrives();

// The figures of the current drive, read at each log-in and after a delete.
extern uint64_t ClusterBytes;
extern uint64_t TotalClusters;
extern uint64_t FreeClusters;
extern uint64_t DiskTotal;
extern uint64_t DiskFree;
void ReadDriveStatistics();
// Clusters in use on the drive read last (total - free): the walk's expected work.
uint64_t UsedClusters();

}  // namespace scan

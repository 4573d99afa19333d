#include "scan/drives.h"

#include "host/drives.h"
#include "host/system.h"
#include "scan/observer.h"
#include "scan/run_flags.h"

namespace scan {

DriveState Drives;
DiskFigures Disk;

namespace {

constexpr int kFirstTestedDrive = 2;  // C:; A: and B: never exist
constexpr uint16_t kScannable = kDriveAvailable | kDriveSelected;

int iterationPosition = -1;
// The current directory LoggedDrive had before the log-in made its root current.
host::DirParts loggedDirectory;

// Puts back the directory of the drive logged in last, leaving the current drive
// as it is.
void PutBackLoggedDirectory() {
  if (Drives.LoggedDrive == -1) return;
  const int current = host::GetCurrentDrive();
  host::SetCurrentDrive(Drives.LoggedDrive);
  host::SetCurrentDirParts(Drives.LoggedDrive, loggedDirectory);
  host::SetCurrentDrive(current);
  Drives.LoggedDrive = -1;
}

}  // namespace

void BuildDriveTable() {
  const int start = host::GetCurrentDrive();
  for (int drive = 0; drive < host::kDriveCount; ++drive) {
    Drives.DriveTable[drive] = 0;
    Drives.DriveTotalBytes[drive] = 0;
  }
  for (int drive = kFirstTestedDrive; drive < host::kDriveCount; ++drive) {
    host::DiskErrorFlag = 0;
    host::DiskFree figures;
    if (!host::DriveExists(drive) || !host::GetDiskFree(drive, figures)) continue;
    if (host::DiskErrorFlag) continue;
    Drives.DriveTable[drive] |= kDriveAvailable;
    Drives.DriveTotalBytes[drive] = figures.totalClusters * figures.clusterBytes;
  }
  host::DiskErrorFlag = 0;
  if (start >= kFirstTestedDrive && start < host::kDriveCount)
    Drives.DriveTable[start] |= kDriveSelected;
}

void SelectDrivesFromList(std::string_view text) {
  bool first = true;
  for (char c : text) {
    if (c < 'A' || c > 'Z') continue;
    if (first) {
      for (uint16_t& entry : Drives.DriveTable) entry &= ~kDriveSelected;
      first = false;
    }
    Drives.DriveTable[c - 'A'] |= kDriveSelected;
  }
}

void RestartDriveIteration() { iterationPosition = -1; }

int NextSelectedDrive() {
  ++iterationPosition;
  if (iterationPosition >= host::kDriveCount) {
    iterationPosition = host::kDriveCount;
    return 0;
  }
  for (; iterationPosition < host::kDriveCount; ++iterationPosition)
    if (Drives.DriveTable[iterationPosition] == kScannable) return iterationPosition;
  return 0;
}

int LogInDrive() {
  host::DiskErrorFlag = 0;
  const int remembered = host::GetCurrentDrive();
  PutBackLoggedDirectory();
  host::SetCurrentDrive(scan::Run.CurrentDrive);
  Drives.LoggedDrive = host::GetCurrentDrive();
  loggedDirectory = host::GetCurrentDirParts(Drives.LoggedDrive);
  if (Drives.LoggedDrive != scan::Run.CurrentDrive || host::DiskErrorFlag) {
    host::SetCurrentDrive(remembered);
    Observe().Message("Disk not available, unable to proceed");
    host::DiskErrorFlag = 0;
    Drives.LoggedDrive = -1;
    Observe().DriveError("Can't log to drive.");
    return 0;
  }
  host::SetCurrentDirParts(Drives.LoggedDrive, {});
  host::DiskErrorFlag = 0;
  ReadDriveStatistics();
  Observe().DriveStatisticsRead();
  return 1;
}

void ReadDriveStatistics() {
  host::DiskFree figures;
  host::GetDiskFree(host::GetCurrentDrive(), figures);
  Disk.ClusterBytes = figures.clusterBytes;
  Disk.TotalClusters = figures.totalClusters;
  Disk.FreeClusters = figures.freeClusters;
  Disk.DiskTotal = Disk.TotalClusters * Disk.ClusterBytes;
  Disk.DiskFree = Disk.FreeClusters * Disk.ClusterBytes;
}

uint64_t UsedClusters() {
  return Disk.TotalClusters > Disk.FreeClusters ? Disk.TotalClusters - Disk.FreeClusters : 0;
}

void ResetDrives() {
  for (int drive = 0; drive < host::kDriveCount; ++drive) {
    Drives.DriveTable[drive] = 0;
    Drives.DriveTotalBytes[drive] = 0;
  }
  Drives.LoggedDrive = -1;
  iterationPosition = -1;
  loggedDirectory.clear();
}

}  // namespace scan

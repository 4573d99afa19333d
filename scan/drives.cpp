#include "scan/drives.h"

#include "platform/host_drives.h"
#include "platform/state.h"
#include "platform/system.h"
#include "platform/unattended.h"
#include "scan/observer.h"

namespace scan {

DriveState Drives;
DiskFigures Disk;

namespace {

constexpr int kFirstTestedDrive = 2;  // C:; A: and B: never exist
constexpr uint16_t kScannable = kDriveAvailable | kDriveSelected;

int iterationPosition = -1;
// The current directory LoggedDrive had before the log-in made its root current.
platform::DirParts loggedDirectory;

// Puts back the directory of the drive logged in last, leaving the current drive
// as it is.
void PutBackLoggedDirectory() {
  if (Drives.LoggedDrive == -1) return;
  const int current = platform::GetCurrentDrive();
  platform::SetCurrentDrive(Drives.LoggedDrive);
  platform::SetCurrentDirParts(Drives.LoggedDrive, loggedDirectory);
  platform::SetCurrentDrive(current);
  Drives.LoggedDrive = -1;
}

}  // namespace

void BuildDriveTable() {
  const int start = platform::GetCurrentDrive();
  for (int drive = 0; drive < platform::kDriveCount; ++drive) {
    Drives.DriveTable[drive] = 0;
    Drives.DriveTotalBytes[drive] = 0;
  }
  for (int drive = kFirstTestedDrive; drive < platform::kDriveCount; ++drive) {
    platform::Run.DiskErrorFlag = 0;
    platform::DiskFree figures;
    if (!platform::DriveExists(drive) || !platform::GetDiskFree(drive, figures)) continue;
    if (platform::Run.DiskErrorFlag) continue;
    Drives.DriveTable[drive] |= kDriveAvailable;
    Drives.DriveTotalBytes[drive] = figures.totalClusters * figures.clusterBytes;
  }
  platform::Run.DiskErrorFlag = 0;
  if (start >= kFirstTestedDrive && start < platform::kDriveCount)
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
  if (iterationPosition >= platform::kDriveCount) {
    iterationPosition = platform::kDriveCount;
    return 0;
  }
  for (; iterationPosition < platform::kDriveCount; ++iterationPosition)
    if (Drives.DriveTable[iterationPosition] == kScannable) return iterationPosition;
  return 0;
}

int LogInDrive() {
  platform::Run.DiskErrorFlag = 0;
  const int remembered = platform::GetCurrentDrive();
  PutBackLoggedDirectory();
  platform::SetCurrentDrive(platform::Run.CurrentDrive);
  Drives.LoggedDrive = platform::GetCurrentDrive();
  loggedDirectory = platform::GetCurrentDirParts(Drives.LoggedDrive);
  if (Drives.LoggedDrive != platform::Run.CurrentDrive || platform::Run.DiskErrorFlag) {
    platform::SetCurrentDrive(remembered);
    Observe().Message("Disk not available, unable to proceed");
    platform::Run.DiskErrorFlag = 0;
    Drives.LoggedDrive = -1;
    if (platform::UnattendedScriptRunning())
      platform::EndUnattendedRun(platform::kExitNoDrive, "Can't log to drive.");
    Observe().Error("Can't log to drive.");
    return 0;
  }
  platform::SetCurrentDirParts(Drives.LoggedDrive, {});
  platform::Run.DiskErrorFlag = 0;
  ReadDriveStatistics();
  Observe().DriveStatisticsRead();
  return 1;
}

void ReadDriveStatistics() {
  platform::DiskFree figures;
  platform::GetDiskFree(platform::GetCurrentDrive(), figures);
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
  for (int drive = 0; drive < platform::kDriveCount; ++drive) {
    Drives.DriveTable[drive] = 0;
    Drives.DriveTotalBytes[drive] = 0;
  }
  Drives.LoggedDrive = -1;
  iterationPosition = -1;
  loggedDirectory.clear();
}

}  // namespace scan

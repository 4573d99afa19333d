#include "scan/drives.h"

#include "platform/host_drives.h"
#include "platform/state.h"
#include "platform/system.h"
#include "platform/unattended.h"
#include "scan/observer.h"

namespace scan {

uint16_t DriveTable[platform::kDriveCount];
uint64_t DriveTotalBytes[platform::kDriveCount];
int LoggedDrive = -1;
uint64_t ClusterBytes = 512;
uint64_t TotalClusters = 0;
uint64_t FreeClusters = 0;
uint64_t DiskTotal = 0;
uint64_t DiskFree = 0;

namespace {

constexpr int kFirstTestedDrive = 2;  // C:; A: and B: never exist
constexpr uint16_t kScannable = kDriveAvailable | kDriveSelected;

int iterationPosition = -1;
// The current directory LoggedDrive had before the log-in made its root current.
platform::DirParts loggedDirectory;

// Puts back the directory of the drive logged in last, leaving the current drive
// as it is.
void PutBackLoggedDirectory() {
  if (LoggedDrive == -1) return;
  const int current = platform::GetCurrentDrive();
  platform::SetCurrentDrive(LoggedDrive);
  platform::SetCurrentDirParts(LoggedDrive, loggedDirectory);
  platform::SetCurrentDrive(current);
  LoggedDrive = -1;
}

}  // namespace

void BuildDriveTable() {
  const int start = platform::GetCurrentDrive();
  for (int drive = 0; drive < platform::kDriveCount; ++drive) {
    DriveTable[drive] = 0;
    DriveTotalBytes[drive] = 0;
  }
  for (int drive = kFirstTestedDrive; drive < platform::kDriveCount; ++drive) {
    platform::DiskErrorFlag = 0;
    platform::DiskFree figures;
    if (!platform::DriveExists(drive) || !platform::GetDiskFree(drive, figures)) continue;
    if (platform::DiskErrorFlag) continue;
    DriveTable[drive] |= kDriveAvailable;
    DriveTotalBytes[drive] = figures.totalClusters * figures.clusterBytes;
  }
  platform::DiskErrorFlag = 0;
  if (start >= kFirstTestedDrive && start < platform::kDriveCount)
    DriveTable[start] |= kDriveSelected;
}

void SelectDrivesFromList(std::string_view text) {
  bool first = true;
  for (char c : text) {
    if (c < 'A' || c > 'Z') continue;
    if (first) {
      for (uint16_t& entry : DriveTable) entry &= ~kDriveSelected;
      first = false;
    }
    DriveTable[c - 'A'] |= kDriveSelected;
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
    if (DriveTable[iterationPosition] == kScannable) return iterationPosition;
  return 0;
}

int LogInDrive() {
  platform::DiskErrorFlag = 0;
  const int remembered = platform::GetCurrentDrive();
  PutBackLoggedDirectory();
  platform::SetCurrentDrive(app::CurrentDrive);
  LoggedDrive = platform::GetCurrentDrive();
  loggedDirectory = platform::GetCurrentDirParts(LoggedDrive);
  if (LoggedDrive != app::CurrentDrive || platform::DiskErrorFlag) {
    platform::SetCurrentDrive(remembered);
    Observe().Message("Disk not available, unable to proceed");
    platform::DiskErrorFlag = 0;
    LoggedDrive = -1;
    if (app::UnattendedScriptRunning())
      app::EndUnattendedRun(app::kExitNoDrive, "Can't log to drive.");
    Observe().Error("Can't log to drive.");
    return 0;
  }
  platform::SetCurrentDirParts(LoggedDrive, {});
  platform::DiskErrorFlag = 0;
  ReadDriveStatistics();
  Observe().DriveStatisticsRead();
  return 1;
}

void ReadDriveStatistics() {
  platform::DiskFree figures;
  platform::GetDiskFree(platform::GetCurrentDrive(), figures);
  ClusterBytes = figures.clusterBytes;
  TotalClusters = figures.totalClusters;
  FreeClusters = figures.freeClusters;
  DiskTotal = TotalClusters * ClusterBytes;
  DiskFree = FreeClusters * ClusterBytes;
}

uint64_t UsedClusters() { return TotalClusters > FreeClusters ? TotalClusters - FreeClusters : 0; }

void ResetDrives() {
  for (int drive = 0; drive < platform::kDriveCount; ++drive) {
    DriveTable[drive] = 0;
    DriveTotalBytes[drive] = 0;
  }
  LoggedDrive = -1;
  iterationPosition = -1;
  loggedDirectory.clear();
}

}  // namespace scan

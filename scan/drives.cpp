/*
 * Keeps a table of drives with an available and a selected bit, steps through the drives that have
 * both, and logs in to one at a time. BuildDriveTable comes first, since it resets every entry; a
 * list of letters may then replace its selection. A log-in makes the drive's root current and
 * remembers the directory it had, which the next log-in puts back.
 */
#include "scan/drives.h"

#include "host/drives.h"
#include "host/system.h"
#include "scan/catalog.h"
#include "scan/observer.h"

namespace scan {

namespace {

constexpr int kFirstTestedDrive = 2;  // C:; A: and B: never exist
constexpr uint16_t kScannable = kDriveAvailable | kDriveSelected;

// Puts back the directory of the drive logged in last, leaving the current drive
// as it is.
void PutBackLoggedDirectory(DriveState& drives) {
  if (drives.LoggedDrive == -1) return;
  const int current = host::GetCurrentDrive();
  host::SetCurrentDrive(drives.LoggedDrive);
  host::SetCurrentDirParts(drives.LoggedDrive, drives.loggedDirectory);
  host::SetCurrentDrive(current);
  drives.LoggedDrive = -1;
}

}  // namespace

void BuildDriveTable(DriveState& drives) {
  const int start = host::GetCurrentDrive();
  for (int drive = 0; drive < host::kDriveCount; ++drive) {
    drives.DriveTable[drive] = 0;
    drives.DriveTotalBytes[drive] = 0;
  }
  for (int drive = kFirstTestedDrive; drive < host::kDriveCount; ++drive) {
    // Cleared for each drive, so that an error left by one does not rule out the next.
    host::DiskErrorFlag = 0;
    host::DiskFree figures;
    if (!host::DriveExists(drive) || !host::GetDiskFree(drive, figures)) continue;
    if (host::DiskErrorFlag) continue;
    drives.DriveTable[drive] |= kDriveAvailable;
    drives.DriveTotalBytes[drive] = figures.totalClusters * figures.clusterBytes;
  }
  host::DiskErrorFlag = 0;
  // The starting drive is selected even when it failed the test above; its entry is then 2, not 3,
  // and the iteration passes over it.
  if (start >= kFirstTestedDrive && start < host::kDriveCount)
    drives.DriveTable[start] |= kDriveSelected;
}

void SelectDrivesFromList(DriveState& drives, std::string_view text) {
  bool first = true;
  for (char c : text) {
    if (c < 'A' || c > 'Z') continue;
    // The old selection goes only when a first capital letter turns up: "CD" leaves just C and D
    // selected, while "" or "cd" changes nothing.
    if (first) {
      for (uint16_t& entry : drives.DriveTable) entry &= ~kDriveSelected;
      first = false;
    }
    drives.DriveTable[c - 'A'] |= kDriveSelected;
  }
}

void RestartDriveIteration(DriveState& drives) { drives.iterationPosition = -1; }

int NextSelectedDrive(DriveState& drives) {
  int& iterationPosition = drives.iterationPosition;
  ++iterationPosition;
  if (iterationPosition >= host::kDriveCount) {
    // Held at the end, so that further calls keep returning 0 until the iteration is restarted.
    iterationPosition = host::kDriveCount;
    return 0;
  }
  for (; iterationPosition < host::kDriveCount; ++iterationPosition)
    if (drives.DriveTable[iterationPosition] == kScannable) return iterationPosition;
  return 0;
}

int LogInDrive(Catalog& catalog) {
  DriveState& drives = catalog.Drives;
  host::DiskErrorFlag = 0;
  const int remembered = host::GetCurrentDrive();
  // Must come before LoggedDrive and loggedDirectory are overwritten below, or the former drive's
  // directory would be lost.
  PutBackLoggedDirectory(drives);
  host::SetCurrentDrive(catalog.Run.CurrentDrive);
  drives.LoggedDrive = host::GetCurrentDrive();
  drives.loggedDirectory = host::GetCurrentDirParts(drives.LoggedDrive);
  // The drive is read back after the change; a different one means that the change did not take.
  if (drives.LoggedDrive != catalog.Run.CurrentDrive || host::DiskErrorFlag) {
    host::SetCurrentDrive(remembered);
    catalog.Observe().Message("Disk not available, unable to proceed");
    host::DiskErrorFlag = 0;
    // Nothing was moved to the root, so the next log-in must find nothing to put back.
    drives.LoggedDrive = -1;
    catalog.Observe().DriveError("Can't log to drive.");
    return 0;
  }
  host::SetCurrentDirParts(drives.LoggedDrive, {});
  host::DiskErrorFlag = 0;
  ReadDriveStatistics(catalog.Disk);
  catalog.Observe().DriveStatisticsRead();
  return 1;
}

void ReadDriveStatistics(DiskFigures& disk) {
  host::DiskFree figures;
  host::GetDiskFree(host::GetCurrentDrive(), figures);
  disk.ClusterBytes = figures.clusterBytes;
  disk.TotalClusters = figures.totalClusters;
  disk.FreeClusters = figures.freeClusters;
  disk.DiskTotal = disk.TotalClusters * disk.ClusterBytes;
  disk.DiskFree = disk.FreeClusters * disk.ClusterBytes;
}

uint64_t UsedClusters(const DiskFigures& disk) {
  // The figures are unsigned: more free than total clusters would wrap to a huge count, so that
  // case gives 0.
  return disk.TotalClusters > disk.FreeClusters ? disk.TotalClusters - disk.FreeClusters : 0;
}

}  // namespace scan

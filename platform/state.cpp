/*
 * Defines the shared Run flags and two separate resets: ResetRunFlags for the flags, ResetHost for
 * the host services and DiskErrorFlag.
 */
#include "platform/state.h"

#include "platform/host_limits.h"
#include "platform/host_testing.h"
#include "platform/keyboard_testing.h"
#include "platform/system_testing.h"

namespace platform {

RunFlags Run;

void ResetRunFlags() {
  // These values repeat the initialisers in state.h, so change both together.
  Run.KeepRunning = 1;
  Run.RescanNeeded = 1;
  Run.AbortRequested = 0;
  Run.MemoryFailed = 0;
  Run.ScanMode = NAME;
  Run.CurrentDrive = 2;
  Run.StartDrive = 2;
  Run.StartDirectory.clear();
  Run.StartDirectoryParts.clear();
  Run.VideoAdapter = 4;
  Run.UnattendedRun = 0;
}

void ResetHost() {
  ResetDriveMap();
  ReleaseReportHandle();
  ClearBeepLog();
  ResetInput();
  Run.DiskErrorFlag = 0;
}

}  // namespace platform

#include "platform/state.h"

#include "platform/host_drives.h"
#include "platform/host_testing.h"
#include "platform/keyboard_testing.h"
#include "platform/system.h"
#include "platform/system_testing.h"

namespace app {

int KeepRunning = 1;
int RescanNeeded = 1;
int AbortRequested = 0;
int MemoryFailed = 0;
int ScanMode = NAME;
int CurrentDrive = 2;
int StartDrive = 2;
std::string StartDirectory;
platform::DirParts StartDirectoryParts;
int VideoAdapter = 4;
bool AllowTerminal = true;
int UnattendedRun = 0;

void ResetState() {
  KeepRunning = 1;
  RescanNeeded = 1;
  AbortRequested = 0;
  MemoryFailed = 0;
  ScanMode = NAME;
  CurrentDrive = 2;
  StartDrive = 2;
  StartDirectory.clear();
  StartDirectoryParts.clear();
  VideoAdapter = 4;
  UnattendedRun = 0;
}

}  // namespace app

namespace platform {

void ResetHost() {
  ResetDriveMap();
  ClearBeepLog();
  ResetInput();
  DiskErrorFlag = 0;
}

}  // namespace platform

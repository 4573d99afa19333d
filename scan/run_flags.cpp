/*
 * Puts the global Run back to the defaults its struct declares, all but AllowTerminal, which keeps
 * its value.
 */
#include "scan/run_flags.h"

namespace scan {

RunFlags Run;

void ResetRunFlags() {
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

}  // namespace scan

#pragma once
// Process-wide flags of the run, kept below every layer so that each can read
// them.
#include <string>

#include "platform/host_drives.h"

namespace platform {

enum ScanModes { NAME = 0, ALIAS = 1 };

struct RunFlags {
  int KeepRunning = 1;
  int RescanNeeded = 1;
  int AbortRequested = 0;
  int MemoryFailed = 0;
  int ScanMode = NAME;
  int CurrentDrive = 2;
  int StartDrive = 2;
  std::string StartDirectory;    // "C:\WORK" form, for display
  DirParts StartDirectoryParts;  // the same directory as components
  int VideoAdapter = 4;
  // Off in tests that run the program in-process: the screen stays in memory.
  bool AllowTerminal = true;
  // Set when the command line named an output file.
  int UnattendedRun = 0;
  // Set by device-kind errors of host calls (EIO, ENXIO, ...); cleared by callers.
  int DiskErrorFlag = 0;
};
extern RunFlags Run;

// Back to the values at program start (for running the program again in one
// process, as the tests do). AllowTerminal and DiskErrorFlag are left as they are.
void ResetRunFlags();

// Back to the host services of process start: no drive mapped, no beep recorded,
// keys from standard input again, no disk error.
void ResetHost();

}  // namespace platform

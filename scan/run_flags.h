#pragma once
// Process-wide flags of the run, kept in the lowest layer of ZUK's own so that
// each layer above can read them.
#include <string>

#include "host/drives.h"

namespace scan {

enum ScanModes { NAME = 0, ALIAS = 1 };

struct RunFlags {
  int KeepRunning = 1;
  int RescanNeeded = 1;
  int AbortRequested = 0;
  int MemoryFailed = 0;
  int ScanMode = NAME;
  int CurrentDrive = 2;
  int StartDrive = 2;
  std::string StartDirectory;          // "C:\WORK" form, for display
  host::DirParts StartDirectoryParts;  // the same directory as components
  int VideoAdapter = 4;
  // Off in tests that run the program in-process: the screen stays in memory.
  bool AllowTerminal = true;
  // Set when the command line named an output file.
  int UnattendedRun = 0;
};
extern RunFlags Run;

// Back to the values at program start (for running the program again in one
// process, as the tests do). AllowTerminal is left as it is.
void ResetRunFlags();

}  // namespace scan

#pragma once
// The flags of one run, kept in its catalog (scan/catalog.h) so that each layer
// above reads them from what it is passed.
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
}  // namespace scan

#pragma once
// Process-wide flags of the run, kept below every layer so that each can read
// them. The names stay in namespace app until they become per-folder state.
#include <string>

#include "platform/host_drives.h"

namespace app {

enum ScanModes { NAME = 0, ALIAS = 1 };

extern int KeepRunning;
extern int RescanNeeded;
extern int AbortRequested;
extern int MemoryFailed;
extern int ScanMode;
extern int CurrentDrive;
extern int StartDrive;
extern std::string StartDirectory;              // "C:\WORK" form, for display
extern platform::DirParts StartDirectoryParts;  // the same directory as components
extern int VideoAdapter;
// Off in tests that run the program in-process: the screen stays in memory.
extern bool AllowTerminal;
// Set when the command line named an output file.
extern int UnattendedRun;

// Back to the values at program start (for running the program again in one
// process, as the tests do).
void ResetState();

}  // namespace app

namespace platform {

// Back to the host services of process start: no drive mapped, no beep recorded,
// keys from standard input again, no disk error.
void ResetHost();

}  // namespace platform

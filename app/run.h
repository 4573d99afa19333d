#pragma once
#include "scan/tables.h"

namespace app {

// The program: parses the arguments, runs, and returns the exit code. Each call
// is a new run with a state (and a catalog) of its own.
int RunZuk(int argc, char** argv);
// Ends an unattended run that ran short of memory or file handles: the terminal
// given back, one stderr line naming what ran short, exit code 6.
[[noreturn]] void EndShortRun(scan::Shortage what);

}  // namespace app

#pragma once
#include <functional>

#include "scan/catalog.h"

namespace app {

// How a test runs the program in its own process.
struct InProcess {
  // False: no terminal is opened, the screen stays in memory.
  bool allowTerminal = true;
  // Told the run's catalog once it is made, and nullptr when the run is over.
  std::function<void(scan::Catalog*)> catalogInUse;
};

// The program: parses the arguments, runs, and returns the exit code. Each call
// is a new run with a catalog of its own.
int RunZuk(int argc, char** argv, const InProcess& inProcess = {});
// The process-wide state outside the run (the terminal, the host layer, the
// screen) back to program start.
void ResetProcess();
// Ends an unattended run that ran short of memory or file handles: the terminal
// given back, one stderr line naming what ran short, exit code 6.
[[noreturn]] void EndShortRun(scan::Shortage what);

}  // namespace app

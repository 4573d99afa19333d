#pragma once

namespace app {

// The program: parses the arguments, runs, and returns the exit code.
int RunZuk(int argc, char** argv);
// Every piece of process-wide state back to program start.
void ResetProcess();

}  // namespace app

#pragma once
// The program run with a state the caller made, so that a test can look at
// the run's objects while it runs.
#include "app/run_state.h"

namespace app {

// RunZuk, with `run` as the run's state (new and unused).
int RunZuk(RunState& run, int argc, char** argv);

// The tests run the program many times in one process. A run's own state is a
// new RunState each time; what is the process's (the terminal, the host layer,
// the screen and the key queue) is put back here as a new process starts it.
void StartAsANewProcess();

}  // namespace app

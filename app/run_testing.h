#pragma once
// The program run with a state the caller made, so that a test can look at
// the run's objects while it runs.
#include "app/run_state.h"

namespace app {

// RunZuk, with `run` as the run's state (new and unused).
int RunZuk(RunState& run, int argc, char** argv);

}  // namespace app

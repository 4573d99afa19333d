#pragma once
#include "app/run_state.h"

// The main screen's key loop.
namespace app {

void CommandLoop(RunState& run);

}  // namespace app

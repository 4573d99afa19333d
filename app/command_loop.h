#pragma once

// The main screen's key loop.
namespace app {

void CommandLoop();
void ResetCommandLoopState();

}  // namespace app

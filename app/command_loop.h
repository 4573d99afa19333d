#pragma once

// The main screen's key loop. Its names are still in namespace ui, where it began;
// they move to app with the per-folder state.
namespace ui {

void CommandLoop();
void ResetCommandLoopState();

}  // namespace ui

#pragma once

namespace ui {

void CommandLoop();
void ResetCommandLoopState();

}  // namespace ui

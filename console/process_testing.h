#pragma once
// Test hooks of the process services: the beeps rung, a forced
// display adapter, captured standard output and error.
#include <string>
#include <vector>

namespace console {

// Every frequency Beep was asked for since the last clear.
const std::vector<int>& BeepLog();
void ClearBeepLog();
// Forces the adapter answer (0 to go back to detection).
void SetForcedAdapter(int adapter);
// Collects standard output and error instead of writing them.
void CaptureOutput(bool on);
std::string TakeCapturedStdOut();
std::string TakeCapturedStdErr();
// Gives the in-memory terminal another size and tells the screen's owner, as a
// resize of a real terminal does.
void SimulateTerminalResize(int rows, int cols);

}  // namespace console

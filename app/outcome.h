#pragma once
// What a command of the main screen leaves for the command loop.

namespace app {

enum class Outcome {
  Stay,    // the screen is as the command left it
  Redraw,  // the cursor line must be drawn again
  Leave,   // back to the run sequence: a pass, or the end of the program
};

// Redraw when a command says it changed the list window, else Stay.
constexpr Outcome RedrawIf(bool changed) { return changed ? Outcome::Redraw : Outcome::Stay; }

}  // namespace app

#pragma once
// The end of a run on the terminal: the screen given back and the exit banner.

namespace ui {

// The exit banner " ZUK v1.50 " in bright white on blue, centred on the line.
void PrintBanner();
// Gives the screen back and writes the exit banner, as every exit does.
void GiveBackScreen();

}  // namespace ui

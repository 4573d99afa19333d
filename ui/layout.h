#pragma once
// Where the main screen's parts stand: the classic 80 x 25 places, or, with the
// wide layout, the whole terminal. Every size that depends on the screen's size
// is read from here.
#include <string>

namespace ui {

struct Layout {
  bool wide = false;
  int rows = 25, cols = 80;  // the screen
  int listRows = 16;         // rows of the list window, from screen row 8
  int lineCells = 52;        // cells of a list line
  int nameCells = 12;        // of them the name column
  int pathCells = 64;        // the Path field of the status panel
  bool extraKeys = false;    // the command menu also lists the keys beyond the original
  int extraMenuRows = 0;     // as many of them as the rows below the classic menu hold
  // The Path row shows the cursor line's name too; not at 80 x 25, which stays
  // the classic screen cell for cell.
  bool wholePath = false;
  // Offset of the classic screen's place on this one: dialogs, the help window and
  // the message boxes keep their size and stand centred.
  int top = 0, left = 0;
};

// The layout for a screen of this size; without `wide` always the classic one.
Layout ComputeLayout(bool wide, int rows, int cols);

// The list window's column heads over a line of the layout's name width.
std::string ListHeading(const Layout& layout);

}  // namespace ui

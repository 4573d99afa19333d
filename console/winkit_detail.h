#pragma once
// The window kit's own state, shared by its two source files.
#include <array>
#include <string>
#include <vector>

#include "console/cell_rows.h"
#include "console/screen.h"
#include "console/winkit.h"

namespace console::kit {

constexpr int kColors = 64;

struct Title {
  bool set = false;
  int position = -3;
  int color = 1;
  std::string text;
};

struct Window {
  int rows = 0, cols = 0, fill = 1;
  std::vector<WinCell> buffer;
  int writeRow = 0, writeCol = 0;
  int posRow = 0, posCol = 0;
  int viewRows = 0, viewCols = 0, topRow = 0, leftCol = 0;
  bool border = false;
  int borderColor = 1;
  std::array<char32_t, 6> borderChars{};
  std::array<Title, 2> titles;
  bool visible = false;
  // Shown, and no window shown above it overlaps it (set with the owners).
  bool onTop = false;

  // The buffer is a ring of rows, so that scrolling moves no cells: window
  // row 0 is buffer row `firstRow`.
  int firstRow = 0;
  // For each buffer row: it may hold the right half of a wide character (a
  // cell of ch 0); rows without one take plain text without a look.
  std::vector<bool> halves;

  int BufferRow(int row) const {
    return row + firstRow < rows ? row + firstRow : row + firstRow - rows;
  }
  WinCell& At(int row, int col) { return buffer[static_cast<size_t>(BufferRow(row)) * cols + col]; }
  bool MayHoldHalves(int row) const { return halves[static_cast<size_t>(BufferRow(row))]; }
  void NoteHalf(int row) { halves[static_cast<size_t>(BufferRow(row))] = true; }
  Rect Content() const { return {posRow, posCol, posRow + viewRows - 1, posCol + viewCols - 1}; }
  Rect Outer() const {
    Rect r = Content();
    if (border) r = {r.top - 1, r.left - 1, r.bottom + 1, r.right + 1};
    return r;
  }
};

// Set by UseCellByCellWrites: the quick ways of writing cells are not taken.
bool CellByCell();
// The row loops the kit writes with (UsePlainCellLoops narrows them).
const CellLoops& Loops();

// Null for a handle that names no window.
Window* Find(int handle);
// Colour index as stored in a buffer: -1 and unknown indices are the window's own.
int ResolveColor(const Window& w, int color);
// Redraws the part of the window inside the screen rectangle (only where the
// window is the topmost one).
void DrawWindowPart(int handle, Rect r);
void DrawContent(int handle);
// The topmost window's area drawn again, as the whole region would be.
void RedrawTopmost(int handle);
// After the buffer moved `rows` rows up (down when negative): the screen's cells
// are moved along where nothing covers the window and it shows its whole
// buffer, and only the rows that came in are drawn; else the content is drawn.
void DrawScrolled(int handle, int rows);
void Reset();
bool TookOver();
void CursorShapeAtTakeOver(int& start, int& end);
// Every window hidden without drawing, the screen no longer the kit's.
void GiveBackScreen();

}  // namespace console::kit

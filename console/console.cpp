/*
 * Maps 1-based, column-first positions onto the screen's 0-based, row-first cells, and holds the
 * attribute that text written at the cursor takes.
 */
#include "console/console.h"

#include "console/screen.h"

namespace console {

namespace {
uint8_t consoleAttr = 0x07;
}

void ConsoleSetAttr(uint8_t attr) { consoleAttr = attr; }
uint8_t ConsoleAttr() { return consoleAttr; }

// The console's cursor is the hardware cursor, kept 0-based row first.
void ConsoleGotoXY(int col, int row) { SetCursorPos(row - 1, col - 1); }

void ConsolePuts(std::string_view text) {
  int row, col;
  GetCursorPos(row, col);
  for (const Glyph& g : DecodeText(text)) {
    // A wide glyph with room for only its left half is not drawn, and the cursor stays before it.
    if (col + g.width > ScreenCols()) break;
    PutScreenCell(row, col, g.ch, consoleAttr);
    col += g.width;
  }
  SetCursorPos(row, col);
}

void ConsolePutCell(int col, int row, char32_t ch, uint8_t attr) {
  PutScreenCell(row - 1, col - 1, ch, attr);
}

}  // namespace console

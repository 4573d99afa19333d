/*
 * Puts the viewer's state on the console: a background image, text rows cut from the pager's line
 * table, status fields, and boxes laid over the text. TakeOverScreen comes first, because it sets
 * the size and box offsets that the drawing code reads. The background wipes the path and the
 * indicators, so FitToTerminal draws those again after it.
 */
#include "viewer/display.h"

#include <algorithm>
#include <cstdio>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/process.h"
#include "ui/screen.h"

namespace viewer {

namespace {

constexpr uint8_t kPlain = 0x70;
constexpr uint8_t kText = 0x1E;
constexpr uint8_t kBarAttr = 0x4D;
// The bar's first cell lies one row and one column inside the progress box, which DrawProgressBox
// puts at row 11, column 24; its 30 cells are the box's 32 less two borders.
constexpr int kBarRow = 12, kBarCol = 25, kBarCells = 30;

// Console positions count from 1, column first.
void PutAt(int row, int col, const std::string& text) {
  console::ConsoleGotoXY(col + 1, row + 1);
  console::ConsolePuts(text);
}

void WriteRow(int screenRow, const RowCells& cells) {
  for (int col = 0; col < int(cells.size()); ++col) {
    const char32_t ch = cells[size_t(col)];
    // The right half of a wide character is written with its left half.
    if (ch != 0) console::PutScreenCell(screenRow, col, ch, kText);
  }
}

// The screen's size for the viewer: the terminal's with --wide (at least 80 x
// 25, at most the rows a page may have), else the classic one.
void TakeSize(Viewer& v) {
  int rows = console::kScreenRows, cols = console::kScreenCols;
  if (ui::Screen.Wide) {
    console::TerminalSize(rows, cols);
    if (rows < console::kScreenRows || cols < console::kScreenCols) {
      rows = console::ScreenRows();
      cols = console::ScreenCols();
    }
    rows = std::min(rows, kMostTextRows + 2);
  }
  v.rows = std::max(rows, console::kScreenRows);
  v.cols = std::max(cols, console::kScreenCols);
  // Offsets that keep the boxes centred: 45 rows give a top of 10, the classic 25 rows give 0.
  v.top = (v.rows - console::kScreenRows) / 2;
  v.left = (v.cols - console::kScreenCols) / 2;
  if (ui::Screen.Wide) console::SetScreenSize(v.rows, v.cols);
  SetPageRows(v.pager, v.rows - 2);
}

void DrawScreenImage(const Viewer& v) {
  if (v.rows == console::kScreenRows && v.cols == console::kScreenCols)
    CopyImage(ViewerScreenImage(), 0, 0);
  else
    CopyImage(BuildViewerScreen(v.rows, v.cols).View(), 0, 0);
}

}  // namespace

void SetTabWidth(Viewer& v, int width) { v.tabWidth = width; }

void TakeOverScreen(Viewer& v) {
  console::DetectVideoAdapter();
  console::Beep(2000);
  v.savedConsoleAttr = console::ConsoleAttr();
  TakeSize(v);
  DrawScreenImage(v);
  console::SetCursorVisible(false);
  console::ConsoleSetAttr(kPlain);
  v.screenTaken = true;
}

// screenTaken makes a second call do nothing. The size goes back before the contents, since
// TakeSize may have changed it.
void GiveBackScreen(Viewer& v) {
  if (!v.screenTaken) return;
  console::SetScreenSize(v.saved.rows, v.saved.cols);
  console::RestoreScreen(v.saved);
  console::ConsoleSetAttr(v.savedConsoleAttr);
  v.screenTaken = false;
}

void DrawText(const Viewer& v, int columnOffset, int topIndex) {
  const Pager& p = v.pager;
  for (int r = 0; r < p.textRows; ++r) {
    const int i = topIndex + r;
    // A row past the table's end keeps this empty span and is still written, so that older text
    // there is replaced.
    std::span<const uint8_t> line;
    if (i >= 0 && i < p.lineCount) {
      const LineEntry e = p.lineTable[size_t(i)];
      line = std::span<const uint8_t>(p.chunkBuffer + e.start, e.length);
    }
    WriteRow(r + 1, LayoutLine(line, v.viewModes, v.tabWidth, columnOffset, v.cols));
  }
}

void DrawStatus(Viewer& v) {
  console::ConsoleSetAttr(kPlain);
  PutAt(0, 9, LineNumberField(v.pager.topLineNumber));
  char col[16];
  // The offset counts from 0 and is shown from 1. Padding to five cells wipes old digits: going
  // from 100 to 99 would otherwise leave "990".
  std::snprintf(col, sizeof col, "%-5u", unsigned(v.columnOffset + 1));
  PutAt(0, 24, col);
  if (v.indicatorsDirty) {
    v.indicatorsDirty = false;
    PutAt(v.rows - 1, 1, (v.viewModes & kShowHigh) ? "      " : "NoHigh");
    PutAt(v.rows - 1, 8, v.tabWidth == 2 ? "NoTabs" : v.tabWidth == 4 ? "Tab 4 " : "Tab 8 ");
  }
}

// The name takes the status line from column 38 to the last but one.
void DrawPath(const Viewer& v) {
  console::ConsoleSetAttr(kPlain);
  PutAt(0, 38, PathField(v.displayPath, v.cols - 39));
}

void Redraw(Viewer& v) {
  DrawText(v, v.columnOffset, v.pager.topIndex);
  DrawStatus(v);
}

void FitToTerminal(Viewer& v) {
  int rows = 0, cols = 0;
  console::TerminalSize(rows, cols);
  if (!ui::Screen.Wide || rows < console::kScreenRows || cols < console::kScreenCols) return;
  // Compared after the row limit: a terminal growing from 130 to 200 rows at the same width stays
  // at 117 here, so nothing is redrawn.
  if (std::min(rows, kMostTextRows + 2) == v.rows && cols == v.cols) return;
  TakeSize(v);
  DrawScreenImage(v);
  v.indicatorsDirty = true;
  Redraw(v);
  DrawPath(v);
}

void DrawHelpBox(const Viewer& v) { CopyImage(ViewerHelpImage(), 3 + v.top, 18 + v.left); }

void DrawProgressBox(Viewer& v) {
  CopyImage(ViewerProgressImage(), 11 + v.top, 24 + v.left);
  // No real length is -1, so the next DrawProgressBar cannot take its bar for one already drawn.
  v.barLength = -1;
  console::PresentScreen();
}

void DrawProgressBar(Viewer& v) {
  const Pager& p = v.pager;
  if (p.fileLength == 0) return;
  // The 128-bit product cannot overflow. With chunkStart 614400 of 1228800 bytes the share is 15:
  // cells 0 to 14 get the line and cell 15 the mark.
  const auto share = static_cast<unsigned __int128>(p.chunkStart) * kBarCells / p.fileLength;
  const int n = int(std::min<unsigned __int128>(share, kBarCells - 1));
  if (n == v.barLength) return;
  v.barLength = n;
  for (int i = 0; i < n; ++i)
    console::PutScreenCell(kBarRow + v.top, kBarCol + v.left + i, console::Cp437ToUnicode(0xC4),
                           kBarAttr);
  console::PutScreenCell(kBarRow + v.top, kBarCol + v.left + n, console::Cp437ToUnicode(0xB4),
                         kBarAttr);
  console::PresentMaybe();
}

}  // namespace viewer

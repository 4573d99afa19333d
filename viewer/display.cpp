#include "viewer/display.h"

#include <algorithm>
#include <cstdio>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/system.h"
#include "ui/screen.h"

namespace viewer {

namespace {

constexpr uint8_t kPlain = 0x70;
constexpr uint8_t kText = 0x1E;
constexpr uint8_t kBarAttr = 0x4D;
constexpr int kBarRow = 12, kBarCol = 25, kBarCells = 30;

// Console positions count from 1, column first.
void PutAt(int row, int col, const std::string& text) {
  platform::ConsoleGotoXY(col + 1, row + 1);
  platform::ConsolePuts(text);
}

void WriteRow(int screenRow, const RowCells& cells) {
  for (int col = 0; col < int(cells.size()); ++col) {
    const char32_t ch = cells[size_t(col)];
    // The right half of a wide character is written with its left half.
    if (ch != 0) platform::PutScreenCell(screenRow, col, ch, kText);
  }
}

// The screen's size for the viewer: the terminal's with --wide (at least 80 x
// 25, at most the rows a page may have), else the classic one.
void TakeSize(Viewer& v) {
  int rows = platform::kScreenRows, cols = platform::kScreenCols;
  if (ui::Screen.Wide) {
    platform::TerminalSize(rows, cols);
    if (rows < platform::kScreenRows || cols < platform::kScreenCols) {
      rows = platform::ScreenRows();
      cols = platform::ScreenCols();
    }
    rows = std::min(rows, kMostTextRows + 2);
  }
  v.rows = std::max(rows, platform::kScreenRows);
  v.cols = std::max(cols, platform::kScreenCols);
  v.top = (v.rows - platform::kScreenRows) / 2;
  v.left = (v.cols - platform::kScreenCols) / 2;
  if (ui::Screen.Wide) platform::SetScreenSize(v.rows, v.cols);
  SetPageRows(v.pager, v.rows - 2);
}

void DrawScreenImage(const Viewer& v) {
  if (v.rows == platform::kScreenRows && v.cols == platform::kScreenCols)
    CopyImage(ViewerScreenImage(), 0, 0);
  else
    CopyImage(BuildViewerScreen(v.rows, v.cols), 0, 0);
}

}  // namespace

void SetTabWidth(Viewer& v, int width) { v.tabWidth = width; }

void TakeOverScreen(Viewer& v) {
  platform::DetectVideoAdapter();
  platform::Beep(2000);
  v.savedConsoleAttr = platform::ConsoleAttr();
  TakeSize(v);
  DrawScreenImage(v);
  platform::SetCursorVisible(false);
  platform::ConsoleSetAttr(kPlain);
  v.screenTaken = true;
}

void GiveBackScreen(Viewer& v) {
  if (!v.screenTaken) return;
  platform::SetScreenSize(v.saved.rows, v.saved.cols);
  platform::RestoreScreen(v.saved);
  platform::ConsoleSetAttr(v.savedConsoleAttr);
  v.screenTaken = false;
}

void DrawText(const Viewer& v, int columnOffset, int topIndex) {
  const Pager& p = v.pager;
  for (int r = 0; r < p.textRows; ++r) {
    const int i = topIndex + r;
    std::span<const uint8_t> line;
    if (i >= 0 && i < p.lineCount) {
      const LineEntry e = p.lineTable[size_t(i)];
      line = std::span<const uint8_t>(p.chunkBuffer + e.start, e.length);
    }
    WriteRow(r + 1, LayoutLine(line, v.viewModes, v.tabWidth, columnOffset, v.cols));
  }
}

void DrawStatus(Viewer& v) {
  platform::ConsoleSetAttr(kPlain);
  PutAt(0, 9, LineNumberField(v.pager.topLineNumber));
  char col[16];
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
  platform::ConsoleSetAttr(kPlain);
  PutAt(0, 38, PathField(v.displayPath, v.cols - 39));
}

void Redraw(Viewer& v) {
  DrawText(v, v.columnOffset, v.pager.topIndex);
  DrawStatus(v);
}

void FitToTerminal(Viewer& v) {
  int rows = 0, cols = 0;
  platform::TerminalSize(rows, cols);
  if (!ui::Screen.Wide || rows < platform::kScreenRows || cols < platform::kScreenCols) return;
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
  v.barLength = -1;
  platform::PresentScreen();
}

void DrawProgressBar(Viewer& v) {
  const Pager& p = v.pager;
  if (p.fileLength == 0) return;
  const auto share = static_cast<unsigned __int128>(p.chunkStart) * kBarCells / p.fileLength;
  const int n = int(std::min<unsigned __int128>(share, kBarCells - 1));
  if (n == v.barLength) return;
  v.barLength = n;
  for (int i = 0; i < n; ++i)
    platform::PutScreenCell(kBarRow + v.top, kBarCol + v.left + i, platform::Cp437ToUnicode(0xC4),
                            kBarAttr);
  platform::PutScreenCell(kBarRow + v.top, kBarCol + v.left + n, platform::Cp437ToUnicode(0xB4),
                          kBarAttr);
  platform::PresentMaybe();
}

}  // namespace viewer

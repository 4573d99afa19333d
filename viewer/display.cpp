/*
 * Paints the viewer's screen from the state in Viewer and its Pager. TakeOverScreen puts up the
 * frame and GiveBackScreen undoes it; between them Redraw fills the text rows from the pager's
 * line table and then the status fields. The progress bar keeps its last drawn length in the
 * Viewer, so DrawProgressBox must come before the first DrawProgressBar.
 */
#include "viewer/display.h"

#include <algorithm>
#include <cstdio>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/system.h"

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
  for (int col = 0; col < platform::kScreenCols; ++col) {
    const char32_t ch = cells[size_t(col)];
    // The right half of a wide character is written with its left half.
    if (ch != 0) platform::PutScreenCell(screenRow, col, ch, kText);
  }
}

}  // namespace

// The indicator on row 24 follows only once indicatorsDirty is set, which is left to the caller.
void SetTabWidth(Viewer& v, int width) { v.tabWidth = width; }

void TakeOverScreen(Viewer& v) {
  platform::DetectVideoAdapter();
  platform::Beep(2000);
  // Read before kPlain is set below, or GiveBackScreen would put back the viewer's own attribute.
  v.savedConsoleAttr = platform::ConsoleAttr();
  CopyImage(ViewerScreenImage(), 0, 0);
  platform::SetCursorVisible(false);
  platform::ConsoleSetAttr(kPlain);
  v.screenTaken = true;
}

void GiveBackScreen(Viewer& v) {
  // Makes a second call, or one without a takeover, do nothing.
  if (!v.screenTaken) return;
  platform::RestoreScreen(v.saved);
  platform::ConsoleSetAttr(v.savedConsoleAttr);
  v.screenTaken = false;
}

void DrawText(const Viewer& v, int columnOffset, int topIndex) {
  const Pager& p = v.pager;
  for (int r = 0; r < kTextRows; ++r) {
    const int i = topIndex + r;
    std::span<const uint8_t> line;
    // Rows past the last entry keep an empty span and are still written, so no older text stays.
    if (i >= 0 && i < p.lineCount) {
      const LineEntry e = p.lineTable[size_t(i)];
      line = std::span<const uint8_t>(p.chunkBuffer + e.start, e.length);
    }
    WriteRow(r + 1, LayoutLine(line, v.viewModes, v.tabWidth, columnOffset));
  }
}

void DrawStatus(Viewer& v) {
  platform::ConsoleSetAttr(kPlain);
  PutAt(0, 9, LineNumberField(v.pager.topLineNumber));
  char col[16];
  // Padded to five cells so that going from 100 to 99 leaves no digit behind.
  std::snprintf(col, sizeof col, "%-5u", unsigned(v.columnOffset + 1));
  PutAt(0, 24, col);
  if (v.indicatorsDirty) {
    v.indicatorsDirty = false;
    PutAt(24, 1, (v.viewModes & kShowHigh) ? "      " : "NoHigh");
    PutAt(24, 8, v.tabWidth == 2 ? "NoTabs" : v.tabWidth == 4 ? "Tab 4 " : "Tab 8 ");
  }
}

void DrawPath(const std::string& path) {
  platform::ConsoleSetAttr(kPlain);
  PutAt(0, 38, PathField(path));
}

void Redraw(Viewer& v) {
  DrawText(v, v.columnOffset, v.pager.topIndex);
  DrawStatus(v);
}

void DrawHelpBox() { CopyImage(ViewerHelpImage(), 3, 18); }

void DrawProgressBox(Viewer& v) {
  CopyImage(ViewerProgressImage(), 11, 24);
  // No real length is -1, so the next DrawProgressBar draws even at length 0.
  v.barLength = -1;
  platform::PresentScreen();
}

void DrawProgressBar(Viewer& v) {
  const Pager& p = v.pager;
  if (p.fileLength == 0) return;
  // Widened to 128 bits so the product cannot overflow: chunk start 1,000,000 of 3,000,000 bytes
  // gives 10.
  const auto share = static_cast<unsigned __int128>(p.chunkStart) * kBarCells / p.fileLength;
  // At most 29, since the end mark takes the cell after the n line cells.
  const int n = int(std::min<unsigned __int128>(share, kBarCells - 1));
  if (n == v.barLength) return;
  v.barLength = n;
  for (int i = 0; i < n; ++i)
    platform::PutScreenCell(kBarRow, kBarCol + i, platform::Cp437ToUnicode(0xC4), kBarAttr);
  platform::PutScreenCell(kBarRow, kBarCol + n, platform::Cp437ToUnicode(0xB4), kBarAttr);
  platform::PresentMaybe();
}

}  // namespace viewer

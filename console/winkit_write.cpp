#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "console/cell_rows.h"
#include "console/screen.h"
#include "console/terminal_detail.h"
#include "console/winkit.h"
#include "console/winkit_detail.h"

namespace console {

namespace {

using kit::Find;
using kit::Window;

// Where a write starts: row -1 with column -1 is the write position; a place
// outside the buffer refuses the write.
bool StartOf(const Window& w, int& row, int& col) {
  if (row == -1 && col == -1) {
    row = w.writeRow;
    col = w.writeCol;
  }
  return row >= 0 && row < w.rows && col >= 0 && col < w.cols;
}

bool operator==(WinCell a, WinCell b) { return a.ch == b.ch && a.color == b.color; }

// Sets one buffer cell and mends a wide character it cuts in two; false when
// the cell already held it (nothing changed, the mending included).
bool SetCell(Window& w, int row, int col, WinCell cell) {
  WinCell& old = w.At(row, col);
  if (old == cell) return false;
  if (cell.ch == 0) w.NoteHalf(row);
  if (old.ch == 0 && cell.ch != 0 && col > 0) w.At(row, col - 1).ch = U' ';
  if (old.ch != 0 && col + 1 < w.cols && w.At(row, col + 1).ch == 0) {
    w.At(row, col + 1).ch = U' ';
  }
  old = cell;
  return true;
}

// Writes one glyph at col and advances col, which stays on the last column;
// true when a cell changed.
bool PutGlyph(Window& w, int row, int& col, Glyph g, int color) {
  if (g.width == 2 && col + 1 < w.cols) {
    const bool left = SetCell(w, row, col, {g.ch, color});
    const bool right = SetCell(w, row, col + 1, {0, color});
    col = std::min(col + 2, w.cols - 1);
    return left || right;
  }
  if (g.width == 2) g = {U'~', 1};  // no room for both halves at the last column
  const bool changed = SetCell(w, row, col, {g.ch, color});
  col = std::min(col + 1, w.cols - 1);
  return changed;
}

// Shows buffer cells first..last of a row where they lie in the viewport.
void ShowSpan(int handle, int row, int first, int last) {
  Window& w = *Find(handle);
  if (!w.visible || row < w.topRow || row >= w.topRow + w.viewRows) return;
  const int screenRow = w.posRow + row - w.topRow;
  const int left = std::max(first, w.leftCol), right = std::min(last, w.leftCol + w.viewCols - 1);
  if (left > right) return;
  kit::DrawWindowPart(
      handle, {screenRow, w.posCol + left - w.leftCol, screenRow, w.posCol + right - w.leftCol});
}

// Only the runs of cells that changed are drawn: a topmost window's screen
// cells show its buffer, so an unchanged cell is on the screen already.
class ChangedRuns {
 public:
  ChangedRuns(int handle, int row) : handle_(handle), row_(row) {}
  void Changed(int first, int last) {
    if (first_ < 0) first_ = first;
    last_ = last;
  }
  void Unchanged() {
    if (first_ < 0) return;
    ShowSpan(handle_, row_, first_, last_);
    first_ = -1;
  }
  // Cells col.. col + count - 1 (count at most 64), bit i of `changed` set
  // where cell col + i changed.
  void Note(int col, uint64_t changed, int count) {
    for (int i = 0; i < count;) {
      const uint64_t rest = changed >> i;
      const int same = rest == 0 ? count - i : std::countr_zero(rest);
      if (same > 0) {
        Unchanged();
        i += same;
        continue;
      }
      const int run = std::min(std::countr_one(rest), count - i);
      Changed(col + i, col + i + run - 1);
      i += run;
    }
  }

 private:
  int handle_, row_;
  int first_ = -1, last_ = -1;
};

// Writes a glyph with PutGlyph and notes whether it changed cells.
void PutNoted(Window& w, int row, int& col, Glyph g, int color, ChangedRuns& runs) {
  const int at = col;
  const int end = std::min(col + g.width - 1, w.cols - 1);
  if (PutGlyph(w, row, col, g, color)) {
    runs.Changed(at, end);
  } else {
    runs.Unchanged();
  }
}

// Printable ASCII bytes of text[i..] that fit before the row's end, one cell
// each, as PutGlyph would write them one by one; returns where the bytes end.
size_t PutPlainBytes(Window& w, int row, int& col, int color, std::string_view text, size_t i,
                     ChangedRuns& runs) {
  WinCell* const cells = &w.At(row, col);
  const size_t room = std::min(static_cast<size_t>(w.cols - col), text.size() - i);
  const size_t count = kit::PlainPrefix(text.data() + i, room);
  // Where neither these cells nor the one after them hold the right half of a
  // wide character, one-cell glyphs mend nothing: stored 64 at a time.
  const bool cellAfter = col + static_cast<int>(count) < w.cols;
  const kit::CellLoops& loops = kit::Loops();
  if (!kit::CellByCell() &&
      (!w.MayHoldHalves(row) || !loops.holdsWideHalf(cells, count + (cellAfter ? 1 : 0)))) {
    for (size_t block = 0; block < count; block += 64) {
      const size_t length = std::min<size_t>(64, count - block);
      const uint64_t changed =
          loops.storePlainCells(cells + block, text.data() + i + block, length, color);
      runs.Note(col + static_cast<int>(block), changed, static_cast<int>(length));
    }
  } else {
    for (size_t k = 0; k < count; ++k) {
      const int at = col + static_cast<int>(k);
      if (SetCell(w, row, at, {static_cast<char32_t>(text[i + k]), color})) {
        runs.Changed(at, at);
      } else {
        runs.Unchanged();
      }
    }
  }
  col = std::min(col + static_cast<int>(count), w.cols - 1);
  return i + count;
}

void Write(int handle, int row, int col, int color, std::string_view text) {
  Window* w = Find(handle);
  if (w == nullptr || !StartOf(*w, row, col)) return;
  color = kit::ResolveColor(*w, color);
  ChangedRuns runs(handle, row);
  for (size_t i = 0; i < text.size();) {
    const size_t plainEnd = PutPlainBytes(*w, row, col, color, text, i, runs);
    if (plainEnd != i) {
      i = plainEnd;
      continue;
    }
    // A glyph of another kind: a wide, control or non-ASCII one.
    Glyph g{};
    i += detail::NextGlyph(text, i, g);
    PutNoted(*w, row, col, g, color, runs);
  }
  runs.Unchanged();
  w->writeRow = row;
  w->writeCol = col;
}

void BlankRows(Window& w, int from, int to) {
  for (int row = from; row < to; ++row) {
    std::fill_n(&w.At(row, 0), w.cols, WinCell{U' ', w.fill});
    w.halves[static_cast<size_t>(w.BufferRow(row))] = false;
  }
}

}  // namespace

void WinPutText(int handle, int row, int col, int color, std::string_view text) {
  Write(handle, row, col, color, text);
}

void WinPrintf(int handle, int row, int col, int color, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text;
  if (length > 0) {
    text.resize(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<size_t>(length));
  }
  va_end(again);
  WinPutText(handle, row, col, color, text);
}

void WinPutCell(int handle, int row, int col, int color, char32_t ch) {
  Window* w = Find(handle);
  if (w == nullptr || !StartOf(*w, row, col)) return;
  ch = detail::CellSafe(ch);
  ChangedRuns runs(handle, row);
  PutNoted(*w, row, col, {ch, detail::CodePointWidth(ch) == 2 ? 2 : 1},
           kit::ResolveColor(*w, color), runs);
  runs.Unchanged();
  w->writeRow = row;
  w->writeCol = col;
}

void WinSetAttrRun(int handle, int row, int col, int color, std::string_view text) {
  Window* w = Find(handle);
  if (w == nullptr || !StartOf(*w, row, col)) return;
  color = kit::ResolveColor(*w, color);
  const int last = std::min(col + TextCells(text), w->cols) - 1;
  for (int c = col; c <= last; ++c) w->At(row, c).color = color;
  if (last >= col) ShowSpan(handle, row, col, last);
}

void WinClear(int handle) {
  Window* w = Find(handle);
  if (w == nullptr) return;
  BlankRows(*w, 0, w->rows);
  w->writeRow = w->writeCol = 0;
  kit::DrawContent(handle);
}

void WinScrollUp(int handle, int rows) {
  Window* w = Find(handle);
  if (w == nullptr || rows <= 0) return;
  rows = std::min(rows, w->rows);
  w->firstRow = (w->firstRow + rows) % w->rows;
  BlankRows(*w, w->rows - rows, w->rows);
  kit::DrawScrolled(handle, rows);
}

void WinScrollDown(int handle, int rows) {
  Window* w = Find(handle);
  if (w == nullptr || rows <= 0) return;
  rows = std::min(rows, w->rows);
  w->firstRow = (w->firstRow + w->rows - rows) % w->rows;
  BlankRows(*w, 0, rows);
  kit::DrawScrolled(handle, -rows);
}

void CursorShow() {
  if (kit::TookOver()) {
    int start, end;
    kit::CursorShapeAtTakeOver(start, end);
    SetCursorShape(start, end);
  }
  SetCursorVisible(true);
}

void CursorHide() { SetCursorVisible(false); }

void WinRestoreScreen() {
  int start = 6, end = 7;
  if (kit::TookOver()) kit::CursorShapeAtTakeOver(start, end);
  kit::GiveBackScreen();
  ClearScreen(0x07);
  SetCursorPos(0, 0);
  SetCursorShape(start, end);
  SetCursorVisible(true);
  detail::LeaveFullScreen();
}

}  // namespace console

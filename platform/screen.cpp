/*
 * Keeps the text screen in memory as one row-major array of cells, with the cursor's place, shape
 * and visibility beside it. A wide character takes two cells: the character itself, then a cell
 * whose ch is 0. PutScreenCell and RestoreRect clean each character and pass it to WriteCell,
 * which keeps such pairs whole. Changes raise a shared generation counter, so a reader can tell
 * from ScreenGeneration whether anything is new since it last looked.
 */
#include "platform/screen.h"

#include <algorithm>
#include <cstddef>

#include "platform/cell_rows.h"
#include "platform/terminal_detail.h"

namespace platform {

namespace {

int screenRows = kScreenRows, screenCols = kScreenCols;
std::vector<Cell> cells(static_cast<size_t>(kScreenRows) * kScreenCols);
int cursorRow = 0, cursorCol = 0;
int cursorStart = 6, cursorEnd = 7;
bool cursorVisible = true;
uint64_t generation = 1;

// Does no range check: callers test the position first, mostly with OnScreen.
Cell& At(int row, int col) { return cells[static_cast<size_t>(row) * screenCols + col]; }
bool OnScreen(int row, int col) {
  return row >= 0 && row < screenRows && col >= 0 && col < screenCols;
}

}  // namespace

namespace detail {

// An equal cell returns before the counter is raised, so writing the same text again does not look
// like a change.
void WriteCell(int row, int col, Cell cell) {
  if (!OnScreen(row, col)) return;
  Cell& old = At(row, col);
  if (old == cell) return;
  ++generation;
  // A cell that loses its role in a wide pair leaves the other half a blank.
  if (old.ch == 0 && cell.ch != 0 && col > 0) At(row, col - 1).ch = U' ';
  // The first half of a pair is overwritten: its second half becomes a blank, unless the new
  // character is wide too and can keep using it.
  if (old.ch != 0 && col + 1 < screenCols && At(row, col + 1).ch == 0 &&
      CodePointWidth(cell.ch) != 2) {
    At(row, col + 1).ch = U' ';
  }
  // A wide character put at column 4 over a pair at 5 and 6 makes column 5 a second half, so
  // column 6, which lost its partner, becomes a blank.
  if (cell.ch == 0 && col + 1 < screenCols && At(row, col + 1).ch == 0) {
    At(row, col + 1).ch = U' ';
  }
  // A second half is stored only to the right of a wide character; anywhere else it turns into a
  // blank.
  if (cell.ch == 0 && (col == 0 || CodePointWidth(At(row, col - 1).ch) != 2)) cell.ch = U' ';
  old = cell;
}

// The cells of one row in a single pass: a cell that neither is nor meets a
// half of a wide character is set in place; the others take WriteCell's way.
void WriteWindowCells(int row, int col, const WinCell* from, int count, const uint8_t* attrs) {
  if (row < 0 || row >= screenRows || col < 0 || count <= 0 || col + count > screenCols) {
    // A run that is partly off the screen goes cell by cell, since WriteCell drops the positions
    // outside.
    for (int i = 0; i < count; ++i) WriteCell(row, col + i, {from[i].ch, attrs[from[i].color]});
    return;
  }
  Cell* const line = &At(row, col);
  const bool endsRow = col + count == screenCols;
  bool changed = false;
  for (int i = 0; i < count;) {
    // Returns how many cells it dealt with. If it stops early, the next cell goes through
    // WriteCell, so the loop moves on even after a count of 0.
    i += static_cast<int>(kit::CopyPlainCells(line + i, from + i, static_cast<size_t>(count - i),
                                              attrs, endsRow, changed));
    if (i == count) break;
    WriteCell(row, col + i, {from[i].ch, attrs[from[i].color]});
    ++i;
  }
  // Counts the plain cells as one change; WriteCell has already counted its own.
  if (changed) ++generation;
}

// The pointer holds only until SetScreenSize changes the size, which may reallocate the cells.
const Cell* ScreenCells() { return cells.data(); }

// Moves the contents of r, whose edges are inclusive, up for positive rows and down for negative
// ones. The rows uncovered keep their old cells for the caller to fill.
void ShiftRows(Rect r, int rows) {
  if (rows == 0 || r.top < 0 || r.left < 0 || r.bottom >= screenRows || r.right >= screenCols)
    return;
  const size_t width = static_cast<size_t>(r.right - r.left) + 1;
  auto rowStart = [&](int row) {
    return cells.begin() + static_cast<std::ptrdiff_t>(row) * screenCols + r.left;
  };
  if (rows > 0) {
    // Goes from the top down so that each row is read before it is overwritten: with top 2, bottom
    // 5 and rows 1, it copies 3 to 2, 4 to 3 and 5 to 4.
    for (int row = r.top; row + rows <= r.bottom; ++row)
      std::copy_n(rowStart(row + rows), width, rowStart(row));
  } else {
    // Moving down needs the opposite order, for the same reason.
    for (int row = r.bottom; row + rows >= r.top; --row)
      std::copy_n(rowStart(row + rows), width, rowStart(row));
  }
  ++generation;
}
uint64_t ScreenGeneration() { return generation; }

}  // namespace detail

int ScreenRows() { return screenRows; }
int ScreenCols() { return screenCols; }

void SetScreenSize(int rows, int cols) {
  rows = std::max(rows, kScreenRows);
  cols = std::max(cols, kScreenCols);
  if (rows == screenRows && cols == screenCols) return;
  screenRows = rows;
  screenCols = cols;
  // A new size discards the old contents, and the cursor stays where it was.
  cells.assign(static_cast<size_t>(rows) * cols, Cell{});
  ++generation;
}

Cell GetScreenCell(int row, int col) {
  if (!OnScreen(row, col)) return {};
  return At(row, col);
}

void PutScreenCell(int row, int col, char32_t ch, uint8_t attr) {
  if (!OnScreen(row, col)) return;
  ch = detail::CellSafe(ch);
  if (detail::CodePointWidth(ch) == 2) {
    // A wide character has no room in the last column, so a '~' stands in for it.
    if (col + 1 >= screenCols) {
      detail::WriteCell(row, col, {U'~', attr});
      return;
    }
    detail::WriteCell(row, col, {ch, attr});
    // Must follow the first half: WriteCell would otherwise find no wide character on the left and
    // store a blank.
    detail::WriteCell(row, col + 1, {0, attr});
    return;
  }
  detail::WriteCell(row, col, {ch, attr});
}

// Positions off the screen are saved as default cells, so the index in RestoreRect stays in step
// with the rectangle.
std::vector<Cell> SaveRect(Rect r) {
  std::vector<Cell> out;
  for (int row = r.top; row <= r.bottom; ++row) {
    for (int col = r.left; col <= r.right; ++col) out.push_back(GetScreenCell(row, col));
  }
  return out;
}

void RestoreRect(Rect r, const std::vector<Cell>& saved) {
  size_t i = 0;
  for (int row = r.top; row <= r.bottom; ++row) {
    for (int col = r.left; col <= r.right; ++col, ++i) {
      if (i >= saved.size()) return;
      Cell cell = saved[i];
      // A ch of 0 marks a second half and must reach WriteCell unchanged.
      if (cell.ch != 0) cell.ch = detail::CellSafe(cell.ch);
      detail::WriteCell(row, col, cell);
    }
  }
}

ScreenImage SaveScreen() {
  ScreenImage image;
  image.cells.assign(cells.begin(), cells.end());
  image.rows = screenRows;
  image.cols = screenCols;
  image.cursorRow = cursorRow;
  image.cursorCol = cursorCol;
  image.cursorStart = cursorStart;
  image.cursorEnd = cursorEnd;
  image.cursorVisible = cursorVisible;
  return image;
}

// An image of another size than the screen's (the terminal was resized in the
// meantime) leaves the cells to whoever lays the screen out for the new size.
void RestoreScreen(const ScreenImage& image) {
  if (image.rows == screenRows && image.cols == screenCols)
    RestoreRect({0, 0, screenRows - 1, screenCols - 1}, image.cells);
  SetCursorPos(image.cursorRow, image.cursorCol);
  SetCursorShape(image.cursorStart, image.cursorEnd);
  SetCursorVisible(image.cursorVisible);
}

std::string ScreenRowText(int row) {
  std::string out;
  if (row < 0 || row >= screenRows) return out;
  for (int col = 0; col < screenCols; ++col) {
    // Second halves are skipped, so a wide character appears once and the text can have fewer
    // characters than the row has columns.
    if (At(row, col).ch != 0) detail::AppendUtf8(out, At(row, col).ch);
  }
  return out;
}

std::string ScreenText() {
  std::string out;
  for (int row = 0; row < screenRows; ++row) {
    out += ScreenRowText(row);
    out += '\n';
  }
  return out;
}

void SetCursorPos(int row, int col) {
  if (row == cursorRow && col == cursorCol) return;
  cursorRow = row;
  cursorCol = col;
  ++generation;
}

void GetCursorPos(int& row, int& col) {
  row = cursorRow;
  col = cursorCol;
}

// Unlike SetCursorPos, this counts as a change even when the values are the same.
void SetCursorShape(int start, int end) {
  cursorStart = start;
  cursorEnd = end;
  ++generation;
}

void GetCursorShape(int& start, int& end) {
  start = cursorStart;
  end = cursorEnd;
}

void SetCursorVisible(bool visible) {
  cursorVisible = visible;
  ++generation;
}

bool CursorVisible() { return cursorVisible; }

void ClearScreen(uint8_t attr) {
  std::fill(cells.begin(), cells.end(), Cell{U' ', attr});
  ++generation;
}

}  // namespace platform

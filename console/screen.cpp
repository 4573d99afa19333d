/*
 * Holds the program's picture of the screen in one file-wide object: a row-by-row array of cells,
 * the cursor and the console attribute. Text and single characters are made showable in
 * PutScreenCell and pass on to WriteCell, which keeps both halves of a wide character consistent.
 * Window rows, shifts and clears work on the array directly for speed. Changes to cells, size or
 * cursor raise one generation counter, by which the presenter can tell that there is something new
 * to show.
 */
#include "console/screen.h"

#include <algorithm>
#include <cstddef>

#include "console/cell_rows.h"
#include "console/console.h"
#include "console/terminal_detail.h"

namespace console {

namespace {

// The screen as the program wrote it: its cells, the hardware cursor, and the
// attribute the text console writes in at that cursor.
struct Screen {
  int rows = kScreenRows, cols = kScreenCols;
  std::vector<Cell> cells = std::vector<Cell>(static_cast<size_t>(kScreenRows) * kScreenCols);
  int cursorRow = 0, cursorCol = 0;
  int cursorStart = 6, cursorEnd = 7;
  bool cursorVisible = true;
  uint64_t generation = 1;  // see ScreenGeneration
  uint8_t consoleAttr = 0x07;
};

// The one terminal's cells: every window of the kit is drawn into them.
Screen screen;

// No bounds check here, so callers test the position first. At 80 columns, row 2, column 5 is
// index 165.
Cell& At(int row, int col) { return screen.cells[static_cast<size_t>(row) * screen.cols + col]; }
bool OnScreen(int row, int col) {
  return row >= 0 && row < screen.rows && col >= 0 && col < screen.cols;
}

}  // namespace

namespace detail {

void WriteCell(int row, int col, Cell cell) {
  if (!OnScreen(row, col)) return;
  Cell& old = At(row, col);
  // Rewriting the same content leaves the generation alone, so an unchanged redraw costs the
  // presenter nothing.
  if (old == cell) return;
  ++screen.generation;
  // A cell that loses its role in a wide pair leaves the other half a blank.
  if (old.ch == 0 && cell.ch != 0 && col > 0) At(row, col - 1).ch = U' ';
  // The old cell was the left half of a pair. With wide characters at columns 5-6 and a new right
  // half written at 5, column 6 becomes a blank; a new wide character at 5 keeps the half at 6.
  if (old.ch != 0 && col + 1 < screen.cols && At(row, col + 1).ch == 0 &&
      CodePointWidth(cell.ch) != 2) {
    At(row, col + 1).ch = U' ';
  }
  if (cell.ch == 0 && col + 1 < screen.cols && At(row, col + 1).ch == 0) {
    At(row, col + 1).ch = U' ';
  }
  // A right half stands only behind a wide character, so the left half has to be written first;
  // otherwise a blank is stored.
  if (cell.ch == 0 && (col == 0 || CodePointWidth(At(row, col - 1).ch) != 2)) cell.ch = U' ';
  old = cell;
}

// The cells of one row in a single pass: a cell that neither is nor meets a
// half of a wide character is set in place; the others take WriteCell's way.
void WriteWindowCells(int row, int col, const WinCell* from, int count, const uint8_t* attrs,
                      const kit::CellLoops& loops) {
  // A run that leaves the screen goes cell by cell, since WriteCell drops the positions outside
  // and the row pointer below needs a valid start.
  if (row < 0 || row >= screen.rows || col < 0 || count <= 0 || col + count > screen.cols) {
    for (int i = 0; i < count; ++i) WriteCell(row, col + i, {from[i].ch, attrs[from[i].color]});
    return;
  }
  Cell* const line = &At(row, col);
  const bool endsRow = col + count == screen.cols;
  bool changed = false;
  for (int i = 0; i < count;) {
    // The count returned tells where the plain run stopped. If 4 of 10 cells were taken, cell 4
    // goes through WriteCell and the loop resumes at 5, so it advances even when nothing was
    // taken.
    i += static_cast<int>(loops.copyPlainCells(line + i, from + i, static_cast<size_t>(count - i),
                                               attrs, endsRow, changed));
    if (i == count) break;
    WriteCell(row, col + i, {from[i].ch, attrs[from[i].color]});
    ++i;
  }
  if (changed) ++screen.generation;
}

// The pointer holds until SetScreenSize gives the array new contents, which may move it.
const Cell* ScreenCells() { return screen.cells.data(); }

// A rectangle that is partly off the screen is refused whole, not clipped. Cells are copied as
// they stand, without WriteCell's mending of wide pairs.
void ShiftRows(Rect r, int rows) {
  if (rows == 0 || r.top < 0 || r.left < 0 || r.bottom >= screen.rows || r.right >= screen.cols)
    return;
  const size_t width = static_cast<size_t>(r.right - r.left) + 1;
  auto rowStart = [&](int row) {
    return screen.cells.begin() + static_cast<std::ptrdiff_t>(row) * screen.cols + r.left;
  };
  if (rows > 0) {
    // Top down, so each row is read before it is overwritten. For rows 2 to 5 moved up by 1: 3 to
    // 2, 4 to 3, 5 to 4, and row 5 keeps its old cells.
    for (int row = r.top; row + rows <= r.bottom; ++row)
      std::copy_n(rowStart(row + rows), width, rowStart(row));
  } else {
    // Bottom up for the same reason, as the source rows lie above their targets.
    for (int row = r.bottom; row + rows >= r.top; --row)
      std::copy_n(rowStart(row + rows), width, rowStart(row));
  }
  ++screen.generation;
}
uint64_t ScreenGeneration() { return screen.generation; }

}  // namespace detail

int ScreenRows() { return screen.rows; }
int ScreenCols() { return screen.cols; }

void SetScreenSize(int rows, int cols) {
  rows = std::max(rows, kScreenRows);
  cols = std::max(cols, kScreenCols);
  if (rows == screen.rows && cols == screen.cols) return;
  screen.rows = rows;
  screen.cols = cols;
  // Old cells are not carried over, because a new width changes where each row starts. The cursor
  // stays as it was.
  screen.cells.assign(static_cast<size_t>(rows) * cols, Cell{});
  ++screen.generation;
}

Cell GetScreenCell(int row, int col) {
  if (!OnScreen(row, col)) return {};
  return At(row, col);
}

void PutScreenCell(int row, int col, char32_t ch, uint8_t attr) {
  if (!OnScreen(row, col)) return;
  // CellSafe turns 0 into a blank, so a caller cannot plant a lone right-half marker through this
  // function.
  ch = detail::CellSafe(ch);
  if (detail::CodePointWidth(ch) == 2) {
    // A wide character in the last column has no room for its right half, so "~" stands in for it.
    if (col + 1 >= screen.cols) {
      detail::WriteCell(row, col, {U'~', attr});
      return;
    }
    detail::WriteCell(row, col, {ch, attr});
    detail::WriteCell(row, col + 1, {0, attr});
    return;
  }
  detail::WriteCell(row, col, {ch, attr});
}

// Positions off the screen are saved as default cells, so the result has one entry for each
// position and RestoreRect can match them by order alone.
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
      // The right-half marker must skip CellSafe, which would make it a blank and break the pair.
      if (cell.ch != 0) cell.ch = detail::CellSafe(cell.ch);
      detail::WriteCell(row, col, cell);
    }
  }
}

ScreenImage SaveScreen() {
  ScreenImage image;
  image.cells.assign(screen.cells.begin(), screen.cells.end());
  image.rows = screen.rows;
  image.cols = screen.cols;
  image.cursorRow = screen.cursorRow;
  image.cursorCol = screen.cursorCol;
  image.cursorStart = screen.cursorStart;
  image.cursorEnd = screen.cursorEnd;
  image.cursorVisible = screen.cursorVisible;
  return image;
}

// An image of another size than the screen's (the terminal was resized in the
// meantime) leaves the cells to whoever lays the screen out for the new size.
void RestoreScreen(const ScreenImage& image) {
  if (image.rows == screen.rows && image.cols == screen.cols)
    RestoreRect({0, 0, screen.rows - 1, screen.cols - 1}, image.cells);
  // The cursor is put back even when the sizes differ and the cells are left alone.
  SetCursorPos(image.cursorRow, image.cursorCol);
  SetCursorShape(image.cursorStart, image.cursorEnd);
  SetCursorVisible(image.cursorVisible);
}

std::string ScreenRowText(int row) {
  std::string out;
  if (row < 0 || row >= screen.rows) return out;
  for (int col = 0; col < screen.cols; ++col) {
    if (At(row, col).ch != 0) detail::AppendUtf8(out, At(row, col).ch);
  }
  return out;
}

std::string ScreenText() {
  std::string out;
  for (int row = 0; row < screen.rows; ++row) {
    out += ScreenRowText(row);
    out += '\n';
  }
  return out;
}

// The position is stored unclamped; ConsolePuts can leave it one past the last column.
void SetCursorPos(int row, int col) {
  if (row == screen.cursorRow && col == screen.cursorCol) return;
  screen.cursorRow = row;
  screen.cursorCol = col;
  ++screen.generation;
}

void GetCursorPos(int& row, int& col) {
  row = screen.cursorRow;
  col = screen.cursorCol;
}

void SetCursorShape(int start, int end) {
  screen.cursorStart = start;
  screen.cursorEnd = end;
  ++screen.generation;
}

void GetCursorShape(int& start, int& end) {
  start = screen.cursorStart;
  end = screen.cursorEnd;
}

void SetCursorVisible(bool visible) {
  screen.cursorVisible = visible;
  ++screen.generation;
}

bool CursorVisible() { return screen.cursorVisible; }

// Filling directly is enough here, since no wide pair survives to be mended.
void ClearScreen(uint8_t attr) {
  std::fill(screen.cells.begin(), screen.cells.end(), Cell{U' ', attr});
  ++screen.generation;
}

void ConsoleSetAttr(uint8_t attr) { screen.consoleAttr = attr; }
uint8_t ConsoleAttr() { return screen.consoleAttr; }

// The console's cursor is the hardware cursor, kept 0-based row first.
void ConsoleGotoXY(int col, int row) { SetCursorPos(row - 1, col - 1); }

// Text is cut at the right edge, with no wrapping or scrolling. From column 78 of 80, "abc" writes
// "a" and "b" and leaves the cursor at column 80. A newline shows as a visible glyph.
void ConsolePuts(std::string_view text) {
  int row, col;
  GetCursorPos(row, col);
  for (const Glyph& g : DecodeText(text)) {
    if (col + g.width > ScreenCols()) break;
    PutScreenCell(row, col, g.ch, screen.consoleAttr);
    col += g.width;
  }
  SetCursorPos(row, col);
}

// Takes 1-based positions, column first: (1, 1) is row 0, column 0. The cursor does not move.
void ConsolePutCell(int col, int row, char32_t ch, uint8_t attr) {
  PutScreenCell(row - 1, col - 1, ch, attr);
}

}  // namespace console

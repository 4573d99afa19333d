/*
 * Keeps a stack of text windows, each with its own buffer of characters and colour indices, and
 * composes them onto the one terminal screen. A change of place, size or stacking rebuilds the
 * owner map from the stack and then redraws the affected rectangles. Windows write only the cells
 * that map gives them, so overlapping windows do not paint over each other. The map must therefore
 * be rebuilt after such a change, or a change of screen size, and before drawing. Colour indices
 * become attributes only when a cell is drawn.
 */
#include "console/winkit.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "console/cell_rows.h"
#include "console/screen.h"
#include "console/terminal_detail.h"
#include "console/winkit_detail.h"
#include "console/winkit_testing.h"

namespace console {

namespace kit {

namespace {

// The windows (handle n is windows[n - 1]), the order they are shown in, who
// is topmost in each screen cell, and the colour indices' attributes.
struct WindowKit {
  std::vector<Window> windows;
  std::vector<int> stack;      // shown windows, bottom first
  std::vector<int16_t> owner;  // topmost handle per cell of the screen
  std::array<uint8_t, kColors + 1> colorTable{};
  int maxWindows = 10;
  bool tookOver = false;             // the kit has the screen (and the full screen)
  int savedStart = 6, savedEnd = 7;  // the cursor shape when it took the screen over
  // The ways cells are written, which a test may narrow (they outlast Reset).
  CellLoops loops = QuickestCellLoops();
  bool cellByCell = false;  // the quick ways of writing cells are not taken
};

// The windows stand on the one terminal's screen, which they share cell by cell.
WindowKit windowKit;

// A rectangle wholly off the screen comes back with top > bottom or left > right; callers test for
// that or rely on their loops not running.
Rect Clip(Rect r) {
  return {std::max(r.top, 0), std::max(r.left, 0), std::min(r.bottom, ScreenRows() - 1),
          std::min(r.right, ScreenCols() - 1)};
}

// Edges are inclusive, so rectangles that share a single row and column of cells already overlap.
bool Overlap(Rect a, Rect b) {
  return a.left <= b.right && a.right >= b.left && a.top <= b.bottom && a.bottom >= b.top;
}

// Windows are painted into the map bottom first, so the last handle written to a cell is the
// topmost one there; 0 stays where no window stands. Must run before any drawing that follows a
// change of the stack, a window's area or the screen size.
void RebuildOwners() {
  windowKit.owner.assign(static_cast<size_t>(ScreenRows()) * ScreenCols(), 0);
  for (int handle : windowKit.stack) {
    const Rect r = Clip(Find(handle)->Outer());
    for (int row = r.top; row <= r.bottom; ++row) {
      std::fill_n(
          windowKit.owner.begin() + static_cast<std::ptrdiff_t>(row) * ScreenCols() + r.left,
          std::max(0, r.right - r.left + 1), static_cast<int16_t>(handle));
    }
  }
  // Hidden windows are not in the stack, so clearing the flag for all windows first leaves it
  // false for them. A shown window is then tested only against those after it in the stack, which
  // are the ones above it.
  for (Window& w : windowKit.windows) w.onTop = false;
  for (auto it = windowKit.stack.begin(); it != windowKit.stack.end(); ++it) {
    Window& w = *Find(*it);
    w.onTop = std::none_of(it + 1, windowKit.stack.end(),
                           [&](int above) { return Overlap(w.Outer(), Find(above)->Outer()); });
  }
}

// A cell beyond the map reads as 0, no window; after Reset or GiveBackScreen has emptied the map,
// that is the answer for the whole screen.
int16_t OwnerAt(int row, int col) {
  const size_t i = static_cast<size_t>(row) * ScreenCols() + col;
  return i < windowKit.owner.size() ? windowKit.owner[i] : 0;
}

// One border row (top or bottom) with its title over the line characters.
std::vector<WinCell> BorderRow(const Window& w, int side) {
  // The viewport's columns plus a corner on each side, so index 0 of the row is the outer left
  // column and the title may use 1 to viewCols.
  const int width = w.viewCols + 2;
  const char32_t left = side == 0 ? w.borderChars[2] : w.borderChars[5];
  const char32_t right = side == 0 ? w.borderChars[3] : w.borderChars[4];
  std::vector<WinCell> row(width, WinCell{w.borderChars[0], w.borderColor});
  row.front().ch = left;
  row.back().ch = right;
  const Title& t = w.titles[side];
  if (!t.set) return row;
  const std::vector<Glyph> glyphs = DecodeText(t.text);
  int length = 0;
  for (const Glyph& g : glyphs) length += g.width;
  // A negative position centres the title: with viewCols 20 and a text 5 cells wide it starts at 1
  // + 15 / 2 = 8. A text wider than the window starts at 1 and is cut on the right.
  int col = t.position >= 0 ? 1 + t.position : 1 + std::max(0, (w.viewCols - length) / 2);
  for (const Glyph& g : glyphs) {
    // A glyph that does not fit whole ends the title, so a wide one never spills onto the corner.
    if (col + g.width - 1 > w.viewCols) break;
    row[col] = {g.ch, t.color};
    if (g.width == 2) row[col + 1] = {0, t.color};
    col += g.width;
  }
  return row;
}

// The index is looked up at drawing time, so a cell already on the screen keeps its old attribute
// after WinSetColor until it is drawn again.
Cell ToScreen(WinCell c) { return {c.ch, windowKit.colorTable[c.color]}; }

Cell ContentCell(Window& w, int row, int col) {
  // From screen to buffer: with posRow 5 and topRow 3, screen row 7 shows buffer row 3 + 7 - 5 =
  // 5. Places outside the buffer come out as blanks in the window's fill colour.
  const int br = w.topRow + row - w.posRow, bc = w.leftCol + col - w.posCol;
  if (br < 0 || br >= w.rows || bc < 0 || bc >= w.cols) return {U' ', windowKit.colorTable[w.fill]};
  Cell cell = ToScreen(w.At(br, bc));
  // A wide character cut by the viewport's edge shows as a blank.
  if (cell.ch == 0 && col == w.posCol) cell.ch = U' ';
  // The left half of a wide character in the last visible column has its other half outside the
  // viewport, so it too is blanked.
  if (cell.ch != 0 && col == w.posCol + w.viewCols - 1 && bc + 1 < w.cols &&
      w.At(br, bc + 1).ch == 0) {
    cell.ch = U' ';
  }
  return cell;
}

// The content cells first..last of one screen row where the window is topmost:
// ContentCell's work, with the row's buffer and owners looked up once.
void DrawContentRow(Window& w, int handle, int row, int first, int last) {
  const int br = w.topRow + row - w.posRow;
  // Falls back to single cells when the row is outside the buffer, when the owner map is too small
  // for the direct pointer below, or when a test asked for it. OwnerAt and ContentCell check their
  // own bounds.
  if (br < 0 || br >= w.rows ||
      windowKit.owner.size() < static_cast<size_t>(row + 1) * ScreenCols() ||
      windowKit.cellByCell) {
    for (int col = first; col <= last; ++col)
      if (OwnerAt(row, col) == handle) detail::WriteCell(row, col, ContentCell(w, row, col));
    return;
  }
  // The ring turns whole rows only, so the cells of one row lie side by side and can be read
  // through one pointer.
  const WinCell* source = &w.At(br, 0);
  const int16_t* owners = windowKit.owner.data() + static_cast<size_t>(row) * ScreenCols();
  // The cells inside the viewport's edges go to the screen straight from the
  // buffer row, in runs of the window's own: all of them in a window that no
  // other overlaps.
  const int innerFirst = std::max(w.posCol + 1, w.posCol - w.leftCol);
  const int innerLast = std::min(w.posCol + w.viewCols - 2, w.posCol - w.leftCol + w.cols - 1);
  for (int col = first; col <= last;) {
    if (!w.onTop && owners[col] != handle) {
      ++col;
      continue;
    }
    if (col < innerFirst || col > innerLast) {
      detail::WriteCell(row, col, ContentCell(w, row, col));
      ++col;
      continue;
    }
    int end = std::min(last, innerLast);
    // A run ends before the first cell that another window owns. A window with onTop set owns all
    // its cells on the screen, so it needs no scan.
    if (!w.onTop) {
      for (int next = col + 1; next <= end; ++next) {
        if (owners[next] != handle) {
          end = next - 1;
          break;
        }
      }
    }
    detail::WriteWindowCells(row, col, source + (w.leftCol + col - w.posCol), end - col + 1,
                             windowKit.colorTable.data(), windowKit.loops);
    col = end + 1;
  }
}

// Cells that a window owns are left alone, since that window draws them itself.
void BlankUncovered(Rect r) {
  const Cell blank{U' ', windowKit.colorTable[1]};
  for (int row = r.top; row <= r.bottom; ++row) {
    for (int col = r.left; col <= r.right; ++col) {
      if (OwnerAt(row, col) == 0) detail::WriteCell(row, col, blank);
    }
  }
}

// Redraws every cell of the rectangle from the windows' buffers.
void DrawRegion(Rect r) {
  r = Clip(r);
  if (r.top > r.bottom || r.left > r.right) return;
  BlankUncovered(r);
  for (int handle : windowKit.stack) DrawWindowPart(handle, r);
}

// The cursor shape is read before the screen is changed, so that CursorShapeAtTakeOver can report
// the shape found here.
void TakeOverScreen() {
  windowKit.tookOver = true;
  GetCursorShape(windowKit.savedStart, windowKit.savedEnd);
  ClearScreen(0x07);
  SetCursorVisible(false);
  detail::EnterFullScreen();
}

// After a change of place or size: the old area is uncovered, the new one drawn.
void Relayout(int handle, Rect oldOuter) {
  // A hidden window only keeps its new geometry; WinShow rebuilds the owners and draws when it
  // appears. For a shown one the owners come first, because both redraws decide by them who writes
  // a cell.
  if (!Find(handle)->visible) return;
  RebuildOwners();
  DrawRegion(oldOuter);
  DrawRegion(Find(handle)->Outer());
}

// The viewport's size is settled first because the offsets' limits depend on it: 25 rows with 10
// visible turn a topRow of 20 into 15. Needs rows and cols of at least 1, which WinCreate and
// WinResize ensure.
void ClampViewport(Window& w) {
  w.viewRows = std::clamp(w.viewRows, 1, w.rows);
  w.viewCols = std::clamp(w.viewCols, 1, w.cols);
  w.topRow = std::clamp(w.topRow, 0, w.rows - w.viewRows);
  w.leftCol = std::clamp(w.leftCol, 0, w.cols - w.viewCols);
}

}  // namespace

// The pointer goes into a vector that WinCreate may reallocate, so it must not be kept across the
// creation of another window.
Window* Find(int handle) {
  if (handle < 1 || handle > static_cast<int>(windowKit.windows.size())) return nullptr;
  return &windowKit.windows[handle - 1];
}

int ResolveColor(const Window& w, int color) {
  return color >= 1 && color <= kColors ? color : w.fill;
}

namespace {

// The cells of r (inside the window's area and the screen) where the window
// is topmost.
void DrawWindowCells(int handle, Rect r) {
  Window& w = *Find(handle);
  const Rect outer = w.Outer();
  const Rect content = w.Content();
  std::vector<WinCell> top, bottom;
  for (int row = r.top; row <= r.bottom; ++row) {
    const bool borderRow = row < content.top || row > content.bottom;
    // Each border row is built at most once per call, and only if the rectangle reaches it. A
    // window without a border has equal outer and content areas, so neither is built.
    if (borderRow && row < content.top && top.empty()) top = BorderRow(w, 0);
    if (borderRow && row > content.bottom && bottom.empty()) bottom = BorderRow(w, 1);
    // Without side border columns in the rectangle, the whole row can go through the quick path;
    // otherwise each cell is sorted into border or content below.
    if (!borderRow && r.left >= content.left && r.right <= content.right) {
      DrawContentRow(w, handle, row, r.left, r.right);
      continue;
    }
    for (int col = r.left; col <= r.right; ++col) {
      if (OwnerAt(row, col) != handle) continue;
      Cell cell;
      if (borderRow) {
        cell = ToScreen((row < content.top ? top : bottom)[col - outer.left]);
      } else if (col < content.left || col > content.right) {
        cell = ToScreen({w.borderChars[1], w.borderColor});
      } else {
        cell = ContentCell(w, row, col);
      }
      detail::WriteCell(row, col, cell);
    }
  }
}

}  // namespace

void DrawWindowPart(int handle, Rect r) {
  const Rect outer = Find(handle)->Outer();
  // One cell more on each side keeps wide characters whole.
  DrawWindowCells(handle,
                  Clip({std::max(r.top, outer.top), std::max(r.left - 1, outer.left),
                        std::min(r.bottom, outer.bottom), std::min(r.right + 1, outer.right)}));
}

void RedrawTopmost(int handle) {
  const Rect r = Clip(Find(handle)->Outer());
  if (r.top > r.bottom || r.left > r.right) return;
  // What drawing the whole region would do besides: the cell on either side of
  // each row, drawn again by its own window first.
  for (int row = r.top; row <= r.bottom; ++row) {
    for (const int col : {r.left - 1, r.right + 1}) {
      if (col < 0 || col >= ScreenCols()) continue;
      const int16_t below = OwnerAt(row, col);
      // Called directly for this one cell, since DrawWindowPart would widen it by a column on each
      // side. Cells no window owns are skipped.
      if (below != 0 && below != handle) DrawWindowCells(below, {row, col, row, col});
    }
  }
  DrawWindowPart(handle, r);
}

void DrawContent(int handle) {
  Window* w = Find(handle);
  if (w != nullptr && w->visible) DrawWindowPart(handle, w->Content());
}

void DrawScrolled(int handle, int rows) {
  Window* w = Find(handle);
  if (w == nullptr || !w->visible) return;
  const Rect content = w->Content();
  // Moving cells on the screen is right only if they are all this window's and all visible. Hence
  // the tests for a full viewport, for windows above the content and for parts off the screen; a
  // window above that touches only the border does no harm.
  const bool wholeBuffer =
      w->topRow == 0 && w->leftCol == 0 && w->viewRows == w->rows && w->viewCols == w->cols;
  bool covered = false;
  for (auto it = std::find(windowKit.stack.begin(), windowKit.stack.end(), handle) + 1;
       it != windowKit.stack.end(); ++it) {
    const Rect o = Find(*it)->Outer();
    covered = covered || (o.left <= content.right && o.right >= content.left &&
                          o.top <= content.bottom && o.bottom >= content.top);
  }
  const Rect onScreen = Clip(content);
  const bool whole = onScreen.top == content.top && onScreen.bottom == content.bottom &&
                     onScreen.left == content.left && onScreen.right == content.right;
  // A scroll by the viewport's height or more leaves no row on the screen that could be reused.
  if (!wholeBuffer || covered || !whole || std::abs(rows) >= w->viewRows ||
      std::find(windowKit.stack.begin(), windowKit.stack.end(), handle) == windowKit.stack.end()) {
    DrawContent(handle);
    return;
  }
  detail::ShiftRows(content, rows);
  // With content on rows 5 to 14, a scroll of 3 draws rows 12 to 14 afresh and a scroll of -3
  // draws rows 5 to 7.
  const Rect fresh =
      rows > 0 ? Rect{content.bottom - rows + 1, content.left, content.bottom, content.right}
               : Rect{content.top, content.left, content.top - rows - 1, content.right};
  DrawWindowPart(handle, fresh);
}

void Reset() {
  windowKit.windows.clear();
  windowKit.stack.clear();
  windowKit.colorTable.fill(0x07);
  windowKit.owner.clear();
  windowKit.maxWindows = 10;
  windowKit.tookOver = false;
  windowKit.savedStart = 6;
  windowKit.savedEnd = 7;
}

bool TookOver() { return windowKit.tookOver; }
bool CellByCell() { return windowKit.cellByCell; }
const CellLoops& Loops() { return windowKit.loops; }
void CursorShapeAtTakeOver(int& start, int& end) {
  start = windowKit.savedStart;
  end = windowKit.savedEnd;
}

// The windows keep their handles and buffers. With tookOver false, the next WinCreate takes the
// screen over again and saves the cursor shape it finds then.
void GiveBackScreen() {
  for (int handle : windowKit.stack) Find(handle)->visible = false;
  windowKit.stack.clear();
  windowKit.owner.clear();
  windowKit.tookOver = false;
}

}  // namespace kit

using kit::Find;

// Stores the limit that WinCreate checks; a refused argument returns 1 and changes nothing. No
// window is made and the screen is not touched here.
int WinUnitInit(int /*adapter*/, int videoMode, int maxWindows, int /*directVideo*/) {
  if (maxWindows < 1 || maxWindows > 253) return 1;
  if (videoMode != 2 && videoMode != 3 && videoMode != 7) return 1;
  kit::windowKit.maxWindows = maxWindows;
  return 0;
}

void WinSetColor(int index, uint8_t attr) {
  if (index >= 1 && index <= kit::kColors) kit::windowKit.colorTable[index] = attr;
}

uint8_t WinColorAttr(int index) {
  return index >= 1 && index <= kit::kColors ? kit::windowKit.colorTable[index] : 0x07;
}

int WinCreate(int rows, int cols, int fillColor, int /*makeCurrent*/) {
  if (static_cast<int>(kit::windowKit.windows.size()) >= kit::windowKit.maxWindows) return -1;
  // The product is taken in 64 bits so that large sizes cannot overflow before the comparison.
  // 2048 by 2048 is exactly the limit and still passes.
  if (rows < 1 || cols < 1 || static_cast<int64_t>(rows) * cols > (int64_t{1} << 22)) return -2;
  kit::Window w;
  w.rows = rows;
  w.cols = cols;
  w.fill = fillColor >= 1 && fillColor <= kit::kColors ? fillColor : 1;
  w.buffer.assign(static_cast<size_t>(rows) * cols, WinCell{U' ', w.fill});
  w.halves.assign(static_cast<size_t>(rows), false);
  w.viewRows = std::min(rows, ScreenRows());
  w.viewCols = std::min(cols, ScreenCols());
  kit::windowKit.windows.push_back(std::move(w));
  // The take-over clears the screen, so it happens only while the kit does not hold it. The new
  // window itself stays hidden until WinShow.
  if (!kit::windowKit.tookOver) kit::TakeOverScreen();
  // The new size is the handle, as Find subtracts 1. Windows are removed only all together, in
  // Reset, so a handle keeps naming the same window until then.
  return static_cast<int>(kit::windowKit.windows.size());
}

void WinResize(int handle, int rows, int cols) {
  kit::Window* w = Find(handle);
  if (w == nullptr || rows < 1 || cols < 1 ||
      static_cast<int64_t>(rows) * cols > (int64_t{1} << 22))
    return;
  if (rows == w->rows && cols == w->cols) return;
  const Rect old = w->Outer();
  std::vector<WinCell> buffer(static_cast<size_t>(rows) * cols, WinCell{U' ', w->fill});
  std::vector<bool> halves(static_cast<size_t>(rows), false);
  // At and MayHoldHalves use the old rows, cols and firstRow, so the copy has to finish before
  // those change. It also unrolls the ring, which is why firstRow goes back to 0 afterwards.
  for (int row = 0; row < std::min(rows, w->rows); ++row) {
    halves[static_cast<size_t>(row)] = w->MayHoldHalves(row);
    for (int col = 0; col < std::min(cols, w->cols); ++col)
      buffer[static_cast<size_t>(row) * cols + col] = w->At(row, col);
  }
  w->buffer = std::move(buffer);
  w->halves = std::move(halves);
  w->firstRow = 0;
  w->rows = rows;
  w->cols = cols;
  w->viewRows = rows;
  w->viewCols = cols;
  // A write position outside the smaller buffer is pulled to its last row or column: row 24
  // becomes 9 when 10 rows remain.
  w->writeRow = std::min(w->writeRow, rows - 1);
  w->writeCol = std::min(w->writeCol, cols - 1);
  // With the viewport as large as the buffer, this brings topRow and leftCol to 0.
  kit::ClampViewport(*w);
  kit::Relayout(handle, old);
}

void WinRedrawScreen() {
  // The map's size and row stride come from the screen's size, so it must be rebuilt before
  // anything is drawn on a resized screen.
  kit::RebuildOwners();
  kit::DrawRegion({0, 0, ScreenRows() - 1, ScreenCols() - 1});
}

void WinSetPosition(int handle, int row, int col) {
  kit::Window* w = Find(handle);
  if (w == nullptr) return;
  const Rect old = w->Outer();
  // The position is that of the content; the border lies one cell outside it. Moving 0 to 1 puts
  // the border on the screen's first row or column.
  if (w->border && row == 0) row = 1;
  if (w->border && col == 0) col = 1;
  w->posRow = row;
  w->posCol = col;
  kit::Relayout(handle, old);
}

void WinSetViewport(int handle, int rows, int cols, int topRow, int leftCol) {
  kit::Window* w = Find(handle);
  if (w == nullptr) return;
  const Rect old = w->Outer();
  w->viewRows = rows;
  w->viewCols = cols;
  w->topRow = topRow;
  w->leftCol = leftCol;
  kit::ClampViewport(*w);
  kit::Relayout(handle, old);
}

void WinScrollTo(int handle, int topRow, int leftCol) {
  kit::Window* w = Find(handle);
  if (w == nullptr) return;
  w->topRow = topRow;
  w->leftCol = leftCol;
  kit::ClampViewport(*w);
  // The window's area on the screen has not changed, so the owner map still holds and only the
  // content is drawn.
  kit::DrawContent(handle);
}

void WinSetBorder(int handle, int color, std::string_view cp437Chars) {
  kit::Window* w = Find(handle);
  if (w == nullptr || cp437Chars.size() < 6) return;
  // Taken before the border is switched on, because Outer grows by one cell on each side with it,
  // and Relayout needs the area as it was.
  const Rect old = w->Outer();
  for (size_t i = 0; i < 6; ++i) {
    w->borderChars[i] = Cp437ToUnicode(static_cast<uint8_t>(cp437Chars[i]));
  }
  w->border = true;
  w->borderColor = kit::ResolveColor(*w, color);
  if (w->posRow == 0) w->posRow = 1;
  if (w->posCol == 0) w->posCol = 1;
  kit::Relayout(handle, old);
}

void WinSetTitle(int handle, int side, int position, int color, std::string_view text) {
  kit::Window* w = Find(handle);
  if (w == nullptr || (side != 1 && side != 2)) return;
  // The text is copied into the window. A title set before the border is kept and appears once
  // WinSetBorder draws one.
  w->titles[side - 1] = {true, position, kit::ResolveColor(*w, color), std::string(text)};
  if (w->visible && w->border) {
    const Rect outer = w->Outer();
    const int row = side == 1 ? outer.top : outer.bottom;
    kit::DrawWindowPart(handle, {row, outer.left, row, outer.right});
  }
}

void WinShow(int handle, int visible, int /*makeCurrent*/) {
  kit::Window* w = Find(handle);
  if (w == nullptr) return;
  if (!visible && !w->visible) return;
  // Shown again while on top (the message line, at every key): who owns which
  // cell is as it was, and the window owns every cell of its area, so only its
  // cells and those just beside them are drawn again.
  if (visible && w->visible && !kit::windowKit.stack.empty() &&
      kit::windowKit.stack.back() == handle) {
    if (kit::windowKit.cellByCell) {
      kit::DrawRegion(w->Outer());
    } else {
      kit::RedrawTopmost(handle);
    }
    return;
  }
  // Taking the handle out before adding it again raises a shown window to the top without a
  // duplicate. When hiding, it just leaves the stack, and the redraw below fills its area from the
  // windows beneath or with blanks.
  std::erase(kit::windowKit.stack, handle);
  w->visible = visible != 0;
  if (w->visible) kit::windowKit.stack.push_back(handle);
  kit::RebuildOwners();
  kit::DrawRegion(w->Outer());
}

bool WinVisible(int handle) {
  const kit::Window* w = Find(handle);
  return w != nullptr && w->visible;
}

WinCell WinGetCell(int handle, int row, int col) {
  kit::Window* w = Find(handle);
  // Colour 0 marks a place outside the window or an unknown handle; ResolveColor does not yield
  // it, as fill is at least 1.
  if (w == nullptr || row < 0 || row >= w->rows || col < 0 || col >= w->cols) return {U' ', 0};
  return w->At(row, col);
}

void UseCellByCellWrites(bool cellByCell) { kit::windowKit.cellByCell = cellByCell; }
void UsePlainCellLoops(bool plain) {
  kit::windowKit.loops = plain ? kit::PlainCellLoops() : kit::QuickestCellLoops();
}

// Reset drops the windows without drawing, so it is ClearScreen that blanks what they left. The
// cursor shape 6, 7 matches the saved shape that Reset puts back.
void WinUnitReset() {
  kit::Reset();
  SetScreenSize(kScreenRows, kScreenCols);
  detail::ResetTerminalSize();
  ClearScreen(0x07);
  SetCursorPos(0, 0);
  SetCursorShape(6, 7);
  SetCursorVisible(true);
}

}  // namespace console

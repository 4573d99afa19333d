// Shows the screen cells on the terminal: only the cells that changed, at most
// about 60 times a second, centred on a larger terminal.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>
#include <wchar.h>

#include <array>
#include <cstdio>
#include <string>

#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/terminal_detail.h"

namespace platform {

namespace {

// How one attribute byte is drawn in curses terms; invisible makes DrawRun put a blank in place of
// the character.
struct Look {
  attr_t attrs = A_NORMAL;
  short pair = 0;
  bool invisible = false;
};

// Indexed by the attribute byte; presenter::Begin fills all 256 entries, for colour or monochrome,
// before it presents.
std::array<Look, 256> looks;
// The cells as last drawn. They are compared with the screen cells to find changes, and count for
// nothing while wholeScreenDirty is set.
std::array<Cell, kScreenRows * kScreenCols> shown;
bool wholeScreenDirty = true;
bool noticeShown = false;
// The ScreenGeneration value last drawn; when it still matches, both present functions can skip
// comparing cells.
uint64_t shownGeneration = 0;
int64_t lastPresentNs = 0;
constexpr int64_t kFrameNs = 1'000'000'000 / 60;

int64_t NowNs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The PC's colour order (blue before red) in curses numbers.
constexpr std::array<short, 8> kPcToCurses = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                              COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                              COLOR_YELLOW, COLOR_WHITE};

// A monochrome display shows reverse video for black on light grey, underline
// for blue foregrounds, and otherwise normal text.
Look MonoLook(uint8_t attr) {
  Look look;
  // The mask leaves out the bright and blink bits, so 0x00, 0x08, 0x80 and 0x88 all count as
  // invisible.
  if ((attr & 0x77) == 0) look.invisible = true;
  if ((attr & 0x77) == 0x70) {
    look.attrs |= A_REVERSE;
  } else if ((attr & 0x07) == 1) {
    look.attrs |= A_UNDERLINE;
  }
  if (attr & 0x08) look.attrs |= A_BOLD;
  if (attr & 0x80) look.attrs |= A_BLINK;
  return look;
}

// Pair 0 is light grey on black (the terminal's default is set to that); the
// index puts foreground 7 at 0 so every combination fits in the pairs there are.
void SetUpColours() {
  // Eight backgrounds times sixteen foregrounds need 128 pairs; otherwise 8 x 8 = 64 must do, the
  // number Begin asks for.
  const bool sixteen = COLORS >= 16 && COLOR_PAIRS >= 128;
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  for (int attr = 0; attr < 256; ++attr) {
    const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    Look look;
    short pair;
    if (sixteen) {
      // The XOR swaps foregrounds 0 and 7: attribute 0x07 gives pair 0, and 0x1F gives 1 * 16 +
      // (15 ^ 7) = 24.
      pair = static_cast<short>(bg * 16 + (fg ^ 7));
      if (pair != 0) {
        init_pair(pair, static_cast<short>(kPcToCurses[fg & 7] + (fg & 8 ? 8 : 0)),
                  kPcToCurses[bg]);
      }
    } else {
      pair = static_cast<short>(bg * 8 + ((fg & 7) ^ 7));
      if (pair != 0) init_pair(pair, kPcToCurses[fg & 7], kPcToCurses[bg]);
      // With eight colours, bright and normal foregrounds share a pair, so bold carries the
      // difference.
      if (fg & 8) look.attrs |= A_BOLD;
    }
    if (attr & 0x80) look.attrs |= A_BLINK;
    look.pair = pair;
    looks[attr] = look;
  }
}

void DrawGlyph(int y, int x, char32_t ch, const Look& look) {
  wchar_t text[2] = {static_cast<wchar_t>(ch), 0};
  cchar_t cc;
  setcchar(&cc, text, look.attrs, look.pair, nullptr);
  mvadd_wch(y, x, &cc);
}

// Draws columns first..last of a row; a wide character needs the cell after it to
// be its right half, and the terminal must agree on its width, else it is shown
// as a replacement mark.
void DrawRun(int row, int first, int last, int top, int left) {
  const Cell* cells = detail::ScreenCells() + row * kScreenCols;
  // A run that would start on a right half steps back, since the glyph can only be drawn from its
  // leading cell.
  if (first > 0 && cells[first].ch == 0) --first;
  bool previousWide = false;
  for (int col = first; col <= last; ++col) {
    const Cell cell = cells[col];
    shown[row * kScreenCols + col] = cell;
    const Look& look = looks[cell.attr];
    // The wide glyph just drawn already covers this column; drawing here would overwrite half of
    // it.
    if (cell.ch == 0 && previousWide) {
      previousWide = false;
      continue;
    }
    char32_t ch = cell.ch == 0 || look.invisible ? U' ' : detail::CellSafe(cell.ch);
    const int width = wcwidth(static_cast<wchar_t>(ch));
    const bool pairOk = col + 1 < kScreenCols && cells[col + 1].ch == 0;
    if (width == 2 && pairOk) {
      DrawGlyph(top + row, left + col, ch, look);
      previousWide = true;
      continue;
    }
    // Reached by a wide character without its right half, and by one whose width the terminal's
    // locale gives as 0 or -1. One column is drawn either way, so later cells stay aligned.
    if (width != 1) ch = wcwidth(L'\uFFFD') == 1 ? U'\uFFFD' : U'?';
    DrawGlyph(top + row, left + col, ch, look);
    previousWide = false;
  }
}

void DrawChangedCells(int top, int left) {
  const Cell* cells = detail::ScreenCells();
  for (int row = 0; row < kScreenRows; ++row) {
    int first = -1, last = -1;
    for (int col = 0; col < kScreenCols; ++col) {
      const int i = row * kScreenCols + col;
      if (wholeScreenDirty || !(cells[i] == shown[i])) {
        if (first < 0) first = col;
        last = col;
      }
    }
    if (first < 0) continue;
    // The run is widened by a cell on each side, because a change may alter how a neighbouring
    // wide character is drawn: changes in columns 10 to 12 redraw 9 to 13.
    DrawRun(row, first > 0 ? first - 1 : 0, last + 1 < kScreenCols ? last + 1 : last, top, left);
  }
}

void PlaceCursor(int top, int left) {
  int row, col, start, end;
  GetCursorPos(row, col);
  GetCursorShape(start, end);
  // Bit 0x20 of the start line hides the cursor, as does a position outside the screen, which
  // SetCursorPos stores unchecked.
  const bool show = CursorVisible() && (start & 0x20) == 0 && row >= 0 && row < kScreenRows &&
                    col >= 0 && col < kScreenCols;
  if (show) {
    move(top + row, left + col);
    if (curs_set(start <= 2 && end >= 5 ? 2 : 1) == ERR) curs_set(1);
  } else {
    curs_set(0);
    move(top + kScreenRows - 1, left + kScreenCols - 1);
  }
}

// Drawn once and then left alone until CheckResize or Begin clears noticeShown, so repeated
// presents don't flicker. The notice overwrites the display, hence the dirty mark for the next
// real draw.
void ShowSizeNotice() {
  if (noticeShown) return;
  erase();
  char text[128];
  std::snprintf(text, sizeof text, "Please enlarge the terminal to 80 x 25 (now %d x %d)", COLS,
                LINES);
  attrset(A_NORMAL);
  mvaddnstr(0, 0, text, COLS);
  curs_set(0);
  refresh();
  noticeShown = true;
  wholeScreenDirty = true;
}

}  // namespace

namespace presenter {

void Begin(bool colour) {
  if (colour && has_colors() && start_color() == OK && COLOR_PAIRS >= 64) {
    SetUpColours();
  } else {
    for (int attr = 0; attr < 256; ++attr) looks[attr] = MonoLook(static_cast<uint8_t>(attr));
  }
  wholeScreenDirty = true;
  noticeShown = false;
  erase();
  PresentScreen(true);
}

void End() {
  wholeScreenDirty = true;
  noticeShown = false;
}

}  // namespace presenter

namespace detail {

// The resize is taken before full-screen mode is tested. If the ioctl fails or reports a zero
// size, curses keeps its old dimensions, but everything is still redrawn, as centring may have
// moved.
void CheckResize() {
  if (!TakeResize() || !FullScreenActive()) return;
  struct winsize ws;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    resizeterm(ws.ws_row, ws.ws_col);
  }
  erase();
  wholeScreenDirty = true;
  noticeShown = false;
  PresentScreen(true);
}

}  // namespace detail

void PresentScreen(bool force) {
  detail::CheckTermination();
  detail::CheckResize();
  if (!detail::FullScreenActive()) return;
  // Set before the early returns below, so a present that finds nothing to draw also starts a new
  // frame interval for PresentMaybe.
  lastPresentNs = NowNs();
  if (force) wholeScreenDirty = true;
  if (LINES < kScreenRows || COLS < kScreenCols) {
    ShowSizeNotice();
    return;
  }
  if (noticeShown) {
    erase();
    noticeShown = false;
    wholeScreenDirty = true;
  }
  if (!wholeScreenDirty && shownGeneration == detail::ScreenGeneration()) return;
  // On a terminal of 30 rows and 100 columns this gives top 2 and left 10; the size test above
  // keeps both from going negative.
  const int top = (LINES - kScreenRows) / 2, left = (COLS - kScreenCols) / 2;
  DrawChangedCells(top, left);
  wholeScreenDirty = false;
  shownGeneration = detail::ScreenGeneration();
  // Comes after the cells, since drawing them moves the curses cursor, and before refresh, which
  // sends both out together.
  PlaceCursor(top, left);
  refresh();
}

// A change that comes too early is not lost: the generations still differ, so a later call draws
// it once 1/60 second has passed.
void PresentMaybe() {
  detail::CheckTermination();
  if (!detail::FullScreenActive()) return;
  detail::CheckResize();
  if (shownGeneration == detail::ScreenGeneration()) return;
  if (NowNs() - lastPresentNs >= kFrameNs) PresentScreen();
}

}  // namespace platform

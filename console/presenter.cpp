// Shows the screen cells on the terminal: only the cells that changed, at most
// about 60 times a second, centred on a larger terminal.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>
#include <wchar.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "console/terminal_detail.h"

namespace console {

namespace {

struct Look {
  attr_t attrs = A_NORMAL;
  short pair = 0;
  bool invisible = false;
};

// What the terminal shows and how: the look of each attribute, the cells last
// drawn, and the size of the terminal that stands in when there is none.
struct Display {
  std::array<Look, 256> looks;
  std::vector<Cell> shown;
  int shownRows = 0, shownCols = 0;  // the screen's size when `shown` was filled
  uint64_t shownGeneration = 0;      // the screen's generation when last drawn
  int64_t lastPresentNs = 0;
  bool wholeScreenDirty = true;
  bool noticeShown = false;
  int memoryRows = kScreenRows, memoryCols = kScreenCols;
  bool memorySizeSet = false;  // by a test; else LINES and COLUMNS may give it
  ResizeHandler resizeHandler = nullptr;
  bool inResizeHandler = false;
};

// The process has one terminal, shown by this one presenter.
Display display;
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
  const bool sixteen = COLORS >= 16 && COLOR_PAIRS >= 128;
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  for (int attr = 0; attr < 256; ++attr) {
    const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    Look look;
    short pair;
    if (sixteen) {
      pair = static_cast<short>(bg * 16 + (fg ^ 7));
      if (pair != 0) {
        init_pair(pair, static_cast<short>(kPcToCurses[fg & 7] + (fg & 8 ? 8 : 0)),
                  kPcToCurses[bg]);
      }
    } else {
      pair = static_cast<short>(bg * 8 + ((fg & 7) ^ 7));
      if (pair != 0) init_pair(pair, kPcToCurses[fg & 7], kPcToCurses[bg]);
      if (fg & 8) look.attrs |= A_BOLD;
    }
    if (attr & 0x80) look.attrs |= A_BLINK;
    look.pair = pair;
    display.looks[attr] = look;
  }
}

// A screen larger than the terminal (a resize while a dialog holds the layout)
// shows its middle: cells outside the terminal are not drawn.
void DrawGlyph(int y, int x, char32_t ch, const Look& look) {
  if (y < 0 || y >= LINES || x < 0 || x >= COLS) return;
  wchar_t text[2] = {static_cast<wchar_t>(ch), 0};
  cchar_t cc;
  setcchar(&cc, text, look.attrs, look.pair, nullptr);
  mvadd_wch(y, x, &cc);
}

struct Alternate {
  char32_t glyph;
  char acs;  // the character that names it in the terminal's alternate set
};

// Box, block and symbol glyphs and the line-drawing characters that stand in for
// them; double lines become single ones.
// clang-format off
constexpr Alternate kAlternates[] = {
    {U'\u2500', 'q'}, {U'\u2550', 'q'}, {U'\u2502', 'x'}, {U'\u2551', 'x'},
    {U'\u250C', 'l'}, {U'\u2554', 'l'}, {U'\u2552', 'l'}, {U'\u2553', 'l'},
    {U'\u2510', 'k'}, {U'\u2557', 'k'}, {U'\u2555', 'k'}, {U'\u2556', 'k'},
    {U'\u2514', 'm'}, {U'\u255A', 'm'}, {U'\u2558', 'm'}, {U'\u2559', 'm'},
    {U'\u2518', 'j'}, {U'\u255D', 'j'}, {U'\u255B', 'j'}, {U'\u255C', 'j'},
    {U'\u251C', 't'}, {U'\u2560', 't'}, {U'\u255E', 't'}, {U'\u255F', 't'},
    {U'\u2524', 'u'}, {U'\u2563', 'u'}, {U'\u2561', 'u'}, {U'\u2562', 'u'},
    {U'\u252C', 'w'}, {U'\u2566', 'w'}, {U'\u2564', 'w'}, {U'\u2565', 'w'},
    {U'\u2534', 'v'}, {U'\u2569', 'v'}, {U'\u2567', 'v'}, {U'\u2568', 'v'},
    {U'\u253C', 'n'}, {U'\u256C', 'n'}, {U'\u256A', 'n'}, {U'\u256B', 'n'},
    {U'\u2591', 'a'}, {U'\u2592', 'a'}, {U'\u2593', '0'}, {U'\u2588', '0'},
    {U'\u2584', '0'}, {U'\u2580', '0'}, {U'\u258C', '0'}, {U'\u2590', '0'},
    {U'\u25A0', '0'}, {U'\u25B2', '-'}, {U'\u25BC', '.'}, {U'\u25BA', '+'},
    {U'\u2192', '+'}, {U'\u25C4', ','}, {U'\u2190', ','}, {U'\u2022', '~'},
    {U'\u2219', '~'}, {U'\u00B7', '~'}, {U'\u00B0', 'f'}, {U'\u00B1', 'g'},
    {U'\u2264', 'y'}, {U'\u2265', 'z'}, {U'\u03C0', '{'}, {U'\u00A3', '}'},
};
// clang-format on

// The terminal's line-drawing character for a glyph, 0 when it has none. Curses
// sends it in the terminal's alternate set, or an ASCII look-alike when the
// terminal has no such set.
chtype AlternateGlyph(char32_t ch) {
  for (const Alternate& a : kAlternates) {
    if (a.glyph == ch) return NCURSES_ACS(a.acs);
  }
  return 0;
}

// Marks that the line-drawing set lacks, and the ASCII that stands in for them.
constexpr std::pair<char32_t, char> kAsciiMarks[] = {{U'\u2261', '='}};

// One cell on a terminal without UTF-8: ASCII as it is, line drawing from the
// terminal's own set, a character the locale's set holds as that character, a
// mark as its ASCII stand-in, and every other one as "?" in each of its cells.
void DrawWithoutUtf8(int y, int x, char32_t ch, int cells, const Look& look) {
  if (ch >= 0x80) {
    if (const chtype alternate = AlternateGlyph(ch); alternate != 0) {
      if (y < 0 || y >= LINES || x < 0 || x >= COLS) return;
      mvaddch(y, x, alternate | look.attrs | static_cast<chtype>(COLOR_PAIR(look.pair)));
      return;
    }
    if (cells == 1 && wcwidth(static_cast<wchar_t>(ch)) == 1) {
      DrawGlyph(y, x, ch, look);
      return;
    }
    char32_t standIn = U'?';
    for (const auto& [mark, ascii] : kAsciiMarks)
      if (mark == ch) standIn = static_cast<char32_t>(ascii);
    ch = standIn;
  }
  for (int i = 0; i < cells; ++i) DrawGlyph(y, x + i, ch, look);
}

// Draws columns first..last of a row; a wide character needs the cell after it to
// be its right half, and the terminal must agree on its width, else it is shown
// as a replacement mark.
void DrawRun(int row, int first, int last, int top, int left) {
  const int cols = ScreenCols();
  const Cell* cells = detail::ScreenCells() + static_cast<size_t>(row) * cols;
  if (first > 0 && cells[first].ch == 0) --first;
  bool previousWide = false;
  for (int col = first; col <= last; ++col) {
    const Cell cell = cells[col];
    display.shown[static_cast<size_t>(row) * cols + col] = cell;
    const Look& look = display.looks[cell.attr];
    if (cell.ch == 0 && previousWide) {
      previousWide = false;
      continue;
    }
    char32_t ch = cell.ch == 0 || look.invisible ? U' ' : detail::CellSafe(cell.ch);
    const bool pairOk = col + 1 < cols && cells[col + 1].ch == 0;
    if (!detail::TerminalUtf8()) {
      const bool wide = detail::CodePointWidth(ch) == 2 && pairOk;
      DrawWithoutUtf8(top + row, left + col, ch, wide ? 2 : 1, look);
      previousWide = wide;
      continue;
    }
    const int width = wcwidth(static_cast<wchar_t>(ch));
    if (width == 2 && pairOk) {
      DrawGlyph(top + row, left + col, ch, look);
      previousWide = true;
      continue;
    }
    if (width != 1) ch = wcwidth(L'\uFFFD') == 1 ? U'\uFFFD' : U'?';
    DrawGlyph(top + row, left + col, ch, look);
    previousWide = false;
  }
}

void DrawChangedCells(int top, int left) {
  const Cell* cells = detail::ScreenCells();
  const int rows = ScreenRows(), cols = ScreenCols();
  if (rows != display.shownRows || cols != display.shownCols) {
    display.shown.assign(static_cast<size_t>(rows) * cols, Cell{});
    display.shownRows = rows;
    display.shownCols = cols;
    display.wholeScreenDirty = true;
  }
  for (int row = std::max(0, -top); row < rows && top + row < LINES; ++row) {
    int first = -1, last = -1;
    for (int col = 0; col < cols; ++col) {
      const size_t i = static_cast<size_t>(row) * cols + col;
      if (display.wholeScreenDirty || !(cells[i] == display.shown[i])) {
        if (first < 0) first = col;
        last = col;
      }
    }
    if (first < 0) continue;
    DrawRun(row, first > 0 ? first - 1 : 0, last + 1 < cols ? last + 1 : last, top, left);
  }
}

void PlaceCursor(int top, int left) {
  int row, col, start, end;
  GetCursorPos(row, col);
  GetCursorShape(start, end);
  const bool show = CursorVisible() && (start & 0x20) == 0 && row >= 0 && row < ScreenRows() &&
                    col >= 0 && col < ScreenCols() && top + row >= 0 && top + row < LINES &&
                    left + col >= 0 && left + col < COLS;
  if (show) {
    move(top + row, left + col);
    if (curs_set(start <= 2 && end >= 5 ? 2 : 1) == ERR) curs_set(1);
  } else {
    curs_set(0);
    move(std::min(top + ScreenRows(), LINES) - 1, std::min(left + ScreenCols(), COLS) - 1);
  }
}

void ShowSizeNotice() {
  if (display.noticeShown) return;
  erase();
  char text[128];
  std::snprintf(text, sizeof text, "Please enlarge the terminal to 80 x 25 (now %d x %d)", COLS,
                LINES);
  attrset(A_NORMAL);
  mvaddnstr(0, 0, text, COLS);
  curs_set(0);
  refresh();
  display.noticeShown = true;
  display.wholeScreenDirty = true;
}

// The screen's owner lays it out for the terminal's new size; a redraw the
// handler causes does not call it again.
void CallResizeHandler() {
  if (!display.resizeHandler || display.inResizeHandler) return;
  display.inResizeHandler = true;
  // Called through a copy, so that a handler may install another one (or none)
  // while it runs.
  const ResizeHandler handler = display.resizeHandler;
  handler();
  display.inResizeHandler = false;
}

}  // namespace

// A size from the environment, as curses takes it: 0 when unset or no number.
int SizeFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return 0;
  char* end = nullptr;
  const long n = std::strtol(value, &end, 10);
  return end != value && *end == '\0' && n > 0 && n <= 10000 ? static_cast<int>(n) : 0;
}

void TerminalSize(int& rows, int& cols) {
  if (detail::FullScreenActive()) {
    rows = LINES;
    cols = COLS;
    return;
  }
  rows = display.memoryRows;
  cols = display.memoryCols;
  // Without a terminal, LINES and COLUMNS stand for one (a benchmark's --wide run).
  if (!display.memorySizeSet) {
    const int lines = SizeFromEnvironment("LINES"), columns = SizeFromEnvironment("COLUMNS");
    if (lines > 0 && columns > 0) {
      rows = lines;
      cols = columns;
    }
  }
}

void SetResizeHandler(ResizeHandler handler) { display.resizeHandler = std::move(handler); }

void SimulateTerminalResize(int rows, int cols) {
  display.memoryRows = rows;
  display.memoryCols = cols;
  display.memorySizeSet = true;
  CallResizeHandler();
}

namespace presenter {

void Begin(bool colour) {
  if (colour && has_colors() && start_color() == OK && COLOR_PAIRS >= 64) {
    SetUpColours();
  } else {
    for (int attr = 0; attr < 256; ++attr)
      display.looks[attr] = MonoLook(static_cast<uint8_t>(attr));
  }
  display.wholeScreenDirty = true;
  display.noticeShown = false;
  erase();
  PresentScreen(true);
}

void End() {
  display.wholeScreenDirty = true;
  display.noticeShown = false;
}

}  // namespace presenter

namespace detail {

void ResetTerminalSize() {
  display.memoryRows = kScreenRows;
  display.memoryCols = kScreenCols;
  display.memorySizeSet = false;
  display.resizeHandler = nullptr;
}

bool SizeNoticeShown() { return display.noticeShown && FullScreenActive(); }

void CheckResize() {
  if (!TakeResize() || !FullScreenActive()) return;
  struct winsize ws;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    resizeterm(ws.ws_row, ws.ws_col);
  }
  erase();
  display.wholeScreenDirty = true;
  display.noticeShown = false;
  CallResizeHandler();
  PresentScreen(true);
}

}  // namespace detail

void PresentScreen(bool force) {
  detail::CheckTermination();
  detail::CheckResize();
  if (!detail::FullScreenActive()) return;
  display.lastPresentNs = NowNs();
  if (force) display.wholeScreenDirty = true;
  if (LINES < kScreenRows || COLS < kScreenCols) {
    ShowSizeNotice();
    return;
  }
  if (display.noticeShown) {
    erase();
    display.noticeShown = false;
    display.wholeScreenDirty = true;
  }
  if (!display.wholeScreenDirty && display.shownGeneration == detail::ScreenGeneration()) return;
  const int top = (LINES - ScreenRows()) / 2, left = (COLS - ScreenCols()) / 2;
  DrawChangedCells(top, left);
  display.wholeScreenDirty = false;
  display.shownGeneration = detail::ScreenGeneration();
  PlaceCursor(top, left);
  refresh();
}

void PresentMaybe() {
  detail::CheckTermination();
  if (!detail::FullScreenActive()) return;
  detail::CheckResize();
  if (display.shownGeneration == detail::ScreenGeneration()) return;
  if (NowNs() - display.lastPresentNs >= kFrameNs) PresentScreen();
}

}  // namespace console

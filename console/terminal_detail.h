#pragma once
// Links between the screen, the window kit, the presenter and the key reader.
// Only the files of this folder include it.
#include <cstdint>
#include <string_view>

#include "console/cell_rows.h"
#include "console/screen.h"
#include "console/winkit.h"

namespace console::detail {

// ---- Screen cells ----------------------------------------------------------
// Writes one cell as it stands (ch == 0 is the right half of a wide character)
// and mends the wide character a write cuts in two.
void WriteCell(int row, int col, Cell cell);
// WriteCell for `count` window buffer cells from `col` on, in order, their
// colour indices looked up in `attrs`, copied with `loops`.
void WriteWindowCells(int row, int col, const WinCell* cells, int count, const uint8_t* attrs,
                      const kit::CellLoops& loops);
const Cell* ScreenCells();  // ScreenRows() x ScreenCols(), row by row
// Moves the cells of the rectangle `rows` rows up (down when negative); the rows
// left behind keep their old cells for the caller to write.
void ShiftRows(Rect r, int rows);
// Counts every change of the cells or the cursor, so the presenter can skip work.
uint64_t ScreenGeneration();

// ---- Text ------------------------------------------------------------------
// Display width of a code point: 1 or 2, 0 for combining or other zero-width
// characters, -1 for characters that cannot be shown.
int CodePointWidth(char32_t ch);
// The code point a cell may hold for `ch` (controls and unshowable characters
// become visible substitutes); wide characters keep their width 2.
char32_t CellSafe(char32_t ch);
using console::AppendUtf8;

// The glyph DecodeText gives for the UTF-8 text at utf8[at]; returns the
// bytes it takes (at least one).
size_t NextGlyph(std::string_view utf8, size_t at, Glyph& glyph);
// Printable ASCII only: each byte is one cell as it is, so such text can skip
// the general decoding.
bool PlainAscii(std::string_view text);

// ---- Terminal ----------------------------------------------------------------
bool FullScreenActive();
// The window kit takes over the screen: on a terminal the full screen starts.
void EnterFullScreen();
void LeaveFullScreen();
// Writes what StdErr held back while the full screen was shown on the terminal.
void WriteHeldStdErr();
void TerminalBell();
// Ends the program (through EndProgram) when SIGTERM or SIGHUP arrived.
void CheckTermination();
// Handles a pending terminal resize (redraws everything).
void CheckResize();
// The in-memory terminal back to 80 x 25, no resize handler.
void ResetTerminalSize();
// True while the terminal is too small and shows the notice instead of the screen.
bool SizeNoticeShown();
// True once for each resize signal.
bool TakeResize();
// The user's locale has the UTF-8 character set; else the terminal is shown
// only the characters of its own set (ASCII and its line drawing).
bool TerminalUtf8();
// NO_COLOR is set and not empty: the terminal gets no colour at all, and the
// screen runs as on a monochrome display.
bool NoColourWanted();
// 1 without a colour terminal (or with NO_COLOR), else 4.
int TerminalAdapter();
// The read end of the pipe that signal handlers write to, -1 if none.
int WakeFd();
void DrainWake();
void EnsureSignalPipe();
void InstallTerminationHandlers();
// True when standard input is the terminal the keys come from.
bool TerminalInput();
int InputFd();
// Raw mode on the input terminal for a read before the full screen starts.
void BeginRawRead();
void EndRawRead();

}  // namespace console::detail

#pragma once
// The text screen: one array of cells that the window kit, the dialogs and the
// viewer write to, and that the presenter shows on the terminal. It is 80 x 25
// unless the wide layout gives it the terminal's size.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace console {

// The classic screen's size, the least the terminal must have.
constexpr int kScreenRows = 25;
constexpr int kScreenCols = 80;

// The screen's size now.
int ScreenRows();
int ScreenCols();
// Gives the screen another size (at least 80 x 25): every cell blank.
void SetScreenSize(int rows, int cols);
// The terminal's size: on the terminal what it has now; without one 80 x 25, or
// LINES x COLUMNS from the environment, or what a test set.
void TerminalSize(int& rows, int& cols);
// Called after the terminal changed its size, before the screen is shown again;
// the screen's owner installs it to lay the screen out anew (empty: none).
using ResizeHandler = std::function<void()>;
void SetResizeHandler(ResizeHandler handler);

// ch == 0 marks the right half of a wide character standing in the cell before.
struct Cell {
  char32_t ch = U' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

Cell GetScreenCell(int row, int col);
// Writes one cell; positions outside the screen are ignored. A control code point
// is replaced by its visible substitute so nothing raw ever reaches the terminal.
void PutScreenCell(int row, int col, char32_t ch, uint8_t attr);

// Rectangles are inclusive, 0-based, row first.
struct Rect {
  int top, left, bottom, right;
};
std::vector<Cell> SaveRect(Rect r);
void RestoreRect(Rect r, const std::vector<Cell>& cells);
// Whole screen with cursor, for the viewer's take-over.
struct ScreenImage {
  std::vector<Cell> cells;
  int rows = kScreenRows, cols = kScreenCols;
  int cursorRow = 0, cursorCol = 0;
  int cursorStart = 6, cursorEnd = 7;
  bool cursorVisible = false;
};
ScreenImage SaveScreen();
void RestoreScreen(const ScreenImage& image);

// Row text of the screen (wide-character halves skipped), for tests and captures.
std::string ScreenRowText(int row);
std::string ScreenText();

// Hardware cursor: position, shape as scan lines (start, end) and visibility.
void SetCursorPos(int row, int col);
void GetCursorPos(int& row, int& col);
void SetCursorShape(int start, int end);
void GetCursorShape(int& start, int& end);
void SetCursorVisible(bool visible);
bool CursorVisible();

// Clears the whole screen to blanks in the given attribute.
void ClearScreen(uint8_t attr);

// Code page 437 glyphs of the program's own texts.
char32_t Cp437ToUnicode(uint8_t code);
std::string Cp437(uint8_t code);  // the glyph as UTF-8, to build texts from codes
std::string Cp437Repeat(uint8_t code, int count);

// One display unit of decoded text.
struct Glyph {
  char32_t ch;
  int width;  // 1 or 2 cells
};
// Decodes UTF-8 text for the screen: invalid bytes and control characters become
// visible substitute glyphs, wide characters take two cells.
std::vector<Glyph> DecodeText(std::string_view utf8);
int TextCells(std::string_view utf8);
// One UTF-8 sequence at text[at]: its length, with the code point in `out`, or 0
// when the byte there does not start a valid, complete, shortest-form sequence.
size_t DecodeUtf8(std::string_view text, size_t at, char32_t& out);
void AppendUtf8(std::string& out, char32_t ch);
// Appends text with each byte of these written as <HH> (its code in upper-case
// hex): C0 controls, DEL, C1 controls in UTF-8 (C2 80..C2 9F), bytes that are not
// part of valid UTF-8, and "<" itself. For plain-text output (the report,
// messages quoting a user's argument) that must not act on a terminal, break a
// line, or read two ways. `backslashToo`: "\" as well (5C), for a name within a
// DOS path, where it would read as a separator.
void AppendEscapedControls(std::string& out, std::string_view text, bool backslashToo = false);
// Fits text into exactly `cells` cells: shorter text is padded with blanks, longer
// text is cut and ends in a visible mark ("~"). Wide characters are never split.
std::string FitText(std::string_view utf8, int cells);
// FitText's cells after what `out` holds.
void AppendFitText(std::string& out, std::string_view utf8, int cells);
// Same, but keeps the end of the text (for paths): "~" then the last cells.
std::string FitTextTail(std::string_view utf8, int cells);
// FitTextTail reads no more than this many bytes at the end of the text: any
// end of a text at least this long fits as the whole text does.
constexpr size_t FitTextTailBytes(int cells) { return 4 * (static_cast<size_t>(cells) + 2) + 3; }

}  // namespace console

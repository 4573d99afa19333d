#pragma once
// The window kit: text-buffer windows with colour indices, stacked on the screen.
#include <cstdint>
#include <string>
#include <string_view>

namespace console {

// 0 on success; called once with keep (-1), mode 3, 10 windows, direct writes.
int WinUnitInit(int adapter, int videoMode, int maxWindows, int directVideo);
void WinSetColor(int index, uint8_t attr);
uint8_t WinColorAttr(int index);
// Handle of at least 1, or negative when no handle is left.
int WinCreate(int rows, int cols, int fillColor, int makeCurrent = 0);
void WinSetPosition(int handle, int row, int col);
// Gives a window a buffer of another size (the cells that both sizes have kept)
// and a viewport of the whole buffer.
void WinResize(int handle, int rows, int cols);
// Draws every shown window again, after the screen changed its size.
void WinRedrawScreen();
void WinSetViewport(int handle, int rows, int cols, int topRow, int leftCol);
void WinScrollTo(int handle, int topRow, int leftCol);
// Border characters are code page 437 codes: horizontal, vertical, top-left,
// top-right, bottom-right, bottom-left (further junction codes are ignored).
void WinSetBorder(int handle, int color, std::string_view cp437Chars);
// side 1 top, 2 bottom; position -3 centred or an offset; the text is held by
// reference and must outlive its use.
void WinSetTitle(int handle, int side, int position, int color, std::string_view text);
void WinShow(int handle, int visible, int makeCurrent = 0);
bool WinVisible(int handle);
// Texts are UTF-8 (see DecodeText); row -1 with column -1 is the write position.
void WinPutText(int handle, int row, int col, int color, std::string_view text);
void WinPrintf(int handle, int row, int col, int color, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// One cell; ch is a Unicode code point (use Cp437ToUnicode for graphic codes).
void WinPutCell(int handle, int row, int col, int color, char32_t ch);
void WinSetAttrRun(int handle, int row, int col, int color, std::string_view text);
void WinClear(int handle);
void WinScrollUp(int handle, int rows);
void WinScrollDown(int handle, int rows);
void CursorShow();
void CursorHide();
void WinRestoreScreen();

// A window's buffer cell (character and colour index).
struct WinCell {
  char32_t ch;
  int color;
};
WinCell WinGetCell(int handle, int row, int col);
// Drops every window and colour, as before WinUnitInit, and blanks the screen
// with the cursor at 0,0 in its start shape.
void WinUnitReset();

}  // namespace console

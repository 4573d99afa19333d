#pragma once
// The text console of the dialogs and the viewer: direct, positioned, coloured
// output into the screen cells. Positions count from 1, column first.
#include <cstdint>
#include <string_view>

namespace console {

void ConsoleSetAttr(uint8_t attr);
uint8_t ConsoleAttr();
void ConsoleGotoXY(int col, int row);
// Writes at the console cursor in the current attribute and advances it; text is
// UTF-8 (see DecodeText). Writing stops at the screen's right edge.
void ConsolePuts(std::string_view text);
void ConsolePutCell(int col, int row, char32_t ch, uint8_t attr);

}  // namespace console

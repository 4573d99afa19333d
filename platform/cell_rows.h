#pragma once
// The window kit's loops over a row of buffer cells, with SSE2 where the
// processor has it: a list line of a wide screen is a few hundred cells.
#include <cstddef>
#include <cstdint>

#include "platform/winkit.h"

namespace platform::kit {

// How many of the first `most` bytes are printable ASCII (0x20 to 0x7E).
size_t PlainPrefix(const char* text, size_t most);
// Whether one of the cells is the right half of a wide character (ch 0).
bool HoldsWideHalf(const WinCell* cells, size_t count);
// Stores one cell per byte, {byte, color}, for up to 64 bytes; bit i of the
// result is set where cell i held something else before.
uint64_t StorePlainCells(WinCell* cells, const char* bytes, size_t count, int color);
// The loops of any processor from now on (true), or the quickest it has.
void ChooseCellLoops(bool plain);

}  // namespace platform::kit

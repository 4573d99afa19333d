#pragma once
// The window kit's loops over a row of cells, with SSE2 or AVX2 where the
// processor has them: a list line of a wide screen is a few hundred cells.
#include <cstddef>
#include <cstdint>

#include "console/screen.h"
#include "console/winkit.h"

namespace console::kit {

// How many of the first `most` bytes are printable ASCII (0x20 to 0x7E).
size_t PlainPrefix(const char* text, size_t most);

// The row loops of one kind: the plain ones any processor runs, or the quickest
// this processor has. The window kit holds the set it writes with.
struct CellLoops {
  // Whether one of the cells is the right half of a wide character (ch 0).
  bool (*holdsWideHalf)(const WinCell* cells, size_t count);
  // Stores one cell per byte, {byte, color}, for up to 64 bytes; bit i of the
  // result is set where cell i held something else before.
  uint64_t (*storePlainCells)(WinCell* cells, const char* bytes, size_t count, int color);
  // Copies window cells onto screen cells, {ch, attrs[color]}, as WriteCell would
  // one by one, for as long as that needs no mending of wide characters: up to
  // the first cell that changes where it, the cell it becomes or the screen cell
  // after it is a right half (ch 0). Returns how many it copied; `changed` is
  // set when one of them differed. `endsRow`: no screen cell after the last one.
  size_t (*copyPlainCells)(Cell* to, const WinCell* from, size_t count, const uint8_t* attrs,
                           bool endsRow, bool& changed);
};

CellLoops PlainCellLoops();
CellLoops QuickestCellLoops();

}  // namespace console::kit

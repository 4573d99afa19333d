#pragma once
// Test hooks of the window kit: the quick ways of writing cells can be turned
// off, so that a test can hold them against the cell-by-cell ones.

namespace console {

// Every write takes the way of one cell at a time, into the buffer and onto
// the screen: no rows of plain text stored in blocks, no buffer rows copied
// to the screen in one pass.
void UseCellByCellWrites(bool cellByCell);
// The block stores use the loops of any processor, not those for AVX2.
void UsePlainCellLoops(bool plain);

}  // namespace console

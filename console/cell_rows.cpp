/*
 * Compares, fills and copies rows of cells, and finds where a text stops being printable ASCII.
 * The work on cells exists twice, as plain loops and as AVX2 loops that take four 8-byte cells at
 * a time, and a caller gets one whole set as function pointers. Each AVX2 loop hands its leftover
 * cells to its plain twin, so both sets give the same results. No state is kept between calls.
 */
#include "console/cell_rows.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ZUK_CELLS_AVX2 1
#endif

namespace console::kit {

namespace {

bool PlainByte(char c) { return c >= 0x20 && c <= 0x7E; }

// Character and colour as one number, so that a single comparison covers both.
uint64_t Bits(WinCell cell) { return std::bit_cast<uint64_t>(cell); }

bool HoldsWideHalfPlain(const WinCell* cells, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (cells[i].ch == 0) return true;
  return false;
}

uint64_t StorePlainCellsPlain(WinCell* cells, const char* bytes, size_t count, int color) {
  uint64_t changed = 0;
  for (size_t k = 0; k < count; ++k) {
    const WinCell cell{static_cast<char32_t>(static_cast<unsigned char>(bytes[k])), color};
    changed |= static_cast<uint64_t>(Bits(cells[k]) != Bits(cell)) << k;
    cells[k] = cell;
  }
  return changed;
}

// A result below count is the index of the cell that needs mending; that cell and those after it
// are left unwritten.
size_t CopyPlainCellsPlain(Cell* to, const WinCell* from, size_t count, const uint8_t* attrs,
                           bool endsRow, bool& changed) {
  size_t k = 0;
  for (; k < count; ++k) {
    const char32_t ch = from[k].ch;
    const uint8_t attr = attrs[from[k].color];
    Cell& old = to[k];
    // An equal cell is passed before the checks for halves, so an unchanged wide character does
    // not stop the copy.
    if (old.ch == ch && old.attr == attr) continue;
    // The last cell looks one past the range: with count 10, k = 9 reads to[10], which endsRow
    // forbids.
    const bool halfAfter = k + 1 < count ? to[k + 1].ch == 0 : !endsRow && to[count].ch == 0;
    if (ch == 0 || old.ch == 0 || halfAfter) break;
    old = {ch, attr};
    changed = true;
  }
  return k;
}

#if defined(__SSE2__)
__m128i Load(const void* at) { return _mm_loadu_si128(static_cast<const __m128i*>(at)); }
#endif

#if defined(ZUK_CELLS_AVX2)
// A cell is 8 bytes, its character first: four to a vector, each a 64-bit lane
// of byte | colour << 32.
__attribute__((target("avx2"))) bool HoldsWideHalfAvx2(const WinCell* cells, size_t count) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i found = zero;
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cells + i));
    // A colour of 0 matches here too, in the upper half of its lane, hence the mask below.
    found = _mm256_or_si256(found, _mm256_cmpeq_epi32(v, zero));
  }
  // Only the characters' lanes count: bytes 0-3 of each cell.
  if ((static_cast<unsigned>(_mm256_movemask_epi8(found)) & 0x0F0F0F0Fu) != 0) return true;
  return HoldsWideHalfPlain(cells + i, count - i);
}

__attribute__((target("avx2"))) uint64_t StorePlainCellsAvx2(WinCell* cells, const char* bytes,
                                                             size_t count, int color) {
  const __m256i colors = _mm256_set1_epi64x(
      static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(color)) << 32));
  uint64_t changed = 0;
  size_t k = 0;
  for (; k + 4 <= count; k += 4) {
    int32_t four;
    __builtin_memcpy(&four, bytes + k, sizeof four);
    const __m256i cell = _mm256_or_si256(_mm256_cvtepu8_epi64(_mm_cvtsi32_si128(four)), colors);
    auto* at = reinterpret_cast<__m256i*>(cells + k);
    const __m256i same = _mm256_cmpeq_epi64(_mm256_loadu_si256(at), cell);
    _mm256_storeu_si256(at, cell);
    const auto kept = static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(same)));
    // One bit per lane, set where the cell was the same. With k = 8 and kept = 1011 in binary, the
    // inverse is 0100 and bit 10 of the result is set.
    changed |= static_cast<uint64_t>(~kept & 0xFu) << k;
  }
  // The test also keeps the shift legal: after 64 cells k is 64, and shifting a 64-bit value that
  // far is undefined.
  if (k < count) changed |= StorePlainCellsPlain(cells + k, bytes + k, count - k, color) << k;
  return changed;
}
#endif

// Four screen cells at a time, each a 64-bit lane of character | attribute << 32
// (the padding after the attribute is not compared, and written as 0), while
// the four window cells have one colour.
__attribute__((target("avx2"))) size_t CopyPlainCellsAvx2(Cell* to, const WinCell* from,
                                                          size_t count, const uint8_t* attrs,
                                                          bool endsRow, bool& changed) {
  static_assert(sizeof(Cell) == 8 && sizeof(WinCell) == 8);
  const __m256i characters = _mm256_set1_epi64x(0xFFFFFFFF);
  const __m256i shown = _mm256_set1_epi64x(0xFFFFFFFFFF);  // the character and the attribute
  const __m256i zero = _mm256_setzero_si256();
  size_t k = 0;
  for (; k + 4 <= count; k += 4) {
    // Only the cell after the four is looked at here; halves among the four are caught below. Each
    // break leaves the decision to the plain loop, which goes cell by cell from k.
    if ((k + 4 < count || !endsRow) && to[k + 4].ch == 0) break;
    const __m256i cells = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + k));
    const int color = from[k].color;
    const __m256i colors = _mm256_set1_epi64x(
        static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(color)) << 32));
    const __m256i ch = _mm256_and_si256(cells, characters);
    // With the characters masked out, all four lanes must equal the first cell's colour, since one
    // attribute is looked up for all of them.
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi64(_mm256_andnot_si256(characters, cells), colors)) !=
        -1)
      break;
    auto* at = reinterpret_cast<__m256i*>(to + k);
    const __m256i old = _mm256_loadu_si256(at);
    const __m256i halves = _mm256_or_si256(
        _mm256_cmpeq_epi64(ch, zero), _mm256_cmpeq_epi64(_mm256_and_si256(old, characters), zero));
    if (_mm256_testz_si256(halves, halves) == 0) break;
    const __m256i fresh =
        _mm256_or_si256(ch, _mm256_set1_epi64x(static_cast<int64_t>(attrs[color]) << 32));
    // Equal cells are not stored, and `changed` keeps whatever value the caller passed in.
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi64(_mm256_and_si256(old, shown), fresh)) != -1) {
      _mm256_storeu_si256(at, fresh);
      changed = true;
    }
  }
  return k + CopyPlainCellsPlain(to + k, from + k, count - k, attrs, endsRow, changed);
}

}  // namespace

size_t PlainPrefix(const char* text, size_t most) {
  size_t n = 0;
#if defined(__SSE2__)
  // As signed bytes, printable ASCII is above 0x1F and below 0x7F.
  const __m128i below = _mm_set1_epi8(0x1F), above = _mm_set1_epi8(0x7F);
  for (; n + 16 <= most; n += 16) {
    const __m128i v = Load(text + n);
    const auto plain = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmplt_epi8(v, above))));
    // The lowest clear bit is the first byte that is not plain: a mask of 0xFFEF has four ones
    // below it, giving n + 4.
    if (plain != 0xFFFF) return n + static_cast<size_t>(std::countr_one(plain));
  }
#endif
  while (n < most && PlainByte(text[n])) ++n;
  return n;
}

CellLoops PlainCellLoops() {
  return {HoldsWideHalfPlain, StorePlainCellsPlain, CopyPlainCellsPlain};
}

CellLoops QuickestCellLoops() {
#if defined(ZUK_CELLS_AVX2)
  // Needed before the query below in case this runs during static initialisation, ahead of the
  // runtime's own set-up.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2"))
    return {HoldsWideHalfAvx2, StorePlainCellsAvx2, CopyPlainCellsAvx2};
#endif
  return PlainCellLoops();
}

}  // namespace console::kit

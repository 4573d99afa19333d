// End on a big file, the long way through text in one pass: wherever no chunk
// holds 1000 table entries, the chunk walk is known in advance (it moves by
// half chunks, one table entry for each line and for each 256-byte cut of a
// long one), so its chunk starts and line count are worked out from one read
// of each byte, a count of the breaks (LF, CR, CR LF) of every half chunk and
// the cuts reckoned from where lines start and end. The walk is taken for real
// again for the last chunks, and from a chunk on whose table fills.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ZUK_BULK_AVX2 1
#endif

#include "host/files.h"
#include "host/memory.h"
#include "viewer/bulk_skip_testing.h"
#include "viewer/pager.h"

namespace viewer {

namespace {

// A line (break included) of 256 bytes or fewer is never cut into pieces; a
// chunk with at most 999 entries never fills its table.
constexpr uint64_t kLongestLine = kLinePiece;
constexpr uint64_t kMostBreaks = kTableSize - 1;
// Reads of whole half chunks (of classic or large chunks), small enough that
// the bytes the kernel has just copied are still in the processor's cache when
// they are scanned.
constexpr size_t kBulkRead = 32 * size_t(kChunkStep);
static_assert(kBulkRead >= 2 * size_t(kChunkStep) * kLargeChunkFactor);
// The longest stretch the quick check takes at once (its byte counters).
constexpr size_t kQuickStretch = kChunkStep;
constexpr size_t kLookAhead = 64;

// Bits of the LF and CR bytes among 64.
struct Marks {
  uint64_t lf = 0, cr = 0;
};

inline __attribute__((always_inline)) Marks MarksOf(const uint8_t* bytes) {
  Marks m;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
    m.lf |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))) << (16 * i);
    m.cr |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)))) << (16 * i);
  }
#else
  for (int i = 0; i < 64; ++i) {
    m.lf |= uint64_t(bytes[i] == '\n') << i;
    m.cr |= uint64_t(bytes[i] == '\r') << i;
  }
#endif
  return m;
}

// The common case over whole groups at once: a stretch of [position,
// position + size) counted without a branch per group. Adds its entries and
// moves `last` (the last byte of the last break before it) only when the whole
// stretch passes its check; a stretch that does not is taken again group by
// group.
struct Run {
  uint64_t last = 0, breaks = 0, longs = 0;
};

// Cuts of the line from `start` whose break is at `end`, when the break is 256
// bytes or more after the start: one at every multiple of 256 after the start,
// up to the break (where the piece left is empty).
inline uint64_t CutsOfLine(uint64_t start, uint64_t end) {
  return end - start >= uint64_t(kLinePiece) ? (end >> 8) - (start >> 8) : 0;
}
static_assert(kLinePiece == 256);

// One group's entries, from the bits of its breaks (the LFs and the lone CRs):
// the breaks and, when the first ends a long line, that line's cuts (the others
// are less than 64 bytes after the one before). With a CR before an LF the
// break is the CR: `longs` notes the long lines so that a stretch with such
// pairs can be left to the group-by-group scan, which looks.
// Without a branch: in text of every kind whether a group holds a break, or
// ends a long line, is not to be foreseen.
inline __attribute__((always_inline)) void StepGroup(Run& r, uint64_t lf, uint64_t position) {
  const uint64_t any = 0 - uint64_t(lf != 0);  // all ones when the group holds a break
  const uint64_t start = r.last + 1, end = position + uint64_t(std::countr_zero(lf));
  const uint64_t isLong = 0 - uint64_t(end - start >= uint64_t(kLinePiece));
  const uint64_t cuts = ((end >> 8) - (start >> 8)) & isLong & any;
  r.breaks += cuts + uint64_t(std::popcount(lf));
  r.longs |= cuts;
  const uint64_t last = position + uint64_t(63 - std::countl_zero(lf));
  r.last ^= (r.last ^ last) & any;
}

using Stretch = bool (*)(const uint8_t*, size_t, uint64_t, uint64_t&, uint64_t&);

#if defined(ZUK_BULK_AVX2)
// Every CR in the stretch is followed by an LF (the byte after the stretch
// included): then the LF ends the line and the CR goes with it, so the breaks
// are the LFs, which the quick check counts. A lone CR ends a line of its own:
// the exact check counts those.
__attribute__((target("avx2"))) bool CrsPairedAvx2(const uint8_t* bytes, size_t size) {
  const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r');
  __m256i lone = _mm256_setzero_si256();
  for (size_t g = 0; g < size; g += 32) {
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + g));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + g + 1));
    lone = _mm256_or_si256(
        lone, _mm256_andnot_si256(_mm256_cmpeq_epi8(next, lf), _mm256_cmpeq_epi8(here, cr)));
  }
  return _mm256_testz_si256(lone, lone) != 0;
}
#endif

#if defined(ZUK_BULK_AVX2)
// The breaks of 32 bytes: the LFs and the lone CRs; the CRs of pairs noted.
__attribute__((target("avx2"), always_inline)) inline uint32_t BreaksOf32(const uint8_t* q,
                                                                          __m256i& pairs) {
  const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r');
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
  const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 1));
  const __m256i crs = _mm256_cmpeq_epi8(v, cr), lfNext = _mm256_cmpeq_epi8(next, lf);
  pairs = _mm256_or_si256(pairs, _mm256_and_si256(crs, lfNext));
  return uint32_t(_mm256_movemask_epi8(
      _mm256_or_si256(_mm256_cmpeq_epi8(v, lf), _mm256_andnot_si256(lfNext, crs))));
}

__attribute__((target("avx2,popcnt,lzcnt,bmi,bmi2"))) bool ExactStretchAvx2(
    const uint8_t* bytes, size_t size, uint64_t position, uint64_t& last, uint64_t& breaks) {
  Run r;
  r.last = last;
  __m256i pairs = _mm256_setzero_si256();
  for (size_t g = 0; g < size; g += 64) {
    const uint64_t marks =
        uint64_t(BreaksOf32(bytes + g, pairs)) | uint64_t(BreaksOf32(bytes + g + 32, pairs)) << 32;
    StepGroup(r, marks, position + g);
  }
  if (!_mm256_testz_si256(pairs, pairs) && r.longs != 0) return false;
  last = r.last;
  breaks += r.breaks;
  return true;
}

// Quicker still where no 128 bytes go without a break, as in most text: then
// no line inside the stretch is longer than 255 bytes, and only its first and
// last break need their place. Breaks are counted in byte counters (at most
// 2 a block in each, 96 over the longest stretch), no bit masks built. A stretch
// with a longer gap is left to the exact check.
__attribute__((target("avx2,popcnt,lzcnt,bmi"))) bool QuickStretchAvx2(
    const uint8_t* bytes, size_t size, uint64_t position, uint64_t& last, uint64_t& breaks) {
  if (size > kQuickStretch) return false;  // the counters would overflow
  const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r');
  __m256i crs = _mm256_setzero_si256();
  __m256i counts1 = _mm256_setzero_si256(), counts2 = _mm256_setzero_si256();
  size_t g = 0;
  for (; g + 128 <= size; g += 128) {
    const auto* q = reinterpret_cast<const __m256i*>(bytes + g);
    const __m256i a = _mm256_loadu_si256(q), b = _mm256_loadu_si256(q + 1);
    const __m256i c = _mm256_loadu_si256(q + 2), d = _mm256_loadu_si256(q + 3);
    const __m256i la = _mm256_cmpeq_epi8(a, lf), lb = _mm256_cmpeq_epi8(b, lf);
    const __m256i lc = _mm256_cmpeq_epi8(c, lf), ld = _mm256_cmpeq_epi8(d, lf);
    counts1 = _mm256_sub_epi8(_mm256_sub_epi8(counts1, la), lb);
    counts2 = _mm256_sub_epi8(_mm256_sub_epi8(counts2, lc), ld);
    crs = _mm256_or_si256(
        crs, _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(a, cr), _mm256_cmpeq_epi8(b, cr)),
                             _mm256_or_si256(_mm256_cmpeq_epi8(c, cr), _mm256_cmpeq_epi8(d, cr))));
    const auto any = uint32_t(
        _mm256_movemask_epi8(_mm256_or_si256(_mm256_or_si256(la, lb), _mm256_or_si256(lc, ld))));
    if (any == 0) return false;  // at once: in binary data it comes soon
  }
  if (g < size) {  // a last group of 64 is a block of its own
    const auto* q = reinterpret_cast<const __m256i*>(bytes + g);
    const __m256i a = _mm256_loadu_si256(q), b = _mm256_loadu_si256(q + 1);
    const __m256i la = _mm256_cmpeq_epi8(a, lf), lb = _mm256_cmpeq_epi8(b, lf);
    counts1 = _mm256_sub_epi8(_mm256_sub_epi8(counts1, la), lb);
    crs = _mm256_or_si256(crs, _mm256_or_si256(_mm256_cmpeq_epi8(a, cr), _mm256_cmpeq_epi8(b, cr)));
    if (_mm256_movemask_epi8(_mm256_or_si256(la, lb)) == 0) return false;
  }
  if (!_mm256_testz_si256(crs, crs) && !CrsPairedAvx2(bytes, size)) return false;
  // Each block holds a break: the first is in the first 128 bytes, the last in
  // the last 128 (or the last 64, when that group is a block of its own).
  const uint64_t head = MarksOf(bytes).lf;
  const uint64_t first =
      position + (head != 0 ? uint64_t(std::countr_zero(head))
                            : 64 + uint64_t(std::countr_zero(MarksOf(bytes + 64).lf)));
  if (first - last > kLongestLine) return false;
  const uint64_t tail = MarksOf(bytes + size - 64).lf;
  last = tail != 0
             ? position + size - 1 - uint64_t(std::countl_zero(tail))
             : position + size - 65 - uint64_t(std::countl_zero(MarksOf(bytes + size - 128).lf));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i sums =
      _mm256_add_epi64(_mm256_sad_epu8(counts1, zero), _mm256_sad_epu8(counts2, zero));
  breaks += uint64_t(_mm256_extract_epi64(sums, 0)) + uint64_t(_mm256_extract_epi64(sums, 1)) +
            uint64_t(_mm256_extract_epi64(sums, 2)) + uint64_t(_mm256_extract_epi64(sums, 3));
  return true;
}
#endif

bool ExactStretchPlain(const uint8_t* bytes, size_t size, uint64_t position, uint64_t& last,
                       uint64_t& breaks) {
  Run r;
  r.last = last;
  uint64_t pairs = 0;
  for (size_t g = 0; g < size; g += 64) {
    const Marks m = MarksOf(bytes + g);
    const uint64_t lfNext = MarksOf(bytes + g + 1).lf;
    pairs |= m.cr & lfNext;
    StepGroup(r, m.lf | (m.cr & ~lfNext), position + g);
  }
  if (pairs != 0 && r.longs != 0) return false;
  last = r.last;
  breaks += r.breaks;
  return true;
}

// The checks of a stretch, quickest first (a check may be missing).
struct Checks {
  Stretch quick = nullptr;
  Stretch exact = ExactStretchPlain;
};

Checks ChooseChecks() {
#if defined(ZUK_BULK_AVX2)
  __builtin_cpu_init();
  // Every processor with AVX2 and BMI2 also has LZCNT (clang cannot ask for it).
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
      __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2"))
    return {QuickStretchAvx2, ExactStretchAvx2};
#endif
  return {};
}

bool StretchPasses(const Checks& checks, const uint8_t* bytes, size_t size, uint64_t position,
                   uint64_t& last, uint64_t& breaks) {
  return (checks.quick != nullptr && checks.quick(bytes, size, position, last, breaks)) ||
         checks.exact(bytes, size, position, last, breaks);
}

// The scan of [from, end) and what it finds: the furthest chunk the walk is
// foreseen to reach, `steps` half chunks after `base`, and the table entries
// from `from` to that chunk's start (the start included when it is a cut). The
// chunk must end before `good` (the start of the line open where the scan
// stopped), and it and the chunks before it must not fill their tables.
struct Scan {
  uint64_t chunkSize = kChunkSize, chunkStep = kChunkStep;  // the pager's
  uint64_t base = 0;
  uint64_t firstHalf = 0;  // the entries of half chunk 1, counted in the chunk at hand
  uint64_t good = 0;
  uint64_t steps = 0;
  uint64_t entriesBefore = 0;

  // Boundary k, at x = base + chunkStep * (k + 1): the LFs in [from, x) and
  // the cuts in (from, x), and whether x itself is a cut. The last few are kept:
  // the chunk `good` allows always ends near the boundary just passed.
  static constexpr uint64_t kKept = 8;
  std::array<uint64_t, kKept> entriesAt{};
  std::array<uint8_t, kKept> cutAt{};
  uint64_t boundaries = 0;
  uint64_t lastHalf = 0;
  bool filled = false;  // a chunk's table fills: the walk takes other steps from there

  // Adds the next boundary; false when the chunk ending there fills its table.
  bool Add(uint64_t entries, bool cut) {
    const uint64_t k = boundaries++;
    entriesAt[k % kKept] = entries;
    cutAt[k % kKept] = uint8_t(cut);
    if (k >= 1) {
      // Half chunk k ends here; with half chunk k - 1 it makes chunk k - 1.
      const uint64_t half = k == 1 ? firstHalf : entries - entriesAt[(k - 1) % kKept];
      filled = k >= 2 && lastHalf + half > kMostBreaks;
      lastHalf = half;
    }
    Settle();
    return !filled;
  }

  // The furthest chunk allowed so far: chunk j ends on boundary j + 1, which
  // must have been added, and before `good`; a chunk that fills its table
  // ends the way.
  void Settle() {
    if (boundaries < 3 || good < base + chunkSize) return;
    uint64_t j = std::min((good - base - chunkSize) / chunkStep, boundaries - 2);
    if (filled) j = std::min(j, boundaries - 3);
    if (j <= steps || boundaries - j > kKept) return;
    steps = j;
    entriesBefore = entriesAt[(j - 1) % kKept] + cutAt[(j - 1) % kKept];
  }
};

// Whether the half-chunk boundary at buffer[g] (file offset x) is a cut, for
// the line open there from `start`; false with `known` cleared when the bytes
// that tell are beyond those read.
bool CutAtBoundary(const uint8_t* buffer, size_t g, size_t read, uint8_t before, uint64_t start,
                   uint64_t x, bool& known) {
  // A line starts at x, or x holds the LF of a CR LF pair.
  if (before == '\n' || before == '\r') return false;
  if (x - start >= uint64_t(kLinePiece)) return true;
  // Long, hence cut at x, unless its break comes within 256 bytes of its start.
  const size_t span = size_t(start + kLinePiece - x);
  if (g + span > read) {
    known = false;
    return false;
  }
  const uint8_t* const q = buffer + g;
  return std::find_if(q, q + span, [](uint8_t b) { return b == '\n' || b == '\r'; }) == q + span;
}

// Built twice where the compiler can: with the processor's popcount
// instruction, chosen when it has one, and without.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("popcnt", "default")))
#endif
bool ScanText(const Checks& checks, host::File& file, uint64_t base, uint64_t from,
              uint64_t lineStart, uint64_t end, Scan& scan) {
  // Page-aligned: the kernel's copy into a buffer that is not 32-byte aligned
  // is several times slower on some processors.
  host::ReservedBlock memory;
  if (!memory.Grow(kBulkRead + kLookAhead)) return false;
  uint8_t* const buffer = memory.data();
  const uint64_t first = from & ~uint64_t(63);  // base is a multiple of 256
  // The LF before the line `from` is in (`from` is a cut when the line starts
  // before it), and the entries counted, less the cuts of that line up to
  // `from` (counted with all the others when the line ends).
  uint64_t last = lineStart - 1;
  uint64_t breaks = (lineStart >> 8) - (from >> 8);
  uint8_t previous = 0;  // the byte before the read
  scan.good = from;
  // Boundaries up to `from` are never a skip's target: held as 0.
  const uint64_t step = scan.chunkStep;
  uint64_t boundary = base + step;
  while (boundary < first) {
    scan.Add(0, false);
    boundary += step;
  }
  for (uint64_t at = first; at < end;) {
    // Reads end on half-chunk boundaries, so that no stretch crosses one.
    const uint64_t readEnd = base + (at + kBulkRead - base) / step * step;
    const size_t want = size_t(std::min<uint64_t>(readEnd - at, (end - at + 63) & ~uint64_t(63)));
    // The bytes after `want` are read again by the next read; they tell whether
    // a CR at the end is followed by an LF (the file goes on well after `end`).
    const long got = file.ReadAt(std::span<uint8_t>(buffer, want + kLookAhead), at);
    if (got < long(want + kLookAhead)) break;  // what was scanned still counts
    for (size_t g = 0; g < want; g += 64) {
      const uint64_t position = at + g;
      const uint8_t before = g > 0 ? buffer[g - 1] : previous;
      if (position == boundary) {
        uint64_t entries = 0;
        bool cut = false, known = true;
        if (position > from) {
          // The open line's cuts before the boundary are cuts already: a line
          // that reaches a multiple of 256 short of 256 bytes has none.
          const uint64_t start = last + 1;
          entries = breaks + (start < position ? ((position - 1) >> 8) - (start >> 8) : 0);
          cut = CutAtBoundary(buffer, g, want + kLookAhead, before, start, position, known);
        }
        if (!known || !scan.Add(entries, cut)) return true;
        boundary += step;
      }
      // Up to the next half-chunk boundary or the end of what was read, and no
      // longer than the quick check takes. A CR just before the stretch may be
      // the break of a long line whose LF opens it: the checks of whole
      // stretches do not look back, the scan below does.
      if (position >= from && before != '\r') {
        const size_t stretch =
            size_t(std::min<uint64_t>({boundary - position, want - g, kQuickStretch}));
        if (stretch > 64 && StretchPasses(checks, buffer + g, stretch, position, last, breaks)) {
          scan.good = last + 1;
          g += stretch - 64;
          continue;
        }
      }
      // The breaks: the LFs and the lone CRs (a CR before an LF goes with it).
      const Marks m = MarksOf(buffer + g);
      uint64_t marks = m.lf | (m.cr & ~MarksOf(buffer + g + 1).lf);
      if (position < from) marks &= ~((uint64_t(1) << (from - position)) - 1);
      if (marks != 0) {
        // Only the first break can end a long line: the others are less than
        // 64 bytes after the one before. The CR before an LF is its line's
        // break.
        const int t = std::countr_zero(marks);
        const bool afterCr =
            (m.lf >> t & 1) != 0 && (t > 0 ? (m.cr >> (t - 1) & 1) != 0 : before == '\r');
        breaks += CutsOfLine(last + 1, position + uint64_t(t) - uint64_t(afterCr));
        breaks += uint64_t(std::popcount(marks));
        last = position + uint64_t(63 - std::countl_zero(marks));
        scan.good = last + 1;
      }
    }
    previous = buffer[want - 1];
    at += want;
  }
  return true;
}

}  // namespace

void UsePlainStretchCheck(Pager& p, bool plain) { p.plainStretchCheck = plain; }

// Called by End with the view on the last full page of its chunk. Leaves the
// view where the chunk walk would have reached a later chunk, or unchanged.
void SkipAheadInBulk(Pager& p, const std::function<void()>& chunkStep) {
  const auto size = uint64_t(p.chunkSize), step = uint64_t(p.chunkStep);
  const int rows = p.textRows;
  // The scan foresees the walk in half-chunk steps: from the last full page
  // of a chunk the walk moves by half a chunk when the page's other rows and
  // the unfinished line after them (each entry at most 256 bytes and a CR LF,
  // the line less than 256) never reach back into the first half.
  if (uint64_t(rows - 1) * (kLinePiece + 2) + kLinePiece - 1 > step || 2 * step != size) return;
  if (p.lost || p.atEnd || p.tableFull || uint64_t(p.chunkBytes) < size) return;
  if (p.topIndex < 1 || p.topIndex != p.lineCount - rows) return;
  const uint64_t base = p.chunkStart;
  const uint16_t topStart = p.lineTable[size_t(p.topIndex)].start;
  if (topStart == 0) return;
  // The line of the top entry starts after the last break before it (the
  // entry is a piece of that line when it starts later); that line must start
  // in this chunk, or the file.
  const uint8_t* bytes = p.chunkBuffer;
  int lf = topStart - 1;
  while (lf >= 0 && bytes[lf] != '\n' && bytes[lf] != '\r') --lf;
  if (lf < 0 && base != 0) return;
  const uint64_t from = base + topStart;
  // The last few chunks are always walked: the file's end is found by them.
  const uint64_t tail = 3 * size;
  if (p.fileLength < base + tail + 4 * step) return;
  const uint64_t end = p.fileLength - 2 * size;
  // The walk takes the steps foreseen only through chunks whose tables do not
  // fill: chunk j (at base + j half chunks) holds the entries counted in half
  // chunks j and j + 1 (a cut at its start among them, though not its entry)
  // and one more when a cut falls on its end, which leaves no byte over. Half
  // chunk 1 is counted in the chunk at hand, the later ones by the scan.
  Scan scan;
  scan.chunkSize = size;
  scan.chunkStep = step;
  scan.base = base;
  scan.firstHalf = uint64_t(std::count(bytes + step, bytes + size, '\n'));
  for (int i = 1; i < p.lineCount; ++i) {
    const LineEntry& e = p.lineTable[size_t(i)];
    const LineEntry& previous = p.lineTable[size_t(i - 1)];
    scan.firstHalf += e.start >= step && previous.start + previous.length == e.start;
  }
  const Checks checks = p.plainStretchCheck ? Checks{} : ChooseChecks();
  if (!ScanText(checks, p.file, base, from, base + uint64_t(lf) + 1, end, scan)) return;
  scan.Settle();
  const uint64_t steps = scan.steps;
  if (steps < 2) return;
  const uint64_t target = base + steps * step;
  const uint64_t loads = p.chunkLoads;
  LoadChunkAt(p, target);
  const int last = p.lineCount - rows;
  if (p.atEnd || p.tableFull || uint64_t(p.chunkBytes) < size || last < 1) {
    // Not the chunk the scan read (the file changed): back where End began.
    LoadChunkAt(p, base);
    p.topIndex = std::max(0, p.lineCount - rows);
    return;
  }
  // The entries from the old top line to the chunk's start, then those before
  // the new top line.
  p.topLineNumber += scan.entriesBefore + uint64_t(last);
  p.topIndex = last;
  p.chunkLoads = loads + 1;
  if (chunkStep) chunkStep();
}

}  // namespace viewer

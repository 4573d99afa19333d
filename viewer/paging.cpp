#include <algorithm>
#include <array>

#include "viewer/pager.h"

// Chunk starts stay multiples of 256, so an entry that starts after the chunk's
// first byte is always a true line of the file (the first entry may be the tail of
// a line that began earlier), and a line start at or after a chunk's first byte is
// always an entry start in that chunk. A step looks for the new top line itself in
// the new chunk: the half-chunk step is taken whenever that line lies in it with
// its whole page; when it does not (1000 very short lines cover less than half a
// chunk), a smaller step is taken, still by a multiple of 256.

namespace viewer {

namespace {

uint64_t Floor256(uint64_t v) { return v & ~uint64_t(kLinePiece - 1); }

uint64_t LineStart(const Pager& p, int index) {
  return p.chunkStart + p.lineTable[size_t(index)].start;
}

// Index of the entry starting exactly at the file offset, or -1.
int EntryStartingAt(const Pager& p, uint64_t fileOffset) {
  if (fileOffset < p.chunkStart || fileOffset - p.chunkStart >= uint64_t(p.chunkSize)) return -1;
  const auto offset = uint16_t(fileOffset - p.chunkStart);
  const int i = FindLine(p, offset);
  return i < p.lineCount && p.lineTable[size_t(i)].start == offset ? i : -1;
}

// The page's text rows from `top` are all in the table, or the file ends there.
bool PageComplete(const Pager& p, int top) { return p.atEnd || top + p.textRows - 1 < p.lineCount; }

// Puts the view on the entry starting at `topStart`. When the chunk does not
// hold it (a read failed, the file shrank) the view shows what was read and the
// line is looked for again by the next movement.
bool Settle(Pager& p, uint64_t topStart) {
  const int k = EntryStartingAt(p, topStart);
  p.lost = k < 0;
  p.lostTopStart = topStart;
  p.topIndex = k >= 0 ? k : std::clamp(p.topIndex, 0, p.lineCount - 1);
  return !p.lost;
}

// Reloads the chunk the view was in after a step failed.
bool Reload(Pager& p, uint64_t chunkStart, uint64_t topStart) {
  LoadChunkAt(p, chunkStart);
  return Settle(p, topStart);
}

// Chunk starts to try for a step, best first, each at most once.
struct Candidates {
  std::array<uint64_t, 3> starts{};
  int count = 0;
  void Add(uint64_t start) {
    for (int i = 0; i < count; ++i) {
      if (starts[size_t(i)] == start) return;
    }
    starts[size_t(count++)] = start;
  }
};

// Moves the chunk forward so that the line after the top line becomes the top.
bool StepForward(Pager& p) {
  if (p.topIndex + 1 >= p.lineCount) return false;
  const uint64_t old = p.chunkStart;
  const uint64_t topStart = LineStart(p, p.topIndex);
  const uint64_t target = LineStart(p, p.topIndex + 1);
  Candidates c;
  if (old + uint64_t(p.chunkStep) <= target) c.Add(old + uint64_t(p.chunkStep));
  // A smaller step when the half-chunk one would pass the new top line or leave
  // its page short; the line then starts within the chunk's first 256 bytes.
  c.Add(Floor256(target));
  for (int i = 0; i < c.count; ++i) {
    LoadChunkAt(p, c.starts[size_t(i)]);
    const int k = EntryStartingAt(p, target);
    if (k >= 0 && PageComplete(p, k)) {
      p.topIndex = k;
      ++p.topLineNumber;
      return true;
    }
  }
  // Unchanged when the old chunk could be read again; else what was read shows.
  return !Reload(p, old, topStart);
}

// Moves the chunk back so that the line before the top line becomes the top.
bool StepBack(Pager& p) {
  const uint64_t old = p.chunkStart;
  const uint64_t target = LineStart(p, p.topIndex);
  Candidates c;
  const auto step = uint64_t(p.chunkStep);
  c.Add(old - (old < 2 * step ? old : step));
  // Smaller steps for long lines (the page below must fit) and for very short
  // ones (the table must reach the target). The line before the target starts
  // at most 258 bytes before it, so a chunk starting 259 bytes or more before
  // the target holds that line as a true line, not as its first entry.
  c.Add(target >= step / 2 ? Floor256(target - step / 2) : 0);
  c.Add(target >= 259 ? Floor256(target - 259) : 0);
  for (int i = 0; i < c.count; ++i) {
    const uint64_t start = c.starts[size_t(i)];
    LoadChunkAt(p, start);
    const int k = EntryStartingAt(p, target);
    const int lowest = start == 0 ? 1 : 2;
    if (k >= lowest && PageComplete(p, k - 1)) {
      p.topIndex = k - 1;
      --p.topLineNumber;
      return true;
    }
  }
  return !Reload(p, old, target);
}

// After the file shrank, a line number counted by moving no longer tells where
// the view is: the count starts again from the top of the file as it is now.
bool Restarted(Pager& p) {
  if (!p.shrunk) return false;
  p.endMark = EndMark{};
  GoTop(p);
  p.shrunk = false;
  return true;
}

bool LineDownStep(Pager& p) {
  if (p.lost) return Reload(p, p.chunkStart, p.lostTopStart);
  if (p.atEnd) {
    if (p.topIndex >= p.lineCount - 1) return false;
    ++p.topIndex;
    ++p.topLineNumber;
    return true;
  }
  if (p.topIndex + p.textRows < p.lineCount) {
    ++p.topIndex;
    ++p.topLineNumber;
    return true;
  }
  return StepForward(p);
}

bool LineUpStep(Pager& p) {
  if (p.lost) return Reload(p, p.chunkStart, p.lostTopStart);
  if (p.chunkStart == 0) {
    if (p.topIndex <= 0) return false;
    --p.topIndex;
    --p.topLineNumber;
    return true;
  }
  if (p.topIndex > 1) {
    --p.topIndex;
    --p.topLineNumber;
    return true;
  }
  return StepBack(p);
}

}  // namespace

bool LineDown(Pager& p) {
  const bool moved = LineDownStep(p);
  return Restarted(p) || moved;
}

bool LineUp(Pager& p) {
  const bool moved = LineUpStep(p);
  return Restarted(p) || moved;
}

void SetPageRows(Pager& p, int rows) {
  rows = std::clamp(rows, 1, p.chunkSize == kChunkSize ? kTextRows : kMostTextRows);
  if (rows == p.textRows) return;
  p.textRows = rows;
  // The last page of another height begins at another line.
  p.endMark = EndMark{};
  if (p.lost || p.lineCount == 0 || PageComplete(p, p.topIndex)) return;
  const uint64_t topStart = LineStart(p, p.topIndex);
  LoadChunkAt(p, Floor256(topStart));
  Settle(p, topStart);
}

void GoTop(Pager& p) {
  LoadChunkAt(p, 0);
  p.topLineNumber = 1;
  p.topIndex = 0;
  p.lost = false;
}

void GoBottom(Pager& p, const BottomProgress& progress) {
  EndMark& mark = p.endMark;
  if (mark.filled && mark.chunkStart != p.chunkStart) {
    LoadChunkAt(p, mark.chunkStart);
    if (!Restarted(p)) {
      p.topLineNumber = mark.topLineNumber;
      p.topIndex = mark.topIndex;
      Settle(p, mark.topStart);
      return;
    }
  }
  if (!mark.filled && progress.showBox) progress.showBox();
  if (!p.lost && !p.atEnd && p.topIndex < p.lineCount - p.textRows) {
    p.topLineNumber += uint64_t(p.lineCount - p.textRows - p.topIndex);
    p.topIndex = p.lineCount - p.textRows;
  }
  SkipAheadInBulk(p, progress.chunkStep);
  // A step that cannot move (only after a read error) ends the walk.
  while (!(p.atEnd && p.topIndex == p.lineCount - 1)) {
    // The steps inside the table only count lines: take them at once.
    const int last = p.atEnd ? p.lineCount - 1 : p.lineCount - p.textRows;
    if (!p.lost && p.topIndex < last) {
      p.topLineNumber += uint64_t(last - p.topIndex);
      p.topIndex = last;
      continue;
    }
    const uint64_t loads = p.chunkLoads;
    if (!LineDown(p)) break;
    if (p.chunkLoads != loads && progress.chunkStep) progress.chunkStep();
  }
  // Back up to the last page; within the chunk these are the table steps, and a
  // last page that begins in an earlier chunk is reached all the same.
  for (int i = 0; i < p.textRows - 1; ++i) {
    if (!LineUp(p)) break;
  }
  if (!mark.filled && !p.lost) {
    mark = EndMark{true, p.chunkStart, p.topLineNumber, p.topIndex, LineStart(p, p.topIndex)};
  }
}

}  // namespace viewer

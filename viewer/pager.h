#pragma once
// The viewer's window onto a file: a 12288-byte chunk that moves through the file
// in half-chunk steps, and the table of displayed lines cut from it. Line numbers
// are counted by moving, never by reading the file from its start.
#include <array>
#include <cstdint>
#include <functional>

#include "host/files.h"
#include "host/memory.h"

namespace viewer {

constexpr int kChunkSize = 12288;
constexpr int kChunkStep = 6144;
constexpr int kTableSize = 1000;
constexpr int kLinePiece = 256;
constexpr int kTextRows = 23;

struct LineEntry {
  uint16_t start = 0;   // offset of the line's first byte in the chunk
  uint16_t length = 0;  // bytes of the line, break bytes not included
};

// The last page, remembered by the first End that reaches the end of the file.
struct EndMark {
  bool filled = false;
  uint64_t chunkStart = 0;
  uint64_t topLineNumber = 1;
  int topIndex = 0;
  uint64_t topStart = 0;  // file offset of that top line
};

struct Pager {
  // The page's rows and the chunk's geometry: 23 rows in 12288-byte chunks on
  // the classic screen; a taller page needs a chunk that holds two of it.
  int textRows = kTextRows;
  int chunkSize = kChunkSize;
  int chunkStep = kChunkStep;
  host::File file;
  uint64_t fileLength = 0;  // taken once at opening; serves End's progress bar
  host::ReservedBlock chunkMemory;
  uint8_t* chunkBuffer = nullptr;  // kChunkSize bytes inside chunkMemory
  uint64_t chunkStart = 0;         // always a multiple of 256
  int chunkBytes = 0;
  bool atEnd = false;
  // IndexLines stopped at kTableSize entries with bytes (or the last line) left.
  bool tableFull = false;
  std::array<LineEntry, kTableSize> lineTable{};
  int lineCount = 0;
  int topIndex = 0;
  uint64_t topLineNumber = 1;
  EndMark endMark;
  uint64_t chunkLoads = 0;  // counts reads, so End's progress bar can follow
  // A read failed while the view moved: the chunk holds what could be read, and
  // the top line (at lostTopStart) is found again by the next movement.
  bool lost = false;
  uint64_t lostTopStart = 0;
  // A read found the file's end before the length taken at opening: the file
  // shrank, and the lines before the view may be gone or others.
  bool shrunk = false;
  // End's short cut checks the text without AVX2 even where the processor has
  // it (UsePlainStretchCheck).
  bool plainStretchCheck = false;
};

// Resets the state, obtains the chunk buffer and opens the file: 0 ready, 1 no
// memory, 2 cannot be opened, 3 empty. Nothing is read yet.
int OpenPager(Pager& p, const host::HostPath& path);
void ClosePager(Pager& p);

// Chunks five times the classic size (still addressed by 16-bit offsets): pages
// of up to kMostTextRows rows, for a screen taller than 25 rows. Before opening.
constexpr int kLargeChunkFactor = 5;
constexpr int kMostTextRows = kTextRows * kLargeChunkFactor;
void UseLargeChunks(Pager& p);
// The page now has `rows` rows (at most what the chunk allows): the top line
// stays, and its page is read whole.
void SetPageRows(Pager& p, int rows);

// Builds the line table over the bytes read; returns the number of entries.
int IndexLines(Pager& p);
// Reads a chunk at the file's current position and indexes it; returns LineCount.
int LoadChunk(Pager& p);
// Loads the chunk at file offset `position` (a multiple of 256).
int LoadChunkAt(Pager& p, uint64_t position);
// Index of the table entry holding the chunk offset.
int FindLine(const Pager& p, uint16_t offset);

// The movements; they do not draw. LineDown and LineUp report whether the view
// changed: a move that is not possible changes nothing.
bool LineDown(Pager& p);
bool LineUp(Pager& p);
void GoTop(Pager& p);

// What End shows while it walks: the box before the first step, the bar after
// every forward chunk step.
struct BottomProgress {
  std::function<void()> showBox;
  std::function<void()> chunkStep;
};
void GoBottom(Pager& p, const BottomProgress& progress = {});
// Part of End: reading each byte once, moves the view straight to a chunk near
// the end, where the chunk walk would have arrived, with the same line number
// (up to the first chunk whose table fills); else leaves it unchanged.
void SkipAheadInBulk(Pager& p, const std::function<void()>& chunkStep);

}  // namespace viewer

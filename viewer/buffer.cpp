#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

#include "host/files.h"
#include "viewer/pager.h"

namespace viewer {

int OpenPager(Pager& p, const host::HostPath& path) {
  ClosePager(p);
  p.atEnd = false;
  p.tableFull = false;
  p.topIndex = 0;
  p.topLineNumber = 1;
  p.lineCount = 0;
  p.chunkBytes = 0;
  p.chunkStart = 0;
  p.chunkLoads = 0;
  p.endMark = EndMark{};
  p.lost = p.shrunk = false;
  if (!p.chunkMemory.Grow(size_t(p.chunkSize))) {
    p.chunkMemory.Release();
    return 1;
  }
  p.chunkBuffer = p.chunkMemory.data();
  if (!host::OpenForReading(path, p.file)) {
    ClosePager(p);
    return 2;
  }
  p.fileLength = p.file.Length();
  if (p.fileLength == 0) {
    ClosePager(p);
    return 3;
  }
  return 0;
}

void UseLargeChunks(Pager& p) {
  p.chunkSize = kChunkSize * kLargeChunkFactor;
  p.chunkStep = kChunkStep * kLargeChunkFactor;
}

void ClosePager(Pager& p) {
  p.file.Close();
  p.chunkMemory.Release();
  p.chunkBuffer = nullptr;
  p.endMark = EndMark{};
}

namespace {

// The break bytes a chunk holds, so that the scan can take the quickest way.
enum class Breaks { LfOnly, CrOnly, Both };

Breaks BreaksIn(const uint8_t* bytes, int count) {
  const bool cr = count > 0 && std::memchr(bytes, '\r', size_t(count)) != nullptr;
  if (!cr) return Breaks::LfOnly;
  const bool lf = std::memchr(bytes, '\n', size_t(count)) != nullptr;
  return lf ? Breaks::Both : Breaks::CrOnly;
}

// Position of the first CR or LF in [pos, limit), or limit. Moving through the
// file, every chunk is scanned: one break byte is found by the library's
// memchr, both by a scan of eight bytes at a time.
int FindBreak(const uint8_t* bytes, int pos, int limit, Breaks breaks) {
  if (breaks != Breaks::Both) {
    const void* hit =
        std::memchr(bytes + pos, breaks == Breaks::LfOnly ? '\n' : '\r', size_t(limit - pos));
    return hit != nullptr ? int(static_cast<const uint8_t*>(hit) - bytes) : limit;
  }
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
    while (pos + 8 <= limit) {
      uint64_t word;
      std::memcpy(&word, bytes + pos, sizeof word);
      const uint64_t lf = word ^ (kOnes * '\n'), cr = word ^ (kOnes * '\r');
      // The lowest marked byte is exactly the first zero byte of lf or cr.
      const uint64_t marks = (((lf - kOnes) & ~lf) | ((cr - kOnes) & ~cr)) & kHighs;
      if (marks != 0) return pos + std::countr_zero(marks) / 8;
      pos += 8;
    }
  }
  while (pos < limit && bytes[pos] != '\r' && bytes[pos] != '\n') ++pos;
  return pos;
}

}  // namespace

int IndexLines(Pager& p) {
  const uint8_t* bytes = p.chunkBuffer;
  const int count = p.chunkBytes;
  auto& table = p.lineTable;
  int n = 0;
  int start = 0;
  int pos = 0;
  const Breaks breaks = BreaksIn(bytes, count);
  while (pos < count && n < kTableSize) {
    // Scan to the next break, or to where the line reaches a full piece.
    const int limit = std::min(count, start + kLinePiece);
    pos = FindBreak(bytes, pos, limit, breaks);
    if (pos < limit) {
      const bool cr = bytes[pos] == '\r';
      table[n++] = {uint16_t(start), uint16_t(pos - start)};
      ++pos;
      if (cr && pos < count && bytes[pos] == '\n') ++pos;
      start = pos;
    } else if (pos - start >= kLinePiece) {
      // Cuts fall on chunk offsets that are multiples of 256, hence on the same
      // file offsets in every chunk that holds the line.
      const int cut = pos & ~(kLinePiece - 1);
      table[n++] = {uint16_t(start), uint16_t(cut - start)};
      start = cut;
    }
  }
  // A full chunk leaves its unfinished last line to the next chunk; the file's
  // end closes it, even when it is empty.
  const bool fullChunk = count >= p.chunkSize;
  if (n == kTableSize) {
    p.tableFull = pos < count || !fullChunk;
  } else {
    p.tableFull = false;
    if (!fullChunk) table[n++] = {uint16_t(start), uint16_t(pos - start)};
  }
  return n;
}

int LoadChunk(Pager& p) { return LoadChunkAt(p, p.file.Tell()); }

int LoadChunkAt(Pager& p, uint64_t position) {
  p.atEnd = false;
  p.chunkStart = position;
  // A failed read leaves only the bytes actually read to be shown.
  int got = 0;
  while (got < p.chunkSize) {
    const long r = p.file.ReadAt(std::span<uint8_t>(p.chunkBuffer + got, size_t(p.chunkSize - got)),
                                 position + uint64_t(got));
    if (r == 0 && position + uint64_t(got) < p.fileLength) {
      p.fileLength = position + uint64_t(got);
      p.shrunk = true;
    }
    if (r <= 0) break;
    got += int(r);
  }
  p.chunkBytes = got;
  p.lineCount = IndexLines(p);
  p.atEnd = got < p.chunkSize && !p.tableFull;
  ++p.chunkLoads;
  return p.lineCount;
}

int FindLine(const Pager& p, uint16_t offset) {
  const auto first = p.lineTable.begin();
  const auto last = first + p.lineCount;
  const auto it = std::lower_bound(first, last, offset,
                                   [](const LineEntry& e, uint16_t off) { return e.start < off; });
  int i = int(it - first);
  if (i == p.lineCount || p.lineTable[size_t(i)].start > offset) --i;
  return std::max(i, 0);
}

}  // namespace viewer

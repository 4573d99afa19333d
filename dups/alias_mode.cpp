#include "dups/alias_mode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>

#include "dups/content_pass.h"
#include "dups/sort_phase.h"
#include "host/files.h"
#include "scan/observer.h"
#include "scan/tables.h"

namespace dups {

namespace {

constexpr size_t kFirstRead = 512;
constexpr size_t kBlockBytes = 16000;

// The rank vector first holds each file's size in 32 bits (wider sizes all read
// as the top value and are told apart by their own sizes), and the borrowed
// block the positions in size order: a word each beside the index, where a
// copy of the sizes would take two.
Ranking RankBySize(const std::vector<scan::Offset>& index, std::vector<uint32_t>& scratch) {
  constexpr uint32_t kWide = UINT32_MAX;
  const size_t n = index.size();
  Ranking ranking;
  std::vector<uint32_t>& key = ranking.rank;
  key.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const uint64_t size = scan::FileSize(index[k]);
    key[k] = size < kWide ? static_cast<uint32_t>(size) : kWide;
  }
  scratch.resize(std::max(scratch.size(), n));
  const auto ids = scratch.begin(), end = scratch.begin() + static_cast<std::ptrdiff_t>(n);
  std::iota(ids, end, 0u);
  std::sort(ids, end, [&](uint32_t a, uint32_t b) { return key[a] < key[b]; });
  const auto wide = std::partition_point(ids, end, [&](uint32_t id) { return key[id] < kWide; });
  std::sort(wide, end, [&](uint32_t a, uint32_t b) {
    return scan::FileSize(index[a]) < scan::FileSize(index[b]);
  });
  // Each position's key is read before its rank is written over it.
  uint64_t previous = 0;
  for (size_t k = 0; k < n; ++k) {
    const uint32_t id = scratch[k];
    const uint64_t size = key[id] < kWide ? key[id] : scan::FileSize(index[id]);
    if (k == 0 || size != previous) ++ranking.count;
    previous = size;
    key[id] = ranking.count - 1;
  }
  return ranking;
}

bool SameBlock(host::File& first, host::File& second, uint8_t* a, uint8_t* b, size_t bytes,
               long& count) {
  const long countA = first.Read({a, bytes});
  const long countB = second.Read({b, bytes});
  count = countA;
  if (countA < 0 || countB < 0 || countA != countB) return false;
  return std::memcmp(a, b, static_cast<size_t>(countA)) == 0;
}

}  // namespace

void SortBySize() { SortFileIndex("Sorting by file size", RankBySize); }

Comparison CompareContents(host::File& first, host::File& second) {
  if (!first.IsOpen() || !second.IsOpen()) return Comparison::NotOpen;
  std::unique_ptr<uint8_t[]> a(new (std::nothrow) uint8_t[kBlockBytes]);
  std::unique_ptr<uint8_t[]> b(new (std::nothrow) uint8_t[kBlockBytes]);
  if (!a || !b) return Comparison::NoMemory;
  long count = 0;
  if (!SameBlock(first, second, a.get(), b.get(), kFirstRead, count)) return Comparison::Different;
  if (count < static_cast<long>(kFirstRead)) return Comparison::Same;
  do {
    if (!SameBlock(first, second, a.get(), b.get(), kBlockBytes, count))
      return Comparison::Different;
  } while (count > 0);
  return Comparison::Same;
}

bool FilesIdentical(host::File& first, host::File& second) {
  return CompareContents(first, second) == Comparison::Same;
}

namespace {

void IdentifyWith(HashCacheSource* caches) {
  scan::Tables.DuplicateCount = 0;
  scan::Tables.ListedByContents = true;
  if (!scan::Tables.FileIndexExists) return;
  scan::Observe().StageStarted("Identifying duplicates by file contents");
  RunContentPass(caches);
  scan::Observe().StageEnded();
}

}  // namespace

void IdentifyByContents() { IdentifyWith(nullptr); }
void IdentifyByContents(HashCacheSource& caches) { IdentifyWith(&caches); }

}  // namespace dups

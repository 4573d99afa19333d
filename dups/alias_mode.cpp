#include "dups/alias_mode.h"

#include <cstring>
#include <memory>
#include <new>

#include "dups/content_pass.h"
#include "dups/sort_phase.h"
#include "platform/host_files.h"
#include "platform/winkit.h"
#include "scan/observer.h"
#include "scan/tables.h"

namespace dups {

CompareState Compare;

namespace {

constexpr size_t kFirstRead = 512;
constexpr size_t kBlockBytes = 16000;

Ranking RankBySize(const std::vector<scan::Offset>& index) {
  std::vector<uint64_t> sizes(index.size());
  for (size_t k = 0; k < index.size(); ++k) sizes[k] = scan::FileSize(index[k]);
  return RankSizes(sizes);
}

bool SameBlock(platform::File& first, platform::File& second, uint8_t* a, uint8_t* b, size_t bytes,
               long& count) {
  const long countA = first.Read({a, bytes});
  const long countB = second.Read({b, bytes});
  count = countA;
  if (countA < 0 || countB < 0 || countA != countB) return false;
  return std::memcmp(a, b, static_cast<size_t>(countA)) == 0;
}

}  // namespace

void SortBySize() { SortFileIndex("Sorting by file size", RankBySize); }

bool FilesIdentical(platform::File& first, platform::File& second) {
  Compare.CompareStatus = 0;
  if (!first.IsOpen() || !second.IsOpen()) {
    Compare.CompareStatus = 1;
    return false;
  }
  std::unique_ptr<uint8_t[]> a(new (std::nothrow) uint8_t[kBlockBytes]);
  std::unique_ptr<uint8_t[]> b(new (std::nothrow) uint8_t[kBlockBytes]);
  if (!a || !b) {
    Compare.CompareStatus = 2;
    return false;
  }
  long count = 0;
  if (!SameBlock(first, second, a.get(), b.get(), kFirstRead, count)) return false;
  if (count < static_cast<long>(kFirstRead)) return true;
  do {
    if (!SameBlock(first, second, a.get(), b.get(), kBlockBytes, count)) return false;
  } while (count > 0);
  return true;
}

void IdentifyByContents() {
  scan::Tables.DuplicateCount = 0;
  scan::Tables.ListedByContents = true;
  if (!scan::Tables.FileIndexExists) return;
  scan::Observe().StageStarted("Identifying duplicates by file contents");
  RunContentPass();
  scan::Observe().StageEnded();
}

}  // namespace dups

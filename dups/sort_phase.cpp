#include "dups/sort_phase.h"

#include <algorithm>
#include <functional>
#include <new>

#include "host/memory.h"
#include "scan/catalog.h"

namespace dups {

namespace {

using Ranker = std::function<Ranking(const std::vector<scan::Offset>&, std::vector<uint32_t>&)>;

// The passes run on the index itself, the rank of each entry beside it. All
// their scratch is taken before the first pass, so memory refused on the way
// leaves the index as it was. The duplicate list, not yet filled when the sort
// runs, lends its block to the ranking and then to the passes as their second
// buffer; it is handed back cleared.
void SortRanked(scan::Catalog& catalog, std::vector<scan::Offset>& index, uint32_t n,
                const SortWork& work, const Ranker& ranker,
                std::vector<uint32_t>* sortedRanks) try {
  std::vector<uint32_t> spare;
  std::vector<uint32_t>& list = catalog.Tables.DuplicateList;
  const bool borrowList = catalog.Tables.DuplicateCount == 0 && list.size() == n;
  if (borrowList) spare.swap(list);
  struct GiveBack {
    std::vector<uint32_t>& spare;
    std::vector<uint32_t>& list;
    bool borrowed;
    uint32_t entries;
    ~GiveBack() {
      if (!borrowed) return;
      spare.assign(entries, 0);
      list.swap(spare);
      // Only the lines listed later are written: the rest needs no pages.
      host::ReleaseZeroPages(list.data(), list.size() * sizeof(uint32_t));
    }
  } giveBack{spare, list, borrowList, n};
  Ranking ranking = ranker(index, spare);
  GapSortBeside(index, ranking.rank, ranking.count, spare, [&](uint32_t gap) {
    catalog.Observe().WorkDone(static_cast<int32_t>(FinishedGapsWork(n, gap) / work.scale));
    return !catalog.Observe().ShouldStop();
  });
  if (sortedRanks != nullptr) sortedRanks->swap(ranking.rank);
} catch (const std::bad_alloc&) {
}

void SortWith(scan::Catalog& catalog, std::string_view message, const Ranker& ranker,
              std::vector<uint32_t>* sortedRanks = nullptr) {
  if (sortedRanks != nullptr) std::vector<uint32_t>().swap(*sortedRanks);
  if (!catalog.Tables.FileIndexExists) return;
  scan::Observer& observer = catalog.Observe();
  observer.StageStarted(message);
  std::vector<scan::Offset>& index = catalog.Tables.FileIndex;
  const auto n = static_cast<uint32_t>(index.size());
  const SortWork work = EstimateSortWork(n);
  observer.WorkTotal(static_cast<int32_t>(work.estimate / work.scale));
  observer.StillWorking();
  if (!observer.ShouldStop() && n > 1) SortRanked(catalog, index, n, work, ranker, sortedRanks);
  observer.StageEnded();
}

}  // namespace

void SortFileIndex(scan::Catalog& catalog, std::string_view message, IndexRanker ranker) {
  SortWith(catalog, message,
           [ranker](const std::vector<scan::Offset>& index, std::vector<uint32_t>&) {
             return ranker(index);
           });
}

void SortFileIndex(scan::Catalog& catalog, std::string_view message, IndexRankerInBlock ranker,
                   std::vector<uint32_t>* sortedRanks) {
  SortWith(catalog, message, ranker, sortedRanks);
}

}  // namespace dups

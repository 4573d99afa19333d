#include "dups/sort_phase.h"

#include <new>

#include "scan/observer.h"

namespace dups {

namespace {

// The index is rewritten only once the new order is complete, so memory refused
// on the way leaves it as it was.
void SortRanked(std::vector<scan::Offset>& index, uint32_t n, const SortWork& work,
                IndexRanker ranker) try {
  const Ranking ranking = ranker(index);
  std::vector<uint32_t> order(n);
  for (uint32_t k = 0; k < n; ++k) order[k] = k;
  GapSortByRank(order, ranking, [&](uint32_t gap) {
    scan::Observe().WorkDone(static_cast<int32_t>(FinishedGapsWork(n, gap) / work.scale));
    return !scan::Observe().ShouldStop();
  });
  std::vector<scan::Offset> sorted(n);
  for (uint32_t k = 0; k < n; ++k) sorted[k] = index[order[k]];
  index.swap(sorted);
} catch (const std::bad_alloc&) {
}

}  // namespace

void SortFileIndex(std::string_view message, IndexRanker ranker) {
  if (!scan::Tables.FileIndexExists) return;
  scan::Observer& observer = scan::Observe();
  observer.StageStarted(message);
  std::vector<scan::Offset>& index = scan::Tables.FileIndex;
  const auto n = static_cast<uint32_t>(index.size());
  const SortWork work = EstimateSortWork(n);
  observer.WorkTotal(static_cast<int32_t>(work.estimate / work.scale));
  observer.StillWorking();
  if (!observer.ShouldStop() && n > 1) SortRanked(index, n, work, ranker);
  observer.StageEnded();
}

}  // namespace dups

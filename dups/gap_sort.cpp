#include "dups/gap_sort.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace dups {

Ranking RankSorted(const std::vector<uint32_t>& sortedIds,
                   const std::function<bool(uint32_t, uint32_t)>& equal) {
  Ranking ranking;
  ranking.rank.assign(sortedIds.size(), 0);
  for (size_t k = 0; k < sortedIds.size(); ++k) {
    if (k == 0 || !equal(sortedIds[k - 1], sortedIds[k])) ++ranking.count;
    ranking.rank[sortedIds[k]] = ranking.count - 1;
  }
  return ranking;
}

Ranking RankSizes(const std::vector<uint64_t>& sizes) {
  std::vector<uint32_t> ids(sizes.size());
  for (uint32_t id = 0; id < ids.size(); ++id) ids[id] = id;
  std::sort(ids.begin(), ids.end(), [&](uint32_t a, uint32_t b) { return sizes[a] < sizes[b]; });
  return RankSorted(ids, [&](uint32_t a, uint32_t b) { return sizes[a] == sizes[b]; });
}

std::vector<uint32_t> SortGaps(uint32_t n) {
  std::vector<uint32_t> gaps;
  for (uint32_t gap = n / 2; gap >= 1; gap /= 2) gaps.push_back(gap);
  return gaps;
}

namespace {

// One finished gap: positions ordered by rank (a counting sort keeps equal ranks
// in position order), then each chain refilled in that order.
void StableSortChains(std::vector<uint32_t>& order, std::vector<uint32_t>& scratch,
                      std::vector<uint32_t>& byRank, std::vector<uint32_t>& counts,
                      std::vector<uint32_t>& slots, const Ranking& ranking, uint32_t gap) {
  const size_t n = order.size();
  counts.assign(static_cast<size_t>(ranking.count) + 1, 0);
  for (size_t k = 0; k < n; ++k) ++counts[ranking.rank[order[k]] + 1];
  std::partial_sum(counts.begin(), counts.end(), counts.begin());
  for (size_t k = 0; k < n; ++k)
    byRank[counts[ranking.rank[order[k]]]++] = static_cast<uint32_t>(k);
  slots.assign(gap, 0);
  for (size_t r = 0; r < n; ++r) {
    const uint32_t position = byRank[r];
    const uint32_t chain = position % gap;
    scratch[chain + static_cast<size_t>(gap) * slots[chain]++] = order[position];
  }
  order.swap(scratch);
}

}  // namespace

bool GapSortByRank(std::vector<uint32_t>& order, const Ranking& ranking,
                   const std::function<bool(uint32_t gap)>& gapDone) {
  std::vector<uint32_t> scratch(order.size()), byRank(order.size()), counts, slots;
  for (uint32_t gap : SortGaps(static_cast<uint32_t>(order.size()))) {
    StableSortChains(order, scratch, byRank, counts, slots, ranking, gap);
    if (!gapDone(gap)) return false;
  }
  return true;
}

SortWork EstimateSortWork(uint32_t n) {
  SortWork work;
  for (uint32_t gap : SortGaps(n)) work.estimate += (n - gap) * (n - gap);
  work.scale = work.estimate / 42949672u + 1;
  return work;
}

uint32_t FinishedGapsWork(uint32_t n, uint32_t gap) {
  uint32_t sum = 0;
  for (uint32_t h = n / 2; h >= gap && h >= 1; h /= 2) sum += (n - h) * (n - h);
  return sum;
}

}  // namespace dups

#include "dups/gap_sort.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>

namespace dups {

std::vector<uint32_t> SortGaps(uint32_t n) {
  std::vector<uint32_t> gaps;
  for (uint32_t gap = n / 2; gap >= 1; gap /= 2) gaps.push_back(gap);
  return gaps;
}

namespace {

// Chains this short are sorted where they lie, by insertion: the earlier gaps
// leave them nearly in order, so that costs less than a counting pass over the
// whole index, and at most about kShortChain moves an entry when it does not.
constexpr uint32_t kShortChain = 64;

bool ChainsAreShort(size_t n, uint32_t gap) { return (n + gap - 1) / gap <= kShortChain; }

// Stable insertion sort of every chain k, k+gap, ... (only strictly greater
// ranks move, as in the exchange passes).
void InsertionSortChains(std::vector<uint32_t>& items, std::vector<uint32_t>& ranks, uint32_t gap) {
  const size_t n = items.size();
  for (size_t j = gap; j < n; ++j) {
    const uint32_t rank = ranks[j], item = items[j];
    size_t i = j;
    while (i >= gap && ranks[i - gap] > rank) {
      ranks[i] = ranks[i - gap];
      items[i] = items[i - gap];
      i -= gap;
    }
    ranks[i] = rank;
    items[i] = item;
  }
}

// x % d without a division (d > 0, both 32-bit): the low bits of x / d in
// fixed point, scaled back by d.
class Modulo {
 public:
  explicit Modulo(uint32_t d) : d_(d), m_(UINT64_MAX / d + 1) {}
  uint32_t Of(uint32_t x) const {
    const uint64_t low = m_ * x;
    return static_cast<uint32_t>((static_cast<unsigned __int128>(low) * d_) >> 64);
  }

 private:
  uint64_t d_, m_;
};

// The scratch of the counting passes, taken once for the whole sort. The ranks
// only move, so the runs of equal ranks are counted once for every pass.
struct CountingScratch {
  std::vector<uint32_t> byRank;  // positions in (rank, position) order
  std::vector<uint32_t> bounds;  // where each rank's run in byRank begins
  std::vector<uint32_t> slots;   // entries placed so far in each chain
};

void CountRanks(const std::vector<uint32_t>& ranks, uint32_t rankCount, CountingScratch& scratch) {
  std::vector<uint32_t>& bounds = scratch.bounds;
  bounds.assign(rankCount, 0);
  for (uint32_t rank : ranks) ++bounds[rank];
  std::exclusive_scan(bounds.begin(), bounds.end(), bounds.begin(), 0u);
}

// Entries ahead whose items are fetched while the refill places this one.
constexpr size_t kFetchAhead = 16;

// One finished gap: positions ordered by rank (a counting sort keeps equal ranks
// in position order), then each chain refilled in that order. The ranks are all
// read before the refill, so the refill writes them back in place.
void CountingSortChains(std::vector<uint32_t>& items, std::vector<uint32_t>& ranks,
                        std::vector<uint32_t>& spare, CountingScratch& scratch, uint32_t gap) {
  const size_t n = items.size();
  // Each rank's place moves on as its run fills, so that the runs' bounds
  // become their ends, and after the refill their beginnings again.
  uint32_t* const bounds = scratch.bounds.data();
  const size_t rankCount = scratch.bounds.size();
  uint32_t* const byRank = scratch.byRank.data();
  for (size_t k = 0; k < n; ++k) byRank[bounds[ranks[k]]++] = static_cast<uint32_t>(k);
  scratch.slots.assign(gap, 0);
  uint32_t* const slots = scratch.slots.data();
  const Modulo chainOf(gap);
  const uint32_t* const from = items.data();
  uint32_t rank = 0;
  for (size_t r = 0; r < n; ++r) {
    while (r >= bounds[rank]) ++rank;
    if (r + kFetchAhead < n) __builtin_prefetch(from + byRank[r + kFetchAhead]);
    const uint32_t position = byRank[r];
    const uint32_t chain = chainOf.Of(position);
    const size_t to = chain + static_cast<size_t>(gap) * slots[chain]++;
    spare[to] = from[position];
    ranks[to] = rank;
  }
  std::memmove(bounds + 1, bounds, (rankCount - 1) * sizeof *bounds);
  bounds[0] = 0;
  items.swap(spare);
}

}  // namespace

bool GapSortBeside(std::vector<uint32_t>& items, std::vector<uint32_t>& ranks, uint32_t rankCount,
                   std::vector<uint32_t>& spare, const std::function<bool(uint32_t gap)>& gapDone) {
  const size_t n = items.size();
  const std::vector<uint32_t> gaps = SortGaps(static_cast<uint32_t>(n));
  CountingScratch scratch;
  uint32_t widestCounted = 0;
  for (uint32_t gap : gaps) {
    if (!ChainsAreShort(n, gap)) widestCounted = std::max(widestCounted, gap);
  }
  if (widestCounted > 0) {
    scratch.byRank.resize(n);
    scratch.slots.reserve(widestCounted);
    spare.resize(n);
    CountRanks(ranks, rankCount, scratch);
  }
  for (uint32_t gap : gaps) {
    if (ChainsAreShort(n, gap))
      InsertionSortChains(items, ranks, gap);
    else
      CountingSortChains(items, ranks, spare, scratch, gap);
    if (!gapDone(gap)) return false;
  }
  return true;
}

bool GapSortByRank(std::vector<uint32_t>& order, const Ranking& ranking,
                   const std::function<bool(uint32_t gap)>& gapDone) {
  std::vector<uint32_t> ranks(order.size()), spare;
  for (size_t k = 0; k < order.size(); ++k) ranks[k] = ranking.rank[order[k]];
  return GapSortBeside(order, ranks, ranking.count, spare, gapDone);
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

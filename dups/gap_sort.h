#pragma once
// The order that the diminishing-gap exchange sort leaves, worked out without its
// quadratic passes. At one gap the passes bubble-sort every chain k, k+g, k+2g,
// ... and exchange only strictly greater keys, so each finished gap is a stable
// sort of every chain; done that way, the permutation is exactly the same, equal
// keys included.
#include <cstdint>
#include <functional>
#include <vector>

namespace dups {

// Dense ranks of keys: equal keys share a rank, a greater key has a greater rank.
struct Ranking {
  std::vector<uint32_t> rank;  // by id
  uint32_t count = 0;          // distinct keys
};

// The gaps n/2, n/4, ... 1 of the sort.
std::vector<uint32_t> SortGaps(uint32_t n);

// Reorders `order` (ids by position) as the passes would. `gapDone` is called
// after every finished gap with that gap; when it returns false the sort stops
// there (the order is then the one after that gap). True when every gap ran.
bool GapSortByRank(std::vector<uint32_t>& order, const Ranking& ranking,
                   const std::function<bool(uint32_t gap)>& gapDone);

// The same sort with the rank kept beside each entry: `ranks[k]` is the rank of
// `items[k]` and moves with it, so every pass reads both in order instead of
// looking ranks up. Ranks are below `rankCount`. `spare` (any contents) is the
// buffer each pass writes into; it is swapped with `items`, and both keep
// items.size() entries. The scratch is taken before the first pass, so memory
// refused leaves `items` as it was.
bool GapSortBeside(std::vector<uint32_t>& items, std::vector<uint32_t>& ranks, uint32_t rankCount,
                   std::vector<uint32_t>& spare, const std::function<bool(uint32_t gap)>& gapDone);

// The progress figures of the sort: the work estimate and its scale, and the
// comparison count standing after each finished gap, all in wrapping 32-bit
// arithmetic.
struct SortWork {
  uint32_t estimate = 0;
  uint32_t scale = 1;
};
SortWork EstimateSortWork(uint32_t n);
// Sum of (n - h)^2 over the gaps from n/2 down to and including `gap`.
uint32_t FinishedGapsWork(uint32_t n, uint32_t gap);

}  // namespace dups

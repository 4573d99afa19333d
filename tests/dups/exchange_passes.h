#pragma once
// The reference for every sort of the grouping passes: the exchange passes as
// they are described, written out plainly. At each gap n/2, n/4 .. 1, passes over
// k = 0 .. n-gap-1 exchange the two items when the first is strictly greater,
// until a pass exchanges nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "dups/gap_sort.h"

namespace dupstest {

template <class T, class Greater>
void ExchangePasses(std::vector<T>& order, Greater greater) {
  const size_t n = order.size();
  for (size_t gap = n / 2; gap >= 1; gap /= 2) {
    for (bool exchanged = true; exchanged;) {
      exchanged = false;
      for (size_t k = 0; k + gap < n; ++k) {
        if (greater(order[k], order[k + gap])) {
          std::swap(order[k], order[k + gap]);
          exchanged = true;
        }
      }
    }
  }
}

// Ranks of ids already sorted by key; `equal` tells whether two neighbours'
// keys are equal.
template <class Equal>
dups::Ranking RankSorted(const std::vector<uint32_t>& sortedIds, Equal equal) {
  dups::Ranking ranking;
  ranking.rank.assign(sortedIds.size(), 0);
  for (size_t k = 0; k < sortedIds.size(); ++k) {
    if (k == 0 || !equal(sortedIds[k - 1], sortedIds[k])) ++ranking.count;
    ranking.rank[sortedIds[k]] = ranking.count - 1;
  }
  return ranking;
}

inline dups::Ranking RankSizes(const std::vector<uint64_t>& sizes) {
  std::vector<uint32_t> ids(sizes.size());
  for (uint32_t id = 0; id < ids.size(); ++id) ids[id] = id;
  std::sort(ids.begin(), ids.end(), [&](uint32_t a, uint32_t b) { return sizes[a] < sizes[b]; });
  return RankSorted(ids, [&](uint32_t a, uint32_t b) { return sizes[a] == sizes[b]; });
}

}  // namespace dupstest

#pragma once
// The reference for every sort of the grouping passes: the exchange passes as
// they are described, written out plainly. At each gap n/2, n/4 .. 1, passes over
// k = 0 .. n-gap-1 exchange the two items when the first is strictly greater,
// until a pass exchanges nothing.
#include <cstddef>
#include <utility>
#include <vector>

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

}  // namespace dupstest

/*
 * Checks the rank-based gap sort against the plain exchange passes. Both start from the identity
 * order over the same keys and must end in the same permutation, not merely in a sorted one. The
 * reference compares keys directly, while the sort under test sees only the ranks made from them.
 * Further tests cover the callback that can end the sort after a gap, and the work figures summed
 * over the gaps.
 */
#include "dups/gap_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "tests/dups/exchange_passes.h"
namespace {

// The items are ids that index key. Equal keys are not exchanged with each other, yet larger gaps
// can reorder them: keys {1, 1, 0, 2} end as ids 2, 1, 0, 3, where a stable sort gives 2, 0, 1, 3.
void LiteralPasses(std::vector<uint32_t>& order, const std::vector<uint32_t>& key) {
  dupstest::ExchangePasses(order, [&](uint32_t a, uint32_t b) { return key[a] > key[b]; });
}

// Equal keys share a rank, and ranks are dense from 0: keys {5, 9, 5} give ranks 0, 1, 0 and a
// count of 2.
dups::Ranking RankOf(const std::vector<uint32_t>& key) {
  std::vector<uint64_t> wide(key.begin(), key.end());
  return dupstest::RankSizes(wide);
}

std::vector<uint32_t> Identity(size_t n) {
  std::vector<uint32_t> order(n);
  for (size_t k = 0; k < n; ++k) order[k] = static_cast<uint32_t>(k);
  return order;
}

TEST(GapSort, SamePermutationAsTheExchangePasses) {
  std::mt19937 random(12345);
  for (int round = 0; round < 3000; ++round) {
    // Lengths 0 and 1 occur too; they have no gaps, so the order must come back untouched.
    const size_t n = random() % 70;
    // Few distinct keys, so that equal keys abound and their order is tested.
    const uint32_t distinct = 1 + random() % (round % 3 == 0 ? 3 : 12);
    std::vector<uint32_t> key(n);
    for (auto& k : key) k = random() % distinct;
    std::vector<uint32_t> expected = Identity(n);
    LiteralPasses(expected, key);
    std::vector<uint32_t> order = Identity(n);
    EXPECT_TRUE(dups::GapSortByRank(order, RankOf(key), [](uint32_t) { return true; }));
    ASSERT_EQ(order, expected) << "round " << round << " n " << n;
  }
}

TEST(GapSort, LargerInputsAndSortedOrReversedStarts) {
  std::mt19937 random(99);
  for (size_t n : {257u, 1000u, 1531u}) {
    for (int shape = 0; shape < 3; ++shape) {
      std::vector<uint32_t> key(n);
      for (size_t k = 0; k < n; ++k) {
        // Shape 1 ascends in runs of three equal keys, shape 2 descends in runs of about five.
        key[k] = shape == 0 ? random() % 40 : shape == 1 ? k / 3 : (n - k) / 5;
      }
      std::vector<uint32_t> expected = Identity(n);
      LiteralPasses(expected, key);
      std::vector<uint32_t> order = Identity(n);
      dups::GapSortByRank(order, RankOf(key), [](uint32_t) { return true; });
      ASSERT_EQ(order, expected) << "n " << n << " shape " << shape;
    }
  }
}

TEST(GapSort, StopsAfterTheGapThatAsksAndReportsEveryFinishedGap) {
  std::vector<uint32_t> key = {5, 4, 3, 2, 1, 0, 9, 8, 7, 6};
  std::vector<uint32_t> seen;
  std::vector<uint32_t> order = Identity(key.size());
  const bool finished = dups::GapSortByRank(order, RankOf(key), [&](uint32_t gap) {
    seen.push_back(gap);
    // Ten items have gaps 5, 2 and 1. Refusing at 2 means gap 1 is not run and the sort returns
    // false.
    return gap != 2;
  });
  EXPECT_FALSE(finished);
  EXPECT_EQ(seen, (std::vector<uint32_t>{5, 2}));
  std::vector<uint32_t> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, Identity(key.size()));  // still a permutation
}

TEST(GapSort, WorkFigures) {
  EXPECT_EQ(dups::SortGaps(1), std::vector<uint32_t>{});
  EXPECT_EQ(dups::SortGaps(9), (std::vector<uint32_t>{4, 2, 1}));
  const dups::SortWork four = dups::EstimateSortWork(4);  // gaps 2 and 1: 4 + 9
  EXPECT_EQ(four.estimate, 13u);
  EXPECT_EQ(four.scale, 1u);
  EXPECT_EQ(dups::FinishedGapsWork(4, 2), 4u);
  EXPECT_EQ(dups::FinishedGapsWork(4, 1), 13u);
  EXPECT_EQ(dups::EstimateSortWork(1).estimate, 0u);
  // Past 2^32 the sum wraps and the scale keeps the total at or under 42949672.
  for (uint32_t n : {50000u, 65535u, 300000u}) {
    const dups::SortWork work = dups::EstimateSortWork(n);
    uint32_t sum = 0;
    // Wraps in 32 bits on purpose, to match the estimate. For n = 50000 the first three gaps add
    // up to 3945312500, and the fourth carries the sum past 2^32.
    for (uint32_t g = n / 2; g >= 1; g /= 2) sum += (n - g) * (n - g);
    EXPECT_EQ(work.estimate, sum);
    EXPECT_LE(work.estimate / work.scale, 42949672u);
    EXPECT_EQ(dups::FinishedGapsWork(n, 1), work.estimate);
  }
}

}  // namespace

#include "dups/leader_replay.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kNone = dups::LeaderReplay::kNoClass;

struct Result {
  std::vector<uint32_t> at;      // file at each position
  std::vector<uint32_t> group;   // by position
  std::vector<uint32_t> listed;  // positions appended to the list
};

// The leader loop over one run of equal sizes, comparing every candidate with
// its leader: two files match when both opened and their classes agree.
Result LiteralLoop(const std::vector<uint32_t>& classes) {
  const uint32_t n = static_cast<uint32_t>(classes.size());
  Result r;
  std::vector<uint32_t> groupOf(n, 0);
  for (uint32_t k = 0; k < n; ++k) r.at.push_back(k);
  uint32_t groups = 0, i = 0, j = 1;
  while (j < n) {
    if (classes[r.at[i]] == kNone) {
      ++i;
      ++j;
      continue;
    }
    uint32_t p = i + 1;
    for (; j < n; ++j) {
      if (classes[r.at[j]] == kNone || classes[r.at[j]] != classes[r.at[i]]) continue;
      if (groupOf[r.at[i]] == 0) {
        r.listed.push_back(i);
        groupOf[r.at[i]] = ++groups;
      }
      groupOf[r.at[j]] = groups;
      if (j > p) std::swap(r.at[p], r.at[j]);
      r.listed.push_back(p++);
    }
    ++i;
    while (i < n && groupOf[r.at[i]] != 0) ++i;
    j = i + 1;
  }
  for (uint32_t k = 0; k < n; ++k) r.group.push_back(groupOf[r.at[k]]);
  return r;
}

Result Replayed(const std::vector<uint32_t>& classes) {
  const uint32_t n = static_cast<uint32_t>(classes.size());
  Result r;
  r.group.assign(n, 0);
  for (uint32_t k = 0; k < n; ++k) r.at.push_back(k);
  dups::LeaderReplay replay(classes);
  uint32_t groups = 0;
  for (uint32_t i = 0; i + 1 < n;) {
    const dups::LeaderReplay::Outcome step = replay.Lead(i);
    for (auto [p, j] : step.exchanges) std::swap(r.at[p], r.at[j]);
    if (!step.gathered.empty()) {
      r.group[i] = ++groups;
      r.listed.push_back(i);
      for (uint32_t q : step.gathered) {
        r.group[q] = groups;
        r.listed.push_back(q);
      }
    }
    i = step.next;
  }
  return r;
}

// Dense class numbers in order of first appearance, as the grouping gives them.
std::vector<uint32_t> RandomClasses(std::mt19937& random, uint32_t n) {
  const uint32_t distinct = 1 + random() % (n / 2 + 1);
  std::vector<uint32_t> raw(n), dense(n);
  for (auto& c : raw) c = random() % 5 == 0 ? kNone : random() % distinct;
  std::vector<uint32_t> renumber(distinct, kNone);
  uint32_t next = 0;
  for (uint32_t k = 0; k < n; ++k) {
    if (raw[k] == kNone) {
      dense[k] = kNone;
      continue;
    }
    if (renumber[raw[k]] == kNone) renumber[raw[k]] = next++;
    dense[k] = renumber[raw[k]];
  }
  return dense;
}

TEST(LeaderReplay, SameExchangesGroupsAndListAsTheLeaderLoop) {
  std::mt19937 random(2024);
  for (int round = 0; round < 20000; ++round) {
    const uint32_t n = 2 + random() % 30;
    const std::vector<uint32_t> classes = RandomClasses(random, n);
    const Result expected = LiteralLoop(classes);
    const Result got = Replayed(classes);
    ASSERT_EQ(got.at, expected.at) << "round " << round;
    ASSERT_EQ(got.group, expected.group) << "round " << round;
    ASSERT_EQ(got.listed, expected.listed) << "round " << round;
  }
}

TEST(LeaderReplay, TheWorkedRunsOfTheGrouping) {
  // P, Q, R where P and R match: R moves after P, Q to R's place.
  Result r = Replayed({0, 1, 0});
  EXPECT_EQ(r.at, (std::vector<uint32_t>{0, 2, 1}));
  EXPECT_EQ(r.group, (std::vector<uint32_t>{1, 1, 0}));
  // Files 1 and 3 match, 2 and 4 match: groups numbered in that order.
  r = Replayed({0, 1, 0, 1});
  EXPECT_EQ(r.at, (std::vector<uint32_t>{0, 2, 1, 3}));
  EXPECT_EQ(r.group, (std::vector<uint32_t>{1, 1, 2, 2}));
  EXPECT_EQ(r.listed, (std::vector<uint32_t>{0, 1, 2, 3}));
  // A leader that cannot be opened stays in no group; the others still group.
  r = Replayed({kNone, 0, 0});
  EXPECT_EQ(r.group, (std::vector<uint32_t>{0, 1, 1}));
}

}  // namespace

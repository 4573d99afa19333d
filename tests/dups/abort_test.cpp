#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "dups/alias_mode.h"
#include "dups/name_mode.h"
#include "host/cpus.h"
#include "scan/run_flags.h"
#include "tests/dups/dups_fixture.h"
#include "ui/progress_testing.h"

namespace dupstest {
namespace {

class Abort : public DupsTest {
 public:
  void TearDown() override {
    ui::SetProgressKeySource(harness::ScreenView().progress, {});
    DupsTest::TearDown();
  }
  // Esc waits at the poll numbered `at` (from 1); no key before it.
  void EscAtPoll(int at) {
    polls = 0;
    ui::SetProgressKeySource(harness::ScreenView().progress,
                             [this, at]() -> std::optional<uint16_t> {
                               if (++polls == at) return uint16_t{27};
                               return std::nullopt;
                             });
  }
  int polls = 0;
};

TEST_F(Abort, EscDuringTheNameGroupingKeepsTheGroupsFound) {
  RecordNames(catalog, {"A", "A", "B", "B", "C", "C", "D", "D"});
  const dups::NameRanks ranks = dups::SortByName(catalog);
  EscAtPoll(4);  // one poll per step: groups A, B and C are made first
  dups::IdentifyByName(catalog, ranks);
  EXPECT_EQ(catalog.Run.AbortRequested, 1);
  EXPECT_EQ(catalog.Tables.GroupCount, 3u);
  EXPECT_EQ(IndexGroups(catalog), (std::vector<uint32_t>{1, 1, 2, 2, 3, 3, 0, 0}));
  EXPECT_EQ(ListedPositions(catalog), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_FALSE(console::WinVisible(ui::Screen.ProgressWindow));
}

TEST_F(Abort, EscDuringTheSortLeavesAPermutation) {
  std::vector<std::string> names;
  for (int k = 0; k < 500; ++k) names.push_back("N" + std::to_string((k * 37) % 101));
  RecordNames(catalog, names);
  std::vector<scan::Offset> before = catalog.Tables.FileIndex;
  EscAtPoll(3);
  dups::SortByName(catalog);
  EXPECT_EQ(catalog.Run.AbortRequested, 1);
  EXPECT_EQ(polls, 3);  // nothing is read once the abort stands
  EXPECT_FALSE(console::WinVisible(ui::Screen.ProgressWindow));
  std::vector<scan::Offset> after = catalog.Tables.FileIndex;
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, before);
}

// Pairs of identical files, one pair per size.
void MakePairs(harness::TempTree& tree, int pairs) {
  for (int k = 0; k < pairs; ++k) {
    // Letters repeat after 26 pairs but sizes do not: pairs 0 and 26 both hold 'a', in 100 and 126
    // bytes, so they cannot match.
    const std::string contents(100 + k, static_cast<char>('a' + k % 26));
    tree.File("one/f" + std::to_string(k), contents);
    tree.File("two/f" + std::to_string(k), contents);
  }
}

TEST_F(Abort, EscAtTheFirstStepOfTheContentGroupingFindsNothing) {
  MakePairs(tree, 5);
  Record();
  dups::SortBySize(catalog);
  EscAtPoll(1);
  dups::IdentifyByContents(catalog);
  EXPECT_EQ(catalog.Run.AbortRequested, 1);
  EXPECT_EQ(catalog.Tables.GroupCount, 0u);
  EXPECT_EQ(catalog.Tables.DuplicateCount, 0u);
  EXPECT_FALSE(console::WinVisible(ui::Screen.ProgressWindow));
}

// Through worker threads, and with --jobs=1 on the leader loop's own thread.
class AbortBothWays : public Abort, public ::testing::WithParamInterface<unsigned> {
 public:
  void SetUp() override {
    Abort::SetUp();
    host::SetJobLimit(GetParam());
  }
};
INSTANTIATE_TEST_SUITE_P(Jobs, AbortBothWays, ::testing::Values(0u, 1u));

TEST_P(AbortBothWays, EscDuringTheContentGroupingKeepsWholeGroupsOnly) {
  MakePairs(tree, 60);
  Record();
  dups::SortBySize(catalog);
  const std::vector<scan::Offset> sorted = catalog.Tables.FileIndex;
  dups::IdentifyByContents(catalog);
  ASSERT_EQ(catalog.Tables.GroupCount, 60u);
  const std::vector<scan::Offset> fullIndex = catalog.Tables.FileIndex;
  for (int at : {2, 20, 50}) {
    catalog.Tables.FileIndex = sorted;
    catalog.Run.AbortRequested = 0;
    EscAtPoll(at);
    dups::IdentifyByContents(catalog);
    ASSERT_EQ(catalog.Run.AbortRequested, 1);
    ASSERT_LT(catalog.Tables.GroupCount, 60u);
    // The groups found are the first ones of the complete grouping, whole.
    EXPECT_EQ(catalog.Tables.DuplicateCount, 2 * catalog.Tables.GroupCount);
    std::set<scan::Offset> listed;
    for (uint32_t k = 0; k < catalog.Tables.DuplicateCount; ++k) {
      const uint32_t position = catalog.Tables.DuplicateList[k];
      EXPECT_EQ(position, k);
      EXPECT_EQ(catalog.Tables.FileIndex[position], fullIndex[position]);
      EXPECT_EQ(scan::FileGroup(catalog.Tables.FileIndex[position]), k / 2 + 1);
      listed.insert(catalog.Tables.FileIndex[position]);
    }
    for (scan::Offset file : catalog.Tables.FileIndex) {
      if (listed.count(file) == 0) {
        EXPECT_EQ(scan::FileGroup(file), 0u);
      }
    }
  }
}

// With one reader the leader loop's thread reads, and a long read looks at the
// keyboard between its blocks: Esc there stops the pass before the run ends.
TEST_F(Abort, EscDuringALongReadOfTheOnlyReaderStopsIt) {
  host::SetJobLimit(1);
  for (const char* name : {"a", "b", "c"}) tree.File(name, std::string(300000, 'x'));
  Record();
  dups::SortBySize(catalog);
  EscAtPoll(2);  // the first poll is the leader loop's, the second the whole hash's
  dups::IdentifyByContents(catalog);
  EXPECT_EQ(catalog.Run.AbortRequested, 1);
  EXPECT_EQ(polls, 2);
  EXPECT_EQ(catalog.Tables.GroupCount, 0u);
  EXPECT_EQ(IndexGroups(catalog), (std::vector<uint32_t>{0, 0, 0}));
}

}  // namespace
}  // namespace dupstest

#include "dups/name_mode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>

#include "dups/gap_sort.h"
#include "dups/name_mode_testing.h"
#include "scan/run_flags.h"
#include "tests/dups/dups_fixture.h"
#include "tests/dups/exchange_passes.h"
#include "ui/screen.h"

namespace dupstest {
namespace {

// Names compared as the sort does: bytes as unsigned values up to the NUL.
int CompareNames(const std::string& a, const std::string& b) {
  return std::strcmp(a.c_str(), b.c_str());  // strcmp compares as unsigned char
}

// The exchange passes of the name sort, literally, over the FileIndex.
void LiteralNamePasses(scan::Catalog& catalog) {
  ExchangePasses(catalog.Tables.FileIndex, [](scan::Offset a, scan::Offset b) {
    return CompareNames(std::string(scan::FileName(a)), std::string(scan::FileName(b))) > 0;
  });
}

using NameMode = DupsTest;

TEST_F(NameMode, SortLeavesTheOrderOfTheExchangePassesEqualNamesIncluded) {
  // Short and long names, shared eight-byte prefixes, bytes above 0x7F, the dot.
  const std::vector<std::string> alphabet = {"A.TXT",
                                             "AB.TXT",
                                             "AB1.TXT",
                                             "a.txt",
                                             "README.TXT",
                                             "READ.ME",
                                             "LONGNAME_0001.DAT",
                                             "LONGNAME_0002.DAT",
                                             "LONGNAME",
                                             "\xC3\xA9t\xC3\xA9.doc",
                                             "Z",
                                             "~x",
                                             "12345678",
                                             "123456789"};
  std::mt19937 random(7);
  for (int round = 0; round < 150; ++round) {
    const size_t n = 1 + random() % 60;
    std::vector<std::string> names(n);
    const size_t distinct = 1 + random() % alphabet.size();
    for (auto& name : names) name = alphabet[random() % distinct];
    RecordNames(catalog, names);
    std::shuffle(catalog.Tables.FileIndex.begin(), catalog.Tables.FileIndex.end(), random);
    const std::vector<scan::Offset> start = catalog.Tables.FileIndex;
    LiteralNamePasses(catalog);
    const std::vector<scan::Offset> expected = catalog.Tables.FileIndex;
    catalog.Tables.FileIndex = start;
    dups::SortByName(catalog);
    ASSERT_EQ(catalog.Tables.FileIndex, expected) << "round " << round;
  }
}

TEST_F(NameMode, SortShowsItsMessageAndHidesTheProgressWindow) {
  RecordNames(catalog, {"B", "A", "C", "A"});
  dups::SortByName(catalog);
  EXPECT_EQ(IndexNames(catalog), (std::vector<std::string>{"A", "A", "B", "C"}));
  EXPECT_NE(MessageText().find("Alphabetically sorting file list"), std::string::npos)
      << MessageText();
  EXPECT_FALSE(console::WinVisible(ui::Screen.ProgressWindow));
  // Gaps 2 and 1: (4-2)^2 + (4-1)^2 = 13 comparisons estimated, all done.
  EXPECT_EQ(harness::ScreenView().progress.ProgressTotal, 13);
  EXPECT_EQ(harness::ScreenView().progress.ProgressDone, 13);
}

TEST_F(NameMode, NoIndexMeansNoMessageAndNoProgress) {
  scan::ResetTables(catalog);
  catalog.Tables.DuplicateCount = 5;
  const std::string before = MessageText();
  dups::IdentifyByName(catalog, dups::SortByName(catalog));
  EXPECT_EQ(catalog.Tables.DuplicateCount, 0u);
  EXPECT_EQ(MessageText(), before);
  EXPECT_FALSE(console::WinVisible(ui::Screen.ProgressWindow));
}

struct GroupCase {
  const char* what;
  std::vector<std::string> names;  // already in name order after the sort
  std::vector<uint32_t> groups;
  uint32_t groupCount;
};

TEST_F(NameMode, GroupsRunsOfEqualNames) {
  const GroupCase cases[] = {
      {"three of one name", {"READ.ME", "README.TXT", "README.TXT", "README.TXT"}, {0, 1, 1, 1}, 1},
      {"two groups and a single",
       {"A.TXT", "A.TXT", "B.TXT", "B.TXT", "C.TXT"},
       {1, 1, 2, 2, 0},
       2},
      {"a run at the very end", {"A", "B", "C", "C"}, {0, 0, 1, 1}, 1},
      {"one file", {"ONLY"}, {0}, 0},
      {"case matters", {"A.TXT", "a.txt"}, {0, 0}, 0},
  };
  for (const GroupCase& c : cases) {
    RecordNames(catalog, c.names);
    std::reverse(catalog.Tables.FileIndex.begin(),
                 catalog.Tables.FileIndex.end());  // chain order is newest first
    ASSERT_EQ(IndexNames(catalog), c.names) << c.what;
    scan::SetFileTagged(catalog.Tables.FileIndex[0], true);
    catalog.Tables.TaggedCount = 1;
    dups::IdentifyByName(catalog);
    EXPECT_EQ(IndexGroups(catalog), c.groups) << c.what;
    EXPECT_EQ(catalog.Tables.GroupCount, c.groupCount) << c.what;
    std::vector<uint32_t> listed;
    for (uint32_t k = 0; k < c.groups.size(); ++k) {
      if (c.groups[k] != 0) listed.push_back(k);
    }
    EXPECT_EQ(ListedPositions(catalog), listed) << c.what;
    EXPECT_FALSE(scan::FileTagged(catalog.Tables.FileIndex[0])) << c.what;
    EXPECT_EQ(catalog.Tables.TaggedCount, 0) << c.what;
    EXPECT_FALSE(console::WinVisible(ui::Screen.ProgressWindow)) << c.what;
  }
}

TEST_F(NameMode, TheDuplicatesRowEndsOnTheFinalCount) {
  std::vector<std::string> names(5000, "SAME.TXT");
  names.push_back("OTHER");
  RecordNames(catalog, names);
  dups::IdentifyByName(catalog, dups::SortByName(catalog));
  EXPECT_EQ(catalog.Tables.DuplicateCount, 5000u);
  EXPECT_EQ(WindowText(ui::Screen.MainWindow, 3, 13, 6), "  5000");
  EXPECT_NE(MessageText().find("Identifying name duplications"), std::string::npos);
}

TEST_F(NameMode, RegroupingTheSameTablesGivesTheSameGroups) {
  RecordNames(catalog, {"X", "Y", "X", "Z", "Y", "X"});
  dups::IdentifyByName(catalog, dups::SortByName(catalog));
  const std::vector<uint32_t> first = IndexGroups(catalog);
  dups::IdentifyByName(catalog, dups::SortByName(catalog));
  EXPECT_EQ(IndexGroups(catalog), first);
  EXPECT_EQ(catalog.Tables.DuplicateCount, 5u);
}

// The grouping after a sort reads the ranks the sort left; tables rebuilt since
// (same record sizes, other names) are grouped by their own names.
TEST_F(NameMode, GroupingTablesRebuiltSinceTheSortComparesTheirNames) {
  RecordNames(catalog, {"A", "B", "A"});
  const dups::NameRanks ranks = dups::SortByName(catalog);
  ASSERT_EQ(IndexNames(catalog), (std::vector<std::string>{"A", "A", "B"}));
  RecordNames(catalog, {"C", "C", "D"});
  ASSERT_EQ(IndexNames(catalog), (std::vector<std::string>{"D", "C", "C"}));
  dups::IdentifyByName(catalog, ranks);
  EXPECT_EQ(IndexGroups(catalog), (std::vector<uint32_t>{0, 1, 1}));
  EXPECT_EQ(catalog.Tables.DuplicateCount, 2u);
}

// The FileIndex as the passes would leave it, over ranks taken from a plain
// sort of the names.
std::vector<scan::Offset> OrderOfThePassesOverPlainRanks(scan::Catalog& catalog) {
  const std::vector<scan::Offset> start = catalog.Tables.FileIndex;
  // Names as the sort compares them: up to the NUL, bytes unsigned.
  auto name = [&](uint32_t id) {
    const std::string_view bytes = scan::FileName(start[id]);
    return std::string(bytes.substr(0, bytes.find('\0')));
  };
  std::vector<uint32_t> byName(start.size());
  std::iota(byName.begin(), byName.end(), 0);
  std::sort(byName.begin(), byName.end(),
            [&](uint32_t a, uint32_t b) { return CompareNames(name(a), name(b)) < 0; });
  const dups::Ranking ranking =
      dupstest::RankSorted(byName, [&](uint32_t a, uint32_t b) { return name(a) == name(b); });
  std::vector<uint32_t> order(start.size());
  std::iota(order.begin(), order.end(), 0);
  dups::GapSortByRank(order, ranking, [](uint32_t) { return true; });
  std::vector<scan::Offset> expected(start.size());
  for (size_t k = 0; k < order.size(); ++k) expected[k] = start[order[k]];
  return expected;
}

// The name table passes over most other names by a few bits of their hashes;
// with every hash alike (and so every tag), names that differ only late, or
// only past a NUL, are still told apart by their bytes, and equal ones found.
TEST_F(NameMode, NamesWhoseHashesAgreeAreToldApartByTheirBytes) {
  std::vector<std::string> pool;
  for (int k = 0; k < 40; ++k) {
    pool.push_back("SAME_TWELVE_" + std::to_string(k));
    if (k % 5 == 0) pool.push_back("SAME_TWELVE_" + std::to_string(k) + std::string(1, '\0') + "X");
  }
  pool.push_back("SAME_TWELVE_");
  std::mt19937 random(5);
  std::vector<std::string> names(900);
  for (auto& name : names) name = pool[random() % pool.size()];
  RecordNames(catalog, names);
  std::shuffle(catalog.Tables.FileIndex.begin(), catalog.Tables.FileIndex.end(), random);
  const std::vector<scan::Offset> expected = OrderOfThePassesOverPlainRanks(catalog);
  const dups::NameRanks ranks = dups::SortByNameHashingAlike(catalog);
  ASSERT_EQ(catalog.Tables.FileIndex, expected);
  dups::IdentifyByName(catalog, ranks);
  // A name and the same name with a NUL and more after it are one name.
  std::set<std::string> distinct;
  for (const std::string& name : names) distinct.insert(name.substr(0, name.find('\0')));
  uint32_t groups = 0;
  for (const std::string& name : distinct) {
    const auto count = std::count_if(names.begin(), names.end(), [&](const std::string& n) {
      return n.substr(0, n.find('\0')) == name;
    });
    groups += count > 1;
  }
  EXPECT_EQ(catalog.Tables.GroupCount, groups);
  const std::vector<std::string> sorted = IndexNames(catalog);
  for (size_t k = 1; k < sorted.size(); ++k) {
    const bool same = sorted[k - 1].substr(0, sorted[k - 1].find('\0')) ==
                      sorted[k].substr(0, sorted[k].find('\0'));
    EXPECT_EQ(same, IndexGroups(catalog)[k - 1] == IndexGroups(catalog)[k] &&
                        IndexGroups(catalog)[k] != 0)
        << k;
  }
}

// Indexes of thousands of files, where the name table lives in the duplicate
// list's block and, with mostly distinct names, outgrows it: the order is that of
// the passes over ranks taken from a plain sort of the names (the passes
// themselves are checked against the literal ones in the gap sort tests).
TEST_F(NameMode, LargeIndexesSortAsThePassesOverPlainRanks) {
  std::mt19937 random(11);
  struct Case {
    size_t files;
    size_t distinct;
  };
  for (const Case c : {Case{3000, 40}, Case{5000, 4900}, Case{4096, 1500}}) {
    std::vector<std::string> pool;
    for (size_t k = 0; k < c.distinct; ++k) {
      // Twelve shared bytes, so that keys tie and the records decide; a NUL ends
      // some names early, and bytes above 0x7F sort after the rest.
      std::string name = "SHARED_PREFX" + std::to_string(random() % 100000);
      if (k % 7 == 0) name += std::string(1, '\0') + "TAIL";
      if (k % 11 == 0) name += "\xE9";
      pool.push_back(name);
    }
    std::vector<std::string> names(c.files);
    for (auto& name : names) name = pool[random() % pool.size()];
    RecordNames(catalog, names);
    std::shuffle(catalog.Tables.FileIndex.begin(), catalog.Tables.FileIndex.end(), random);
    const std::vector<scan::Offset> expected = OrderOfThePassesOverPlainRanks(catalog);
    dups::SortByName(catalog);
    ASSERT_EQ(catalog.Tables.FileIndex, expected)
        << c.files << " files, " << c.distinct << " names";
    EXPECT_EQ(catalog.Tables.DuplicateList, std::vector<uint32_t>(c.files, 0));
  }
}

}  // namespace
}  // namespace dupstest

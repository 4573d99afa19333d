// One directory of 200,000 entries: more than the readers keep ahead of the walk
// and far more than a list page; the walk, both groupings and the report go
// through it whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>

#include "tests/hostile/hostile.h"

namespace {

constexpr int kEntries = 200000;

TEST(BigDirectory, TwoHundredThousandEntriesAreWalkedGroupedAndReportedWhole) {
  harness::TempTree tree, out;
  tree.Dir("BIG");
  const auto start = std::chrono::steady_clock::now();
  const int big = open(tree.Abs("BIG").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(big, 0);
  char name[32];
  for (int i = 0; i < kEntries; ++i) {
    std::snprintf(name, sizeof name, "F%06d.DAT", i);
    ASSERT_EQ(mknodat(big, name, S_IFREG | 0644, 0), 0) << name;  // one call per empty file
  }
  tree.File("BIG/DUP.TXT", "dup");
  tree.File("OTHER/DUP.TXT", "dup");
  const auto made = std::chrono::steady_clock::now();

  // By name: the one pair among 200,001 different names.
  const hostile::Unattended byName =
      hostile::RunUnattended(hostile::Drives(tree), out, "/m=name", "", 300);
  ASSERT_FALSE(byName.run.timedOut);
  ASSERT_EQ(byName.run.exitCode, 0) << byName.run.err;
  EXPECT_EQ(
      hostile::ReportPaths(byName.report),
      (std::multiset<std::string>{hostile::Dos("BIG/DUP.TXT"), hostile::Dos("OTHER/DUP.TXT")}));

  // By contents: every empty file is one group of 200,000, each listed once.
  const hostile::Unattended byContents =
      hostile::RunUnattended(hostile::Drives(tree), out, "/m=alias", "", 300);
  ASSERT_FALSE(byContents.run.timedOut);
  ASSERT_EQ(byContents.run.exitCode, 0) << byContents.run.err;
  const hostile::ReportRows rows = hostile::RowsOf(byContents.report);
  EXPECT_EQ(rows.rows.size(), size_t(kEntries) + 2);
  EXPECT_EQ(rows.strayBreaks, 0u);
  std::set<std::string> paths;
  for (const std::string& row : rows.rows) paths.insert(hostile::PathOfRow(row));
  EXPECT_EQ(paths.size(), rows.rows.size()) << "a file listed twice";
  EXPECT_EQ(paths.count(hostile::Dos("BIG/F199999.DAT")), 1u);

  const auto done = std::chrono::steady_clock::now();
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  RecordProperty("create_ms", int(duration_cast<milliseconds>(made - start).count()));
  RecordProperty("runs_ms", int(duration_cast<milliseconds>(done - made).count()));
  // Unlinked by name here: the tree's own clean-up visits every entry twice.
  for (int i = 0; i < kEntries; ++i) {
    std::snprintf(name, sizeof name, "F%06d.DAT", i);
    unlinkat(big, name, 0);
  }
  close(big);
}

}  // namespace

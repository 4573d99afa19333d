/*
 * Checks that the file and duplicate counters on the main window's panel read correctly when a
 * number is drawn over an earlier one. The first test draws values directly, while the other two
 * fill the tables through a scan with extra records and then go through the command loop or a
 * delete. Each compares the whole nine-cell field, blanks included, so a digit left behind makes
 * it fail.
 */
#include "ui/status_panel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/command_loop.h"
#include "console/keyboard.h"
#include "fileops/delete.h"
#include "scan/run_flags.h"
#include "scan/tables.h"
#include "tests/fileops/session.h"

namespace {

using zuktest::Session;

// Rows inside MainWindow, which are one less than the screen rows because of the frame.
constexpr int kFilesRow = 2, kDuplicatesRow = 3;

// The counter field of a panel row: columns 13 to 21, up to "Disk total :".
std::string CounterField(int row) {
  return zuktest::WindowRow(ui::Screen.MainWindow, row, 78).substr(13, 9);
}

std::string Padded(std::string text) {
  text.resize(9, ' ');
  return text;
}

// `extra` records more in the root, named by `name(i)`, for the next scan.
template <typename Name>
std::function<void(scan::Offset)> ExtraFiles(uint32_t extra, Name name) {
  // Captured by value, as the function runs during a later scan, when the parameters here are
  // gone.
  return [extra, name](scan::Offset root) {
    for (uint32_t i = 0; i < extra; ++i) {
      const std::string text = name(i);
      scan::AddFile(Session::Current().catalog, root, scan::FindBlock{0, 1, 0, 0, text});
    }
  };
}

std::string Numbered(const char* format, uint32_t i) {
  char text[16];
  std::snprintf(text, sizeof text, format, i);
  return text;
}

TEST(StatusPanelCounters, AShorterValueLeavesNoDigitOfTheLongerOne) {
  harness::TempTree tree;
  Session session(tree);
  // The values fall from ten digits to one, so none is drawn over a shorter number.
  const std::vector<uint32_t> values = {4294967295u, 99999999u, 1000000u, 999999u, 100000u, 5u, 0u};
  for (uint32_t value : values) {
    ui::ShowCounter(scan::Count::Files, value);
    EXPECT_EQ(CounterField(kFilesRow), Padded(scan::CounterText(value))) << value;
  }
}

// A pass that finds 100,000 duplicates, then the list: the count stays 100000.
TEST(StatusPanelCounters, HundredThousandDuplicatesReadSoOnTheList) {
  harness::TempTree tree;
  Session session(tree);
  scan::Catalog& catalog = session.catalog;
  // i / 2 gives each name to two records: 50,000 names, and both files of a pair count as
  // duplicates.
  session.Scan(scan::NAME, ExtraFiles(100000, [](uint32_t i) { return Numbered("N%06u", i / 2); }));
  ASSERT_EQ(catalog.Tables.DuplicateCount, 100000u);
  EXPECT_EQ(CounterField(kDuplicatesRow), " 100000  ");
  std::string seen;
  session.Keys({27}, [&](size_t) {
    // Keeps the field as first seen while the loop runs, before anything drawn later.
    if (seen.empty()) seen = CounterField(kDuplicatesRow);
  });
  app::CommandLoop(session.run);
  EXPECT_EQ(seen, " 100000  ");
}

// A delete that takes the file count from seven digits to six.
TEST(StatusPanelCounters, ADeleteFromAMillionFilesShows999999) {
  harness::TempTree tree;
  tree.File("A/SAME.TXT", "one");
  tree.File("B/SAME.TXT", "two");
  Session session(tree);
  scan::Catalog& catalog = session.catalog;
  // These names are all different, so with the two SAME.TXT files there are 1,000,000 files but 2
  // duplicates.
  session.Scan(scan::NAME, ExtraFiles(999998, [](uint32_t i) { return Numbered("F%07u", i); }));
  ASSERT_EQ(catalog.Tables.FileCount, 1000000u);
  ASSERT_EQ(catalog.Tables.DuplicateCount, 2u);
  ui::ShowTableCounters(session.catalog, session.shown);
  EXPECT_EQ(CounterField(kFilesRow), " 1000000 ");
  session.Select(0);
  session.Keys({'y'});
  ASSERT_EQ(
      fileops::DeleteCurrentFile(catalog, session.list, session.reclaim.settings, session.shown),
      1);
  EXPECT_EQ(catalog.Tables.FileCount, 999999u);
  EXPECT_EQ(CounterField(kFilesRow), " 999999  ");
  // The file that is left has no partner any more, so the count drops from 2 to 0, not to 1.
  EXPECT_EQ(CounterField(kDuplicatesRow), "     0   ");
}

}  // namespace

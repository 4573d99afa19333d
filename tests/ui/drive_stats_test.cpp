// The drive statistics fields: byte figures fitted to their columns, and the
// duplicate totals of the shown drive beside those of all drives.
#include <string>
#include <vector>

#include "dups/shown_groups.h"
#include "host/drives.h"
#include "scan/run_flags.h"
#include "tests/scan/scan_fixture.h"

namespace scantest {
namespace {

using DriveStatsTest = ScanTest;

std::string DiskDups() { return PanelText(3, 35, 10); }
std::string AllDups() { return PanelText(3, 49, 10); }

TEST_F(DriveStatsTest, ByteFiguresFitTheirTenColumns) {
  struct Case {
    uint64_t value;
    bool left;
    const char* text;
  } cases[] = {
      {0, false, "         0"},
      {0, true, "0         "},
      {67106816, false, "  67106816"},  // 32767 clusters of 4 x 512 bytes
      {2147483647, false, "2147483647"},
      {9999999999ULL, true, "9999999999"},
      {10000000000ULL, false, "  9765625K"},
      {4000787030016ULL, false, "  3815448M"},  // a "4 TB" disk
      {18000207937536ULL, true, "17166336M "},  // 18 TB
      {UINT64_MAX, false, " 16777216T"},
  };
  for (const Case& c : cases) {
    const std::string text = ui::FitBytes(c.value, 10, c.left);
    EXPECT_EQ(text, c.text) << c.value;
    EXPECT_EQ(text.size(), 10u) << c.value;
  }
}

class DuplicateTotalsTest : public ScanTest {
 protected:
  // Lists the given sizes, the first `onD` of them as files of D:, the rest of C:.
  void List(const std::vector<uint64_t>& sizes, size_t onD) {
    const scan::Offset c = scan::AddDirectory(0, "C:", 1);
    scan::Run.CurrentDrive = 3;
    const scan::Offset d = scan::AddDirectory(0, "D:", 2);
    for (size_t i = 0; i < sizes.size(); ++i) {
      scan::Run.CurrentDrive = i < onD ? 3 : 2;
      const std::string name = "F" + std::to_string(i);
      scan::FindBlock block;
      block.size = sizes[i];
      block.name = name;
      scan::AddFile(i < onD ? d : c, block);
    }
    scan::BuildFileIndex();
    for (uint32_t i = 0; i < sizes.size(); ++i) scan::Tables.DuplicateList[i] = i;
    scan::Tables.DuplicateCount = static_cast<uint32_t>(sizes.size());
  }
};

TEST_F(DuplicateTotalsTest, EmptyListShowsZeroInBothFields) {
  ui::ShowDuplicateTotals(dups::ShownGroups{});
  EXPECT_EQ(DiskDups(), "         0");
  EXPECT_EQ(AllDups(), "0         ");
  EXPECT_EQ(console::WinGetCell(ui::Screen.MainWindow, 3, 49).color, 2);
}

TEST_F(DuplicateTotalsTest, OnlyTheShownDrivesFilesCountInDiskDups) {
  List({100, 100, 7, 7, 7}, 2);
  scan::Run.CurrentDrive = 2;
  ui::ShowDuplicateTotals(dups::ShownGroups{});
  EXPECT_EQ(DiskDups(), "        21");
  EXPECT_EQ(AllDups(), "221       ");
  scan::Run.CurrentDrive = 3;
  ui::ShowDuplicateTotals(dups::ShownGroups{});
  EXPECT_EQ(DiskDups(), "       200");
  // Tags change nothing: every member of a group counts.
  scan::SetFileTagged(scan::ListedFile(0), true);
  ui::ShowDuplicateTotals(dups::ShownGroups{});
  EXPECT_EQ(DiskDups(), "       200");
  EXPECT_EQ(AllDups(), "221       ");
}

TEST_F(DuplicateTotalsTest, MultiTerabyteTotalsAreShownInUnits) {
  const uint64_t threeTiB = 3ULL << 40;
  List({threeTiB, threeTiB, 5}, 3);
  scan::Run.CurrentDrive = 3;
  ui::ShowDuplicateTotals(dups::ShownGroups{});
  EXPECT_EQ(DiskDups(), "  6291456M");
  EXPECT_EQ(AllDups(), "6291456M  ");
}

// E: is a file system of its own with known figures: 4 MiB in 4 KiB clusters,
// 1 MiB of it used; C: (the tree's own file system) has other figures.
TEST_F(DriveStatsTest, FieldsComeFromTheCurrentDrive) {
  const std::string refused = MountSmallFileSystem("e", 4);
  if (!refused.empty()) GTEST_SKIP() << refused;
  tree.File("e/MEG.DAT", std::string(1 << 20, 'm'));
  Map({{"C:", "c"}, {"E:", "e"}});
  scan::Run.CurrentDrive = 4;
  host::SetCurrentDrive(4);
  ui::ShowDriveStatistics(dups::ShownGroups{});
  EXPECT_EQ(scan::Disk.ClusterBytes, 4096u);
  EXPECT_EQ(scan::Disk.DiskTotal, 4194304u);
  EXPECT_EQ(scan::Disk.DiskFree, 3145728u);
  EXPECT_EQ(PanelText(1, 35, 10), "   4194304");
  EXPECT_EQ(PanelText(2, 35, 10), "   3145728");
  EXPECT_EQ(PanelText(1, 67, 1), "E");
  EXPECT_EQ(DiskDups(), "         0");
}

}  // namespace
}  // namespace scantest

// The drive table, the selection and its iteration, and the log-in with its
// messages and the directory it puts back.
#include "host/drives.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/run_testing.h"
#include "console/keyboard_testing.h"
#include "host/system.h"
#include "scan/run_flags.h"
#include "tests/scan/scan_fixture.h"

namespace scantest {
namespace {

using DrivesTest = ScanTest;

std::vector<int> IterateSelected(scan::DriveState& table) {
  std::vector<int> drives;
  scan::RestartDriveIteration(table);
  for (int drive = scan::NextSelectedDrive(table); drive != 0;
       drive = scan::NextSelectedDrive(table))
    drives.push_back(drive);
  // Past the end it keeps answering 0.
  EXPECT_EQ(scan::NextSelectedDrive(table), 0);
  return drives;
}

TEST_F(DrivesTest, OnlyMappedDrivesAreAvailableAndTheStartDriveIsSelected) {
  Map({{"C:", "c"}, {"D:", "d"}});
  EXPECT_EQ(catalog.Drives.DriveTable[2], 3);
  EXPECT_EQ(catalog.Drives.DriveTable[3], 1);
  EXPECT_GT(catalog.Drives.DriveTotalBytes[2], 0u);
  EXPECT_EQ(catalog.Drives.DriveTotalBytes[4], 0u);
  for (int drive : {0, 1, 4, 25}) EXPECT_EQ(catalog.Drives.DriveTable[drive], 0) << drive;
  EXPECT_EQ(IterateSelected(catalog.Drives), std::vector<int>{2});
}

TEST_F(DrivesTest, SelectionFromTheOptionText) {
  Map({{"C:", "c"}, {"D:", "d"}});
  struct Case {
    const char* text;
    std::vector<int> scanned;
  } cases[] = {
      {"DC", {2, 3}},              // ascending whatever the order given
      {"D", {3}},      {"Q", {}},  // selected but not available: nothing to scan
      {"1,;", {2}},                // no letter: the selection stays
      {"A:B:D:", {3}},             // A: and B: never exist
  };
  for (const Case& c : cases) {
    scan::BuildDriveTable(catalog.Drives);
    scan::SelectDrivesFromList(catalog.Drives, c.text);
    EXPECT_EQ(IterateSelected(catalog.Drives), c.scanned) << c.text;
  }
  scan::BuildDriveTable(catalog.Drives);
  scan::SelectDrivesFromList(catalog.Drives, "Q");
  EXPECT_EQ(catalog.Drives.DriveTable[16], scan::kDriveSelected);
  EXPECT_EQ(catalog.Drives.DriveTable[2], scan::kDriveAvailable);
}

TEST_F(DrivesTest, LogInToAMissingDriveShowsBothMessages) {
  Map({{"C:", "c"}});
  std::string messageLine, screen;
  console::SetScriptedKeys({' '});
  console::SetKeyWaitHook([&](size_t) {
    messageLine = BufferText(ui::Screen.MessageLine, 0, 0, 78);
    screen = console::ScreenText();
  });
  catalog.Run.CurrentDrive = 16;  // Q:
  host::DiskErrorFlag = 1;
  EXPECT_EQ(scan::LogInDrive(catalog), 0);
  EXPECT_NE(messageLine.find("Disk not available, unable to proceed"), std::string::npos);
  EXPECT_NE(screen.find("Can't log to drive."), std::string::npos);
  EXPECT_EQ(host::GetCurrentDrive(), 2);
  EXPECT_EQ(catalog.Drives.LoggedDrive, -1);
  EXPECT_EQ(host::DiskErrorFlag, 0);
}

// A mapped directory that went away or became unreadable after the start is a
// drive without its disk: the log-in fails with both messages and the current
// drive stays where it was. Root reads every directory, so under root the
// unreadable case runs in a child process that has become "nobody".
TEST_F(DrivesTest, LogInToADriveWhoseDirectoryWentAwayFails) {
  constexpr uid_t kNobody = 65534;
  struct Case {
    const char* label;
    void (*spoil)(const std::string& dir);
  } cases[] = {
      {"removed", [](const std::string& dir) { std::filesystem::remove_all(dir); }},
      {"unreadable", [](const std::string& dir) { chmod(dir.c_str(), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string dir = tree.Abs(c.label);
    const auto run = [&] {
      app::StartAsANewProcess();
      ASSERT_TRUE(harness::StartMainScreen(catalog));
      Map({{"C:", "c"}, {"D:", c.label}});
      catalog.Run.CurrentDrive = 3;
      ASSERT_EQ(scan::LogInDrive(catalog), 1);
      c.spoil(dir);
      // Its directory cannot be put back; that does not fail the next log-in.
      catalog.Run.CurrentDrive = 2;
      ASSERT_EQ(scan::LogInDrive(catalog), 1);
      std::string messageLine, screen;
      console::SetScriptedKeys({' '});
      console::SetKeyWaitHook([&](size_t) {
        messageLine = BufferText(ui::Screen.MessageLine, 0, 0, 78);
        screen = console::ScreenText();
      });
      catalog.Run.CurrentDrive = 3;
      EXPECT_EQ(scan::LogInDrive(catalog), 0);
      EXPECT_NE(messageLine.find("Disk not available, unable to proceed"), std::string::npos);
      EXPECT_NE(screen.find("Can't log to drive."), std::string::npos);
      EXPECT_EQ(host::GetCurrentDrive(), 2);
      EXPECT_EQ(catalog.Drives.LoggedDrive, -1);
    };
    if (std::string(c.label) != "unreadable" || geteuid() != 0) {
      run();
      continue;
    }
    tree.Dir("c");
    tree.Dir(c.label);
    ASSERT_EQ(chmod(tree.path().c_str(), 0755), 0);
    ASSERT_EQ(chown(dir.c_str(), kNobody, kNobody), 0);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const bool dropped = setgid(kNobody) == 0 && setuid(kNobody) == 0;
      if (dropped) run();
      std::fflush(nullptr);
      _exit(!dropped ? 2 : testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "as nobody: status " << status << " (2: the user could not be changed)";
  }
}

TEST_F(DrivesTest, EveryLogInPutsBackTheDirectoryOfTheDriveBefore) {
  tree.Dir("c/work");
  tree.Dir("d/sub/inner");
  Map({{"C:", "c"}, {"D:", "d"}});
  ASSERT_TRUE(host::SetCurrentDirParts(2, {"work"}));
  ASSERT_TRUE(host::SetCurrentDirParts(3, {"sub", "inner"}));

  catalog.Run.CurrentDrive = 3;
  ASSERT_EQ(scan::LogInDrive(catalog), 1);
  EXPECT_EQ(catalog.Drives.LoggedDrive, 3);
  EXPECT_EQ(host::GetCurrentDrive(), 3);
  EXPECT_TRUE(host::GetCurrentDirParts(3).empty());  // its root is current
  // Twice in a row: the directory saved is still the user's, not the root.
  ASSERT_EQ(scan::LogInDrive(catalog), 1);
  catalog.Run.CurrentDrive = 2;
  ASSERT_EQ(scan::LogInDrive(catalog), 1);
  EXPECT_EQ(host::GetCurrentDirParts(3), (host::DirParts{"sub", "inner"}));
  EXPECT_TRUE(host::GetCurrentDirParts(2).empty());
  // The exit's log-in to the start drive puts C:'s directory back as well.
  catalog.Run.CurrentDrive = 3;
  ASSERT_EQ(scan::LogInDrive(catalog), 1);
  EXPECT_EQ(host::GetCurrentDirParts(2), host::DirParts{"work"});
}

// D: is a file system of its own: 2 MiB in 4 KiB clusters, 64 KiB of it used.
TEST_F(DrivesTest, LogInShowsTheDrivesStatistics) {
  const std::string refused = MountSmallFileSystem("d", 2);
  if (!refused.empty()) GTEST_SKIP() << refused;
  tree.File("d/SMALL.DAT", std::string(65536, 's'));
  Map({{"C:", "c"}, {"D:", "d"}});
  catalog.Run.CurrentDrive = 3;
  ASSERT_EQ(scan::LogInDrive(catalog), 1);
  EXPECT_EQ(catalog.Disk.ClusterBytes, 4096u);
  EXPECT_EQ(catalog.Disk.TotalClusters, 512u);
  EXPECT_EQ(catalog.Disk.FreeClusters, 496u);
  EXPECT_EQ(ui::UsedClusters(catalog.Disk), 16u);
  EXPECT_EQ(PanelText(1, 67, 1), "D");
  EXPECT_EQ(PanelText(1, 35, 10), "   2097152");
  EXPECT_EQ(PanelText(2, 35, 10), "   2031616");
  // Back on C: the figures are C:'s own, not D:'s.
  catalog.Run.CurrentDrive = 2;
  ASSERT_EQ(scan::LogInDrive(catalog), 1);
  EXPECT_EQ(PanelText(1, 67, 1), "C");
  EXPECT_NE(catalog.Disk.TotalClusters, 512u);
}

}  // namespace
}  // namespace scantest

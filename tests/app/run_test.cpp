#include <gtest/gtest.h>

#include <string>

#include "app/state.h"
#include "platform/host.h"
#include "platform/screen.h"
#include "scan/tables.h"
#include "scan/walk.h"
#include "tests/harness/harness.h"

namespace {

using harness::RunInProcess;

TEST(RunSequence, EscAsTheFirstKeyEndsWithTheBannerAndNoScan) {
  harness::TempTree tree;
  tree.File("A.TXT", "a");
  bool sawScreen = false;
  auto result = RunInProcess({"--subst", "C:", tree.path()}, {harness::kEsc}, [&](size_t) {
    sawScreen = harness::Row(0).find("MERIDOX - V1.50") != std::string::npos;
  });
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(sawScreen);
  EXPECT_EQ(scan::FileCount, 0u);
  // "Timing system..." first, then the banner centred from column 35.
  EXPECT_EQ(result.out.rfind("Timing system...", 0), 0u) << result.out;
  EXPECT_NE(result.out.find("\n" + std::string(34, ' ') + " ZUK v1.50 \n\n"), std::string::npos)
      << result.out;
  EXPECT_EQ(result.beeps.front(), 3000);
}

TEST(RunSequence, UnattendedRunWritesTheReportAndExitsZero) {
  harness::TempTree tree;
  tree.File("ONE/README.TXT", "one");
  tree.File("TWO/README.TXT", "two");
  auto result = RunInProcess({"--subst", "C:", tree.path(), "/l=dupes.dup"}, {});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  ASSERT_TRUE(tree.Exists("DUPES.DUP"));
  std::string report = tree.Read("DUPES.DUP");
  EXPECT_NE(report.find("C:\\ONE\\README.TXT"), std::string::npos) << report;
  EXPECT_NE(report.find("C:\\TWO\\README.TXT"), std::string::npos) << report;
}

TEST(RunSequence, UnattendedRunWithoutDuplicatesWritesNothingAndStillEnds) {
  harness::TempTree tree;
  tree.File("A.TXT", "a");
  tree.File("B.TXT", "b");
  auto result = RunInProcess({"--subst", "C:", tree.path(), "/l=dupes.dup"}, {});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_FALSE(tree.Exists("DUPES.DUP"));
}

TEST(RunSequence, UnattendedRunThatCannotWriteItsReportEndsWithCodeFour) {
  harness::TempTree tree;
  tree.File("ONE/README.TXT", "one");
  tree.File("TWO/README.TXT", "two");
  auto result = RunInProcess({"--subst", "C:", tree.path(), "/l=C:\\NODIR\\OUT.LOG"}, {});
  EXPECT_EQ(result.exitCode, 4) << result.err;
  EXPECT_FALSE(tree.Exists("NODIR"));
}

TEST(RunSequence, AliasModeFindsIdenticalContentsUnderOtherNames) {
  harness::TempTree tree;
  tree.File("A.TXT", "same bytes");
  tree.File("SUB/B.DOC", "same bytes");
  tree.File("C.TXT", "other byte");
  auto result = RunInProcess({"--subst", "C:", tree.path(), "/m=alias", "/l=out.log"}, {});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  std::string report = tree.Read("OUT.LOG");
  EXPECT_NE(report.find("C:\\A.TXT"), std::string::npos);
  EXPECT_NE(report.find("C:\\SUB\\B.DOC"), std::string::npos);
  EXPECT_EQ(report.find("C.TXT"), std::string::npos);
  EXPECT_NE(report.find("Duplicates found by comparison of contents using ALIAS mode."),
            std::string::npos);
}

TEST(RunSequence, ModeToggleThenBeginRegroupsWithoutRescanning) {
  harness::TempTree tree;
  tree.File("X/SAME.TXT", "1");
  tree.File("Y/SAME.TXT", "2");
  std::string afterRegroup;
  uint32_t groupsByName = 0;
  // F5 scans and groups by name; then F4 F5 regroups by contents: no group.
  auto result = RunInProcess({"--subst", "C:", tree.path()},
                             {harness::kF5, 'x', harness::kF4, harness::kF5, 'y', harness::kEsc},
                             [&](size_t left) {
                               if (left == 5) groupsByName = scan::GroupCount;
                               if (left == 2) afterRegroup = harness::Row(8);
                             });
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(groupsByName, 1u);
  EXPECT_EQ(scan::GroupCount, 0u);
  EXPECT_NE(afterRegroup.find("NO DUPLICATE FILES FOUND"), std::string::npos) << afterRegroup;
}

TEST(RunSequence, NoMemoryForThePoolIsAStartUpFailure) {
  harness::TempTree tree;
  std::string box;
  platform::SetMemoryLimit(1);
  auto result = RunInProcess({"--subst", "C:", tree.path()}, {'x'},
                             [&](size_t) { box = harness::Row(12); });
  platform::SetMemoryLimit(0);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(box.find("Memory allocation failure.  Program aborted."), std::string::npos) << box;
  EXPECT_NE(result.out.find(" ZUK v1.50 \n\nProblem logging to current disk.\n"), std::string::npos)
      << result.out;
}

TEST(RunSequence, EscDuringTheFirstDriveSkipsTheSecondAndKeepsWhatWasFound) {
  harness::TempTree c, d;
  for (int i = 0; i < 20; ++i) c.File("DIR" + std::to_string(i) + "/SAME.TXT", "c");
  d.File("SAME.TXT", "d");
  int entries = 0;
  scan::SetWalkHook([&] {
    if (++entries == 10) app::AbortRequested = 1;
  });
  uint32_t files = 0, duplicates = 0;
  int rescan = 0;
  auto result = RunInProcess({"--subst", "C:", c.path(), "--subst", "D:", d.path(), "/d=cd"},
                             {harness::kF5, 'x', harness::kEsc}, [&](size_t left) {
                               if (left != 2) return;
                               files = scan::FileCount;
                               duplicates = scan::DuplicateCount;
                               rescan = app::RescanNeeded;
                             });
  scan::SetWalkHook({});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_GT(files, 0u);
  EXPECT_LT(files, 20u);  // the walk stopped in C: and D: was never walked
  EXPECT_EQ(duplicates, files > 1 ? files : 0u);
  EXPECT_EQ(rescan, 1);
}

TEST(RunSequence, NoMoreKeysEndsWithCodeThree) {
  harness::TempTree tree;
  auto result = RunInProcess({"--subst", "C:", tree.path()}, {});
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_NE(result.err.find("zuk:"), std::string::npos);
}

TEST(RunSequence, BinaryRunsUnattendedWithoutATerminal) {
  harness::TempTree tree;
  tree.File("ONE/README.TXT", "one");
  tree.File("TWO/README.TXT", "two");
  auto result = harness::RunBinary({"--subst", "C:", tree.path(), "/l=dupes.dup"}, "");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(tree.Exists("DUPES.DUP"));
  // An existing report is answered from standard input.
  const std::string first = tree.Read("DUPES.DUP");
  tree.File("ONE/README.TXT", "a file now named by its bytes");  // the rows change
  auto again = harness::RunBinary({"--subst", "C:", tree.path(), "/l=dupes.dup"}, "W");
  EXPECT_EQ(again.exitCode, 0) << again.err;
  // W wrote over: one report, whose size row shows the file as it is now.
  const std::string report = tree.Read("DUPES.DUP");
  EXPECT_NE(report, first);
  EXPECT_EQ(report.find("Duplicate file list"), report.rfind("Duplicate file list"));
  EXPECT_NE(report.find("\r\nC:\\ONE\\README.TXT "), std::string::npos) << report;
  EXPECT_NE(report.find("           29       1\r\n"), std::string::npos) << report;
}

}  // namespace

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "console/screen.h"
#include "host/drives.h"
#include "host/testing.h"
#include "scan/run_flags.h"
#include "scan/tables.h"
#include "scan/walk.h"
#include "scan/walk_testing.h"
#include "tests/harness/harness.h"

namespace {

using harness::RunInProcess;

TEST(RunSequence, EscAsTheFirstKeyEndsWithTheBannerAndNoScan) {
  harness::TempTree tree;
  tree.File("A.TXT", "a");
  bool sawScreen = false;
  uint32_t files = 99;
  auto result = RunInProcess({"--subst", "C:", tree.path()}, {harness::kEsc}, [&](size_t) {
    sawScreen = harness::Row(0).find("MERIDOX - V1.50") != std::string::npos;
    files = harness::Running().catalog.Tables.FileCount;
  });
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(sawScreen);
  EXPECT_EQ(files, 0u);
  // "Timing system..." first, then the banner centred from column 35.
  EXPECT_EQ(result.out.rfind("Timing system...", 0), 0u) << result.out;
  EXPECT_NE(result.out.find("\n" + std::string(34, ' ') + " ZUK v1.50 \n\n"), std::string::npos)
      << result.out;
  EXPECT_EQ(result.beeps.front(), 3000);
}

// Unattended runs: a tree, the arguments after --subst, the exit code, and the
// report's rows (the listed paths) or no report at all.
struct Unattended {
  const char* label;
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> args;
  int exitCode;
  const char* report;  // its name in the tree; nullptr when none may be written
  std::multiset<std::string> rows;
  const char* modeLine;  // the report's line naming the comparison
  const char* absent;    // a name the run must not create, or nullptr
};
void PrintTo(const Unattended& u, std::ostream* os) { *os << u.label; }

const char* const kByNames = "Duplicates found by comparison of file NAMES.";
const char* const kByContents = "Duplicates found by comparison of contents using ALIAS mode.";

const Unattended kUnattended[] = {
    {"WritesTheReportAndExitsZero",
     {{"ONE/README.TXT", "one"}, {"TWO/README.TXT", "two"}},
     {"/l=dupes.dup"},
     0,
     "dupes.dup",
     {"C:\\ONE\\README.TXT", "C:\\TWO\\README.TXT"},
     kByNames,
     nullptr},
    {"WithoutDuplicatesWritesNothingAndStillEnds",
     {{"A.TXT", "a"}, {"B.TXT", "b"}},
     {"/l=dupes.dup"},
     0,
     nullptr,
     {},
     nullptr,
     "dupes.dup"},
    {"ThatCannotWriteItsReportEndsWithCodeFour",
     {{"ONE/README.TXT", "one"}, {"TWO/README.TXT", "two"}},
     {"/l=C:\\NODIR\\OUT.LOG"},
     4,
     nullptr,
     {},
     nullptr,
     "NODIR"},
    {"AliasModeFindsIdenticalContentsUnderOtherNames",
     {{"A.TXT", "same bytes"}, {"SUB/B.DOC", "same bytes"}, {"C.TXT", "other byte"}},
     {"/m=alias", "/l=out.log"},
     0,
     "out.log",
     {"C:\\A.TXT", "C:\\SUB\\B.DOC"},
     kByContents,
     nullptr},
};

// The path of every row of a report: the text before the padding of each line
// that starts with a drive.
std::multiset<std::string> RowPaths(const std::string& report) {
  std::multiset<std::string> paths;
  for (size_t at = 0; at < report.size();) {
    size_t end = report.find("\r\n", at);
    if (end == std::string::npos) end = report.size();
    const std::string line = report.substr(at, end - at);
    if (line.rfind("C:\\", 0) == 0) paths.insert(line.substr(0, line.find("  ")));
    at = end + 2;
  }
  return paths;
}

class UnattendedRuns : public testing::TestWithParam<Unattended> {};

TEST_P(UnattendedRuns, EndWithTheirCodeAndTheirRows) {
  const Unattended& u = GetParam();
  harness::TempTree tree;
  for (const auto& [rel, bytes] : u.files) tree.File(rel, bytes);
  std::vector<std::string> args{"--subst", "C:", tree.path()};
  args.insert(args.end(), u.args.begin(), u.args.end());
  auto result = RunInProcess(args, {});
  EXPECT_EQ(result.exitCode, u.exitCode) << result.err;
  if (u.absent != nullptr) {
    EXPECT_FALSE(tree.Exists(u.absent));
  }
  if (u.report == nullptr) return;
  ASSERT_TRUE(tree.Exists(u.report));
  const std::string report = tree.Read(u.report);
  EXPECT_EQ(RowPaths(report), u.rows) << report;
  EXPECT_NE(report.find(std::string("\r\n") + u.modeLine + "\r\n"), std::string::npos) << report;
}

INSTANTIATE_TEST_SUITE_P(Table, UnattendedRuns, testing::ValuesIn(kUnattended),
                         [](const testing::TestParamInfo<Unattended>& info) {
                           return info.param.label;
                         });

// A drive whose directory goes away during an unattended run ends it: when a
// drive to scan went (code 5), or when the start drive went before the report
// (code 4). No report of any name is written, and no queued key is read as a
// command or as part of the name.
TEST(RunSequence, UnattendedRunEndsWhenADriveWentAway) {
  struct Case {
    const char* label;
    const char* removed;  // the drive's directory removed while the other one is walked
    int whileDrive;
    int exitCode;
  } cases[] = {{"drive to scan", "d", 2, 5}, {"start drive", "c", 3, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    harness::TempTree tree, out;
    tree.File("c/ONE/README.TXT", "one");
    tree.File("c/TWO/README.TXT", "two");
    tree.File("d/THREE/README.TXT", "three");
    const std::string removed = tree.Abs(c.removed);
    std::atomic<bool> done = false;  // the hook runs on the walking threads
    harness::SetRunSetup([&](scan::Catalog& catalog) {
      scan::SetWalkHook(catalog, [&] {
        if (host::GetCurrentDrive() == c.whileDrive && !done.exchange(true))
          std::filesystem::remove_all(removed);
      });
    });
    auto result = RunInProcess({"--subst", "C:", tree.Abs("c"), "--subst", "D:", tree.Abs("d"),
                                "--subst", "E:", out.path(), "/d=cd", "/l=E:\\OUT.LOG"},
                               {});
    harness::SetRunSetup({});
    EXPECT_TRUE(done);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_NE(result.err.find(": is not available"), std::string::npos) << result.err;
    EXPECT_TRUE(std::filesystem::is_empty(out.path())) << "a report was written";
  }
}

TEST(RunSequence, ModeToggleThenBeginRegroupsWithoutRescanning) {
  harness::TempTree tree;
  tree.File("X/SAME.TXT", "1");
  tree.File("Y/SAME.TXT", "2");
  std::string afterRegroup;
  uint32_t groupsByName = 0, groupsAtTheEnd = 99;
  // F5 scans and groups by name; then F4 F5 regroups by contents: no group.
  auto result = RunInProcess({"--subst", "C:", tree.path()},
                             {harness::kF5, 'x', harness::kF4, harness::kF5, 'y', harness::kEsc},
                             [&](size_t left) {
                               if (left == 5)
                                 groupsByName = harness::Running().catalog.Tables.GroupCount;
                               if (left == 2) afterRegroup = harness::Row(8);
                               if (left == 1)
                                 groupsAtTheEnd = harness::Running().catalog.Tables.GroupCount;
                             });
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(groupsByName, 1u);
  EXPECT_EQ(groupsAtTheEnd, 0u);
  EXPECT_NE(afterRegroup.find("NO DUPLICATE FILES FOUND"), std::string::npos) << afterRegroup;
}

TEST(RunSequence, NoMemoryForThePoolIsAStartUpFailure) {
  harness::TempTree tree;
  std::string box;
  host::SetMemoryLimit(1);
  auto result =
      RunInProcess({"--subst", "C:", tree.path()}, {'x'}, [&](size_t) { box = harness::Row(12); });
  host::SetMemoryLimit(0);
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
  harness::SetRunSetup([&](scan::Catalog& catalog) {
    scan::SetWalkHook(catalog, [&] {
      if (++entries == 10) catalog.Run.AbortRequested = 1;
    });
  });
  uint32_t files = 0, duplicates = 0;
  int rescan = 0;
  auto result = RunInProcess({"--subst", "C:", c.path(), "--subst", "D:", d.path(), "/d=cd"},
                             {harness::kF5, 'x', harness::kEsc}, [&](size_t left) {
                               if (left != 2) return;
                               files = harness::Running().catalog.Tables.FileCount;
                               duplicates = harness::Running().catalog.Tables.DuplicateCount;
                               rescan = harness::Running().catalog.Run.RescanNeeded;
                             });
  harness::SetRunSetup({});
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
  EXPECT_TRUE(tree.Exists("dupes.dup"));
  // An existing report is answered from standard input.
  const std::string first = tree.Read("dupes.dup");
  tree.File("ONE/README.TXT", "a file now named by its bytes");  // the rows change
  auto again = harness::RunBinary({"--subst", "C:", tree.path(), "/l=dupes.dup"}, "W");
  EXPECT_EQ(again.exitCode, 0) << again.err;
  // W wrote over: one report, whose size row shows the file as it is now.
  const std::string report = tree.Read("dupes.dup");
  EXPECT_NE(report, first);
  EXPECT_EQ(report.find("Duplicate file list"), report.rfind("Duplicate file list"));
  EXPECT_NE(report.find("\r\nC:\\ONE\\README.TXT "), std::string::npos) << report;
  EXPECT_NE(report.find("           29       1\r\n"), std::string::npos) << report;
}

}  // namespace

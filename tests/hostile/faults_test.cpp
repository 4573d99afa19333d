// Faults from below: memory refused when the pool grows and when the index is
// built, an address-space limit on the real binary, and device errors injected
// at the platform boundary at each kind of disk operation.
#include <cerrno>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "host/drives.h"
#include "host/system.h"
#include "host/testing.h"
#include "scan/run_flags.h"
#include "scan/tables_testing.h"
#include "scan/walk.h"
#include "scan/walk_testing.h"
#include "tests/harness/harness.h"
#include "tests/hostile/hostile.h"

namespace {

namespace fs = std::filesystem;
using harness::kEnter;
using harness::kEsc;

constexpr const char* kTooLittleMemory = "Too little memory.  Execution terminated.";

bool ScreenHas(const std::string& text) {
  return console::ScreenText().find(text) != std::string::npos;
}

// The list agrees with the tables: positions inside the index, groups in
// consecutive runs of two or more, tags counted.
std::string ListProblem(const scan::Catalog& catalog) {
  if (catalog.Tables.DuplicateCount > catalog.Tables.FileCount) return "more lines than files";
  if (catalog.Tables.DuplicateCount > 0 && !catalog.Tables.FileIndexExists)
    return "lines without an index";
  uint32_t run = 0;
  int32_t tagged = 0;
  for (uint32_t line = 0; line < catalog.Tables.DuplicateCount; ++line) {
    if (catalog.Tables.DuplicateList[line] >= catalog.Tables.FileCount)
      return "a line past the index";
    const scan::Offset file = catalog.Tables.ListedFile(line);
    tagged += scan::FileTagged(file);
    if (scan::FileGroup(file) == 0) return "a listed file in no group";
    const bool same =
        line > 0 && scan::FileGroup(catalog.Tables.ListedFile(line - 1)) == scan::FileGroup(file);
    if (!same && line > 0 && run < 2) return "a group of one";
    run = same ? run + 1 : 1;
  }
  if (catalog.Tables.DuplicateCount > 0 && run < 2) return "a group of one at the end";
  return tagged == catalog.Tables.TaggedCount ? "" : "tag count off";
}

// Pairs of one name in two directories: `pairs` groups when scanned whole.
void Pairs(harness::TempTree& tree, int pairs) {
  for (int i = 0; i < pairs; ++i)
    for (const char* dir : {"D1/", "D2/"})
      tree.File(std::string(dir) + "FILE_WITH_A_LONGISH_NAME_" + std::to_string(i) + ".DAT", "x");
}

class Memory : public testing::Test {
 protected:
  void TearDown() override { host::SetMemoryLimit(0); }
};

// The pool may not grow past its first block: the walk stops with the message,
// what was found is grouped and usable, and the program goes on to a normal end.
TEST_F(Memory, PoolGrowthRefusedStopsTheWalkAndTheProgramGoesOn) {
  harness::TempTree tree;
  Pairs(tree, 600);  // far more than one 16000-byte block of records
  host::SetMemoryLimit(scan::kPoolStep);
  bool shown = false;
  std::string problem = "never checked";
  uint32_t files = 0;
  const hostile::Session s =
      hostile::Run(hostile::Drives(tree), {harness::kF5, kEnter, kEsc}, [&](size_t left) {
        if (left == 2) shown = ScreenHas(kTooLittleMemory);
        if (left == 1) {
          problem = ListProblem(harness::Running().catalog);
          files = harness::Running().catalog.Tables.FileCount;
        }
      });
  EXPECT_EQ(s.run.exitCode, 0) << s.run.err;
  EXPECT_TRUE(shown) << "no message at the refused growth";
  EXPECT_EQ(problem, "");
  EXPECT_GT(files, 0u);
  EXPECT_LT(files, 1200u);
}

// The index cannot be had: the message, an empty list, the start directory
// current again; a new scan (after the mask dialog resets the tables) is whole.
TEST_F(Memory, IndexRefusedLeavesAnEmptyListAndANewScanRecovers) {
  harness::TempTree tree;
  Pairs(tree, 5);
  bool shown = false, startDirectoryCurrent = false;
  uint32_t linesAfterFailure = 99, linesAfterRescan = 0;
  std::string problem;
  const std::vector<uint16_t> keys = {harness::kF5, kEnter,       harness::kF3,
                                      kEnter,       harness::kF5, kEsc};
  const hostile::Session s = hostile::Run(hostile::Drives(tree), keys, [&](size_t left) {
    if (left == keys.size()) scan::FailNextIndexAllocation(harness::Running().catalog);
    if (left == 5) {
      shown = ScreenHas(kTooLittleMemory);
      startDirectoryCurrent = host::GetCurrentDirParts(harness::Running().catalog.Run.StartDrive) ==
                              harness::Running().catalog.Run.StartDirectoryParts;
    }
    if (left == 4) linesAfterFailure = harness::Running().catalog.Tables.DuplicateCount;
    if (left == 1) {
      linesAfterRescan = harness::Running().catalog.Tables.DuplicateCount;
      problem = ListProblem(harness::Running().catalog);
    }
  });
  EXPECT_EQ(s.run.exitCode, 0) << s.run.err;
  EXPECT_TRUE(shown);
  EXPECT_TRUE(startDirectoryCurrent);
  EXPECT_EQ(linesAfterFailure, 0u);
  EXPECT_EQ(linesAfterRescan, 10u);
  EXPECT_EQ(problem, "");
}

// Memory refused to an unattended run, in each way a pass meets it: nobody sees
// the box, so the run ends with exit code 6 and the memory line, and writes no
// report (the partial one would pass for a whole one).
TEST_F(Memory, EachRefusalEndsAnUnattendedRunWithoutItsReport) {
  const struct {
    const char* label;
    std::function<void()> refuse;  // before the run, after the process reset
  } cases[] = {
      {"pool growth", [] { host::SetMemoryLimit(scan::kPoolStep); }},
      {"the index",
       [] {
         harness::SetRunSetup([](scan::Catalog& catalog) {
           scan::SetWalkHook(catalog, [&catalog] { scan::FailNextIndexAllocation(catalog); });
         });
       }},
      {"the main thread in the walk",
       [] {
         harness::SetRunSetup([](scan::Catalog& catalog) {
           scan::SetWalkHook(catalog, [] { throw std::bad_alloc(); });
         });
       }},
  };
  for (const auto& c : cases) {
    harness::TempTree tree, out;
    Pairs(tree, 600);
    std::vector<std::string> args = hostile::Drives(tree, &out);
    args.insert(args.end(), {"/m=name", "/l=D:\\OUT.LOG"});
    c.refuse();
    const harness::RunResult run = harness::RunInProcess(args, {});
    host::SetMemoryLimit(0);
    harness::SetRunSetup({});
    EXPECT_EQ(run.exitCode, 6) << c.label << ": " << run.err;
    EXPECT_EQ(run.err, "zuk: too little memory to finish the scan; no report written\n") << c.label;
    EXPECT_FALSE(out.Exists("OUT.LOG")) << c.label;
  }
}

std::string LimitPrefix(long megabytes) {
  return "ulimit -v " + std::to_string(megabytes * 1024) + "; exec ";
}

// What a run under a limit may end with: exit 0 and the report of the run
// without the limit, or exit 6, no report and one stderr line naming what ran
// short. "" when the run is one of these, else what it did.
std::string ShortOrWhole(const hostile::Unattended& u, const std::string& whole,
                         const char* shortOf) {
  if (u.run.timedOut) return "timed out";
  if (u.run.exitCode == 0) {
    // The heading holds the time of the run: the rows are compared.
    if (hostile::RowsOf(u.report).rows == hostile::RowsOf(whole).rows && !u.report.empty())
      return "";
    return "exit 0 with another report (" + std::to_string(hostile::RowsOf(u.report).rows.size()) +
           " rows, not " + std::to_string(hostile::RowsOf(whole).rows.size()) + ")";
  }
  if (u.run.exitCode != 6) return "exit " + std::to_string(u.run.exitCode) + ": " + u.run.err;
  if (!u.report.empty()) return "exit 6 with a report";
  const bool oneLine =
      u.run.err.rfind("zuk: ", 0) == 0 && u.run.err.find('\n') == u.run.err.size() - 1;
  if (!oneLine || u.run.err.find(shortOf) == std::string::npos)
    return "exit 6 without its one line on " + std::string(shortOf) + ": " + u.run.err;
  return "";
}

// The real binary under address-space limits from far too small to plenty:
// each run gives the whole report or ends with exit code 6 and says that
// memory ran short; never a signal (a refused thread or allocation), never a
// smaller report or none with exit 0.
TEST(AddressSpaceLimit, TheBinaryGivesTheWholeReportOrSaysMemoryRanShort) {
  if (hostile::kAddressSanitizer) GTEST_SKIP() << "built with AddressSanitizer";
  harness::TempTree tree, out;
  Pairs(tree, 300);
  std::string wrong;
  for (const char* mode : {"/m=name", "/m=alias"}) {
    const std::string whole = hostile::RunUnattended(hostile::Drives(tree), out, mode).report;
    ASSERT_NE(whole, "") << mode;
    for (long megabytes : {8, 16, 24, 32, 48, 64, 96, 128, 192, 256, 320, 384, 512, 768, 1024, 1536,
                           2048, 4096, 6144}) {
      const hostile::Unattended u =
          hostile::RunUnattended(hostile::Drives(tree), out, mode, LimitPrefix(megabytes));
      const std::string problem = ShortOrWhole(u, whole, "memory");
      if (!problem.empty())
        wrong += std::to_string(megabytes) + " MiB " + mode + ": " + problem + "; ";
    }
  }
  EXPECT_EQ(wrong, "");
}

// No thread can be started (a process limit of one for the user): the walk
// reads every directory itself and the leader loop does the workers' reading,
// so the report is the whole one. As root the run is made as "nobody", since
// the process limit does not hold for root.
TEST(ThreadsRefused, TheRunDoesTheWorkersPartItselfAndGivesTheWholeReport) {
  if (std::system("command -v prlimit >/dev/null 2>&1") != 0) GTEST_SKIP() << "no prlimit";
  const bool root = hostile::RunningAsRoot();
  if (root && std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv";
  harness::TempTree tree, out;
  Pairs(tree, 300);
  for (int k = 0; k < 3; ++k)
    tree.File("LARGE/L" + std::to_string(k) + ".BIN", std::string(200000, 'z'));
  fs::permissions(tree.path(), fs::perms::all, fs::perm_options::add);
  fs::permissions(out.path(), fs::perms::all, fs::perm_options::add);
  const std::string prefix =
      std::string(root ? "exec setpriv --reuid=nobody --regid=nogroup "
                         "--clear-groups "
                       : "exec ") +
      "prlimit --nproc=1:1 " +
      // LeakSanitizer checks at exit from a thread of its own, which
      // the limit refuses; the run itself is still checked.
      std::string(hostile::kAddressSanitizer ? "env ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 "
                                             : "");
  for (const char* mode : {"/m=name", "/m=alias"}) {
    const hostile::Unattended whole = hostile::RunUnattended(hostile::Drives(tree), out, mode);
    ASSERT_EQ(whole.run.exitCode, 0) << whole.run.err;
    const hostile::Unattended u = hostile::RunUnattended(hostile::Drives(tree), out, mode, prefix);
    EXPECT_EQ(u.run.exitCode, 0) << mode << ": " << u.run.err;
    EXPECT_EQ(hostile::RowsOf(u.report).rows, hostile::RowsOf(whole.report).rows) << mode;
    EXPECT_GE(hostile::RowsOf(u.report).rows.size(), 600u) << mode;
  }
}

// A limit too small for the tree: the error box of an unattended run is seen
// by nobody, so the run ends at once with exit code 6 and one stderr line
// saying that memory ran short.
TEST(AddressSpaceLimit, AnUnattendedRunWithoutItsReportSaysWhy) {
  if (hostile::kAddressSanitizer) GTEST_SKIP() << "built with AddressSanitizer";
  harness::TempTree tree, out;
  hostile::LongNamesTree(tree, 6000);
  for (long megabytes : {8, 12, 16}) {
    const hostile::Unattended u =
        hostile::RunUnattended(hostile::Drives(tree), out, "/m=name", LimitPrefix(megabytes));
    EXPECT_EQ(u.run.exitCode, 6) << megabytes << " MiB: " << u.run.err;
    EXPECT_EQ(u.report, "") << megabytes << " MiB";
    EXPECT_EQ(ShortOrWhole(u, "", "memory"), "") << megabytes << " MiB";
  }
}

// ---- Device errors -----------------------------------------------------------

struct Injection {
  const char* label;
  std::vector<uint16_t> keys;
  size_t injectAt;    // keys left when the fault starts
  size_t checkAt;     // keys left when the screen and the flag are looked at
  const char* shown;  // text on the screen then ("" for none in particular)
  bool flagSet;       // DiskErrorFlag then
};
void PrintTo(const Injection& i, std::ostream* os) { *os << i.label; }

const Injection kInjections[] = {
    // F5 logs in to the drive first: the log-in is refused.
    {"LogIn", {harness::kF5, kEnter, kEsc}, 3, 2, "Can't log to drive.", false},
    {"Delete", {harness::kF5, harness::kF8, kEsc}, 2, 1, "File does not exist", true},
    // After the dialog's own log-in, at the look-up of the typed name.
    {"Report",
     {harness::kF5, harness::kF9, kEnter, kEnter, kEsc, kEsc},
     4,
     3,
     "Unable to open the given file:",
     true},
    {"View",
     {harness::kF5, harness::kF10, kEnter, kEsc},
     3,
     2,
     "The viewer couldn't open that file",
     true},
    {"Compare",
     {harness::kF5, harness::kF6, harness::kDown, harness::kF7, kEsc},
     2,
     1,
     "Cannot open marked file.  Compare aborted",
     true},
    {"RegroupByContents",
     {harness::kF5, harness::kF4, harness::kF5, kEsc},
     2,
     1,
     "NO DUPLICATE FILES FOUND",
     false},
};

class DeviceErrors : public testing::TestWithParam<Injection> {
 protected:
  void TearDown() override { host::InjectHostError(0); }
};

TEST_P(DeviceErrors, SetTheFlagAndAreReportedAsTheCommandSays) {
  const Injection& c = GetParam();
  harness::TempTree tree;
  Pairs(tree, 2);
  bool shown = false;
  int flag = -1;
  std::string problem;
  const hostile::Session s = hostile::Run(hostile::Drives(tree), c.keys, [&](size_t left) {
    if (left == c.injectAt) host::InjectHostError(EIO);
    if (left == c.checkAt) {
      shown = ScreenHas(c.shown);
      flag = host::DiskErrorFlag;
      host::InjectHostError(0);
      problem = ListProblem(harness::Running().catalog);
    }
  });
  EXPECT_EQ(s.run.exitCode, 0) << s.run.err;
  EXPECT_TRUE(shown) << "not on the screen: " << c.shown;
  if (c.flagSet) {
    EXPECT_EQ(flag, 1);
  }
  EXPECT_EQ(problem, "");
  EXPECT_EQ(s.rawCell, "");
  // Nothing was lost on the way.
  for (int i = 0; i < 2; ++i)
    for (const char* dir : {"D1/", "D2/"})
      EXPECT_TRUE(
          tree.Exists(std::string(dir) + "FILE_WITH_A_LONGISH_NAME_" + std::to_string(i) + ".DAT"));
}

INSTANTIATE_TEST_SUITE_P(Table, DeviceErrors, testing::ValuesIn(kInjections),
                         [](const testing::TestParamInfo<Injection>& info) {
                           return info.param.label;
                         });

// A device error part way through the walk ends the levels that meet it and sets
// the flag; an ordinary error (a name gone) does not. Either way the pass goes
// on to the grouping and the program to its end.
TEST(DeviceErrorsInTheWalk, OnlyTheDeviceKindSetsTheFlagAndThePassGoesOn) {
  for (const int err : {EIO, ENOENT}) {
    harness::TempTree tree;
    Pairs(tree, 3);
    tree.File("D3/MORE/X.DAT", "x");
    int entries = 0, flag = -1;
    harness::SetRunSetup([&](scan::Catalog& catalog) {
      scan::SetWalkReaders(catalog, 0);
      scan::SetWalkHook(catalog, [&] {
        ++entries;
        if (entries == 1) {
          host::DiskErrorFlag = 0;
          host::InjectHostError(err);
        }
        if (entries == 3) {
          flag = host::DiskErrorFlag;
          host::InjectHostError(0);
        }
      });
    });
    std::string problem = "never checked";
    const hostile::Session s =
        hostile::Run(hostile::Drives(tree), {harness::kF5, kEsc}, [&](size_t left) {
          if (left == 1) problem = ListProblem(harness::Running().catalog);
        });
    harness::SetRunSetup({});
    host::InjectHostError(0);
    EXPECT_EQ(s.run.exitCode, 0) << s.run.err;
    EXPECT_GE(entries, 3);
    EXPECT_EQ(flag, err == EIO ? 1 : 0) << "error " << err;
    EXPECT_EQ(problem, "");
  }
}

}  // namespace

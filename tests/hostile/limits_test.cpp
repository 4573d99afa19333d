// The real binary under the host's limits (open files, address space), run
// unattended on trees with groups: every run gives the report of the run
// without the limit, or ends with exit code 6 and one stderr line naming what
// ran short. Never a signal, never exit 0 with fewer groups or no report.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console/screen.h"
#include "host/testing.h"
#include "scan/tables.h"
#include "scan/walk_testing.h"
#include "tests/harness/harness.h"
#include "tests/hostile/hostile.h"

namespace {

// A tree with breadth and depth: four levels of four directories, copies
// spread over them (the open directories of a walk and of the reads add up),
// and a few larger files with copies, read in many blocks.
void GroupsTree(harness::TempTree& tree) {
  for (int leaf = 0; leaf < 256; ++leaf) {
    std::string dir;
    for (int level = 3; level >= 0; --level)
      dir += std::string(1, char('A' + level)) + std::to_string(leaf >> (2 * level) & 3) + "/";
    for (int f = 0; f < 3; ++f)
      tree.File(dir + "F" + std::to_string(f) + ".DAT",
                "contents " + std::to_string(leaf / 2) + std::to_string(f));
  }
  for (int k = 0; k < 4; ++k)
    tree.File("LARGE/L" + std::to_string(k) + ".BIN",
              std::string(300000 + k % 2, char('a' + k % 2)));
}

// Three names in two directories, each pair of one contents: the smallest
// tree with groups in both modes.
void FewTree(harness::TempTree& tree) {
  for (const char* dir : {"A/", "B/"})
    for (const char* name : {"X", "Y", "Z"}) tree.File(std::string(dir) + name + ".DAT", name);
}

// `files` files in directories of 50, their names taken from 300 and their
// contents from 400, so that both modes find groups throughout.
void FilesTree(harness::TempTree& tree, int files) {
  for (int i = 0; i < files; ++i)
    tree.File("D" + std::to_string(i / 50) + "/FILE" + std::to_string(i % 300) + ".DAT",
              "c" + std::to_string(i % 400));
}

// `levels` nested directories of 100-byte names below `base`, a pair of
// copies at the top, in the middle and at the bottom. Made one step at a time:
// no path string reaches the bottom.
void MakeChain(const std::string& base, int levels) {
  int dir = open(base.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i <= levels && dir >= 0; ++i) {
    if (i == 0 || i == levels / 2 || i == levels)
      for (const char* name : {"SAME.DAT", "COPY.DAT"}) {
        const int file = openat(dir, name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(file, 0);
        ASSERT_EQ(write(file, "deep", 4), 4);
        close(file);
      }
    if (i == levels) break;
    std::string name = "L" + std::to_string(i) + "_";
    name.resize(100, 'x');
    mkdirat(dir, name.c_str(), 0755);
    const int next = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    close(dir);
    dir = next;
  }
  if (dir >= 0) close(dir);
}

// Removes the chain bottom up holding one descriptor at a time (remove_all
// builds whole paths and stops at PATH_MAX).
void RemoveChain(const std::string& base) {
  int dir = open(base.c_str(), O_RDONLY | O_DIRECTORY);
  std::vector<std::string> names;
  for (;;) {
    std::string sub;
    DIR* listing = fdopendir(dup(dir));
    while (dirent* entry = readdir(listing)) {
      const std::string n = entry->d_name;
      if (n == "." || n == "..") continue;
      if (entry->d_type == DT_DIR)
        sub = n;
      else
        unlinkat(dir, n.c_str(), 0);
    }
    closedir(listing);
    if (sub.empty()) break;
    const int next = openat(dir, sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (next < 0) break;
    close(dir);
    dir = next;
    names.push_back(sub);
  }
  while (!names.empty()) {
    const int parent = openat(dir, "..", O_RDONLY | O_DIRECTORY);
    close(dir);
    dir = parent;
    unlinkat(dir, names.back().c_str(), AT_REMOVEDIR);
    names.pop_back();
  }
  close(dir);
}

enum class Tree { Groups, Few, Deep, Files600, Files5000 };
enum class Allowed { WholeOnly, WholeOrShort };

struct Limit {
  const char* label;
  Tree tree;
  const char* prefix;   // shell text before the binary
  const char* shortOf;  // what the stderr line names when it ran short
  Allowed allowed;
  bool parentsClosed = false;  // the descriptors from 3 to 9 closed before the limit
};
void PrintTo(const Limit& l, std::ostream* os) { *os << l.label; }

const Limit kLimits[] = {
    // Below 16 open files the run may end short (the drives' directories, the
    // report's descriptor and the terminal's take their part first), but only
    // with exit 6 and the handles line: never a drive or a report name taken
    // for a bad one, never a smaller report. Under 4, or with a descriptor
    // left open by the parent at 4, the loader itself finds none for the
    // libraries: the parent's are closed first (Files20Inherited keeps them).
    {"Files4", Tree::Groups, "ulimit -n 4; ", "file handles", Allowed::WholeOrShort, true},
    {"Files5", Tree::Groups, "ulimit -n 5; ", "file handles", Allowed::WholeOrShort, true},
    {"Files6", Tree::Groups, "ulimit -n 6; ", "file handles", Allowed::WholeOrShort, true},
    {"Files7", Tree::Groups, "ulimit -n 7; ", "file handles", Allowed::WholeOrShort, true},
    {"Files8", Tree::Groups, "ulimit -n 8; ", "file handles", Allowed::WholeOrShort, true},
    {"Files10", Tree::Groups, "ulimit -n 10; ", "file handles", Allowed::WholeOrShort, true},
    {"Files12", Tree::Groups, "ulimit -n 12; ", "file handles", Allowed::WholeOrShort, true},
    {"Files14", Tree::Groups, "ulimit -n 14; ", "file handles", Allowed::WholeOrShort, true},
    {"FewFiles4", Tree::Few, "ulimit -n 4; ", "file handles", Allowed::WholeOrShort, true},
    {"FewFiles5", Tree::Few, "ulimit -n 5; ", "file handles", Allowed::WholeOrShort, true},
    {"FewFiles7", Tree::Few, "ulimit -n 7; ", "file handles", Allowed::WholeOrShort, true},
    {"FewFiles9", Tree::Few, "ulimit -n 9; ", "file handles", Allowed::WholeOrShort, true},
    {"FewFiles11", Tree::Few, "ulimit -n 11; ", "file handles", Allowed::WholeOrShort, true},
    // From 16 open files up the workers share what there is: the whole report.
    {"Files16", Tree::Groups, "ulimit -n 16; ", "file handles", Allowed::WholeOnly},
    {"Files20", Tree::Groups, "ulimit -n 20; ", "file handles", Allowed::WholeOnly},
    // Descriptors left open by the parent take numbers below the limit too.
    {"Files20Inherited", Tree::Groups, "exec 8</dev/null 9</dev/null; ulimit -n 20; ",
     "file handles", Allowed::WholeOnly},
    {"Files32", Tree::Groups, "ulimit -n 32; ", "file handles", Allowed::WholeOnly},
    {"Files64", Tree::Groups, "ulimit -n 64; ", "file handles", Allowed::WholeOnly},
    {"Files128", Tree::Groups, "ulimit -n 128; ", "file handles", Allowed::WholeOnly},
    {"Memory24M", Tree::Groups, "ulimit -v 24576; ", "memory", Allowed::WholeOrShort},
    {"Memory32M", Tree::Groups, "ulimit -v 32768; ", "memory", Allowed::WholeOrShort},
    {"Memory48M", Tree::Groups, "ulimit -v 49152; ", "memory", Allowed::WholeOrShort},
    {"Memory64M", Tree::Groups, "ulimit -v 65536; ", "memory", Allowed::WholeOrShort},
    {"Memory96M", Tree::Groups, "ulimit -v 98304; ", "memory", Allowed::WholeOrShort},
    {"Memory128M", Tree::Groups, "ulimit -v 131072; ", "memory", Allowed::WholeOrShort},
    {"Memory256M", Tree::Groups, "ulimit -v 262144; ", "memory", Allowed::WholeOnly},
    // The pool grows as far as the limit allows: these trees peak at 5 to 7 MiB
    // resident (R) in either mode and get the whole report at 2R + 24 MiB.
    {"Files600Memory35M", Tree::Files600, "ulimit -v 35840; ", "memory", Allowed::WholeOnly},
    {"Files5000Memory37M", Tree::Files5000, "ulimit -v 37888; ", "memory", Allowed::WholeOnly},
    // 3,000 levels of 100-byte names: paths of 300 KB, and the whole report.
    {"Deep3000Memory256M", Tree::Deep, "ulimit -v 262144; ", "memory", Allowed::WholeOnly},
    {"Deep3000Files16", Tree::Deep, "ulimit -n 16; ", "file handles", Allowed::WholeOnly},
};

class Limits : public testing::TestWithParam<Limit> {};

TEST_P(Limits, GiveTheWholeReportOrSayWhatRanShort) {
  if (hostile::kAddressSanitizer) GTEST_SKIP() << "built with AddressSanitizer";
  const Limit& limit = GetParam();
  harness::TempTree tree, out;
  if (limit.tree == Tree::Groups)
    GroupsTree(tree);
  else if (limit.tree == Tree::Few)
    FewTree(tree);
  else if (limit.tree == Tree::Deep)
    MakeChain(tree.path(), 3000);
  else
    FilesTree(tree, limit.tree == Tree::Files600 ? 600 : 5000);
  for (const char* mode : {"/m=name", "/m=alias"}) {
    const hostile::Unattended whole = hostile::RunUnattended(hostile::Drives(tree), out, mode);
    const std::vector<std::string> rows = hostile::RowsOf(whole.report).rows;
    ASSERT_EQ(whole.run.exitCode, 0) << mode << ": " << whole.run.err;
    ASSERT_GE(rows.size(), 6u) << mode;
    const std::string prefix =
        std::string(limit.parentsClosed ? "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; " : "") +
        limit.prefix;
    const hostile::Unattended u = hostile::RunUnattended(hostile::Drives(tree), out, mode, prefix);
    ASSERT_FALSE(u.run.timedOut) << mode;
    if (u.run.exitCode == 0) {
      EXPECT_EQ(hostile::RowsOf(u.report).rows, rows) << mode << ": " << u.run.err;
      continue;
    }
    EXPECT_EQ(limit.allowed, Allowed::WholeOrShort)
        << mode << ": exit " << u.run.exitCode << ", " << u.run.err;
    EXPECT_EQ(u.run.exitCode, 6) << mode << ": " << u.run.err;
    EXPECT_EQ(u.report, "") << mode;
    EXPECT_EQ(u.run.err.rfind("zuk: ", 0), 0u) << mode << ": " << u.run.err;
    EXPECT_EQ(u.run.err.find('\n'), u.run.err.size() - 1) << mode << ": one line: " << u.run.err;
    EXPECT_NE(u.run.err.find(limit.shortOf), std::string::npos) << mode << ": " << u.run.err;
  }
  if (limit.tree == Tree::Deep) RemoveChain(tree.path());
}

// The path field shows a deep directory from the end of its path alone: the
// same cells as fitting the whole path, with names of wide and accented
// characters cut at every place along the field's edge.
TEST(DeepPaths, TheFieldShowsTheSameFromThePathsEndAlone) {
  harness::TempTree tree;
  std::string rel;
  for (int level = 0; level < 60; ++level) {
    rel += std::string(static_cast<size_t>(level % 7), 'a') +
           (level % 2 ? "\xE4\xB8\xAD" : "\xC3\xA9") + std::to_string(level) + "/";
    if (level % 3 == 0)
      for (const char* name : {"ONE.DAT", "TWO.DAT"}) tree.File(rel + name, "same");
  }
  tree.File("TOP/ONE.DAT", "same");
  std::string problem;
  uint32_t checked = 0;
  hostile::Run(hostile::Drives(tree), hostile::ScanAndWalkList(true, 3), [&](size_t left) {
    if (left != 1) return;
    for (uint32_t line = 0; line < harness::Running().catalog.Tables.DuplicateCount; ++line) {
      const scan::Offset dir =
          scan::FileDirectory(harness::Running().catalog.Tables.ListedFile(line));
      for (int cells : {1, 2, 5, 64}) {
        const std::string whole = console::FitTextTail(scan::DirectoryPath(dir), cells);
        const std::string tail = console::FitTextTail(
            scan::DirectoryPathTail(dir, console::FitTextTailBytes(cells)), cells);
        if (whole != tail)
          problem += "line " + std::to_string(line) + " at " + std::to_string(cells) + "; ";
        ++checked;
      }
    }
  });
  EXPECT_EQ(problem, "");
  EXPECT_GE(checked, 4u * 20);
}

INSTANTIATE_TEST_SUITE_P(Table, Limits, testing::ValuesIn(kLimits),
                         [](const testing::TestParamInfo<Limit>& info) {
                           return info.param.label;
                         });

// ---- Handles refused at a chosen open ---------------------------------------

// The walk opens directories and the content engine files (and directories):
// a refusal with EMFILE is put at a chosen open of one kind, once or for good.
// Refused once, the reader that met it leaves the directory to the walk and
// the worker waits for handles and runs its job again, so the report is the
// whole one; refused for good, the run ends with exit 6 and the handles line.
// Neither may take the refusal for an empty directory or an unreadable file.
enum class Outcome { Whole, Short };

struct Refusal {
  const char* label;
  const char* mode;
  bool files;  // opens of files (the content engine) or of directories (the walk)
  int skip;    // opens that succeed first
  int count;   // refused opens then; -1 for all
  Outcome outcome;
};
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.label; }

const Refusal kRefusals[] = {
    {"WalkRefusedOnce", "/m=name", false, 0, 1, Outcome::Whole},
    {"WalkRefusedOnceLater", "/m=name", false, 40, 1, Outcome::Whole},
    {"WalkRefusedFromThenOn", "/m=name", false, 0, -1, Outcome::Short},
    {"WalkRefusedLaterOn", "/m=name", false, 40, -1, Outcome::Short},
    {"ContentsRefusedOnce", "/m=alias", true, 0, 1, Outcome::Whole},
    {"ContentsRefusedOnceLater", "/m=alias", true, 200, 1, Outcome::Whole},
    {"ContentsRefusedFromThenOn", "/m=alias", true, 0, -1, Outcome::Short},
    {"ContentsRefusedLaterOn", "/m=alias", true, 200, -1, Outcome::Short},
};

class HandlesRefused : public testing::TestWithParam<Refusal> {
 protected:
  void TearDown() override {
    harness::SetRunSetup({});
    host::InjectHandleShortage(false, 0, 0);
    host::InjectHandleShortage(true, 0, 0);
  }
};

TEST_P(HandlesRefused, TheRecoveryGivesTheWholeReportOrSaysHandlesRanShort) {
  const Refusal& r = GetParam();
  harness::TempTree tree, out;
  GroupsTree(tree);
  // More directories than the readers may read ahead of the walk (2,048): some
  // are opened after the walk's first entry however fast the readers are.
  if (!r.files)
    for (int i = 0; i < 2500; ++i) tree.Dir("WIDE/W" + std::to_string(i));
  std::vector<std::string> args = hostile::Drives(tree, &out);
  args.insert(args.end(), {r.mode, "/l=D:\\OUT.LOG"});
  const harness::RunResult whole = harness::RunInProcess(args, {});
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  const std::vector<std::string> rows = hostile::RowsOf(out.Read("OUT.LOG")).rows;
  ASSERT_GE(rows.size(), 700u);
  hostile::fs::remove(out.Abs("OUT.LOG"));
  // Directories: counted from the walk's first entry on, once the drives are
  // logged in to. Files: only the content engine opens them.
  if (r.files)
    host::InjectHandleShortage(true, r.skip, r.count);
  else
    harness::SetRunSetup([&r](scan::Catalog& catalog) {
      scan::SetWalkHook(catalog, [&r, started = false]() mutable {
        if (!started) host::InjectHandleShortage(false, r.skip, r.count);
        started = true;
      });
    });
  const harness::RunResult run = harness::RunInProcess(args, {});
  TearDown();
  const std::string report = out.Exists("OUT.LOG") ? out.Read("OUT.LOG") : "";
  if (r.outcome == Outcome::Whole) {
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(hostile::RowsOf(report).rows, rows);
    return;
  }
  EXPECT_EQ(run.exitCode, 6) << run.err;
  EXPECT_EQ(report, "");
  EXPECT_EQ(run.err,
            "zuk: too few file handles to finish the scan (see ulimit -n); no report written\n");
}

// NAME opens no file: with every open of a file refused, the scan is whole
// and only the report's own open fails. The run ends with exit 6 and a line
// naming file handles, the old report as it was, not as a report that could
// not be opened (exit 4).
TEST(ReportHandleRefused, EndsTheRunWithTheHandlesLine) {
  harness::TempTree tree, out;
  FewTree(tree);
  out.File("OUT.LOG", "old report");
  std::vector<std::string> args = hostile::Drives(tree, &out);
  args.insert(args.end(), {"--overwrite", "/l=D:\\OUT.LOG"});
  host::InjectHandleShortage(true, 0, -1);
  const harness::RunResult run = harness::RunInProcess(args, {});
  host::InjectHandleShortage(true, 0, 0);
  EXPECT_EQ(run.exitCode, 6) << run.err;
  EXPECT_EQ(run.err,
            "zuk: too few file handles to write the report (see ulimit -n); no report written\n");
  EXPECT_EQ(out.Read("OUT.LOG"), "old report");
}

INSTANTIATE_TEST_SUITE_P(Table, HandlesRefused, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& info) {
                           return info.param.label;
                         });

}  // namespace

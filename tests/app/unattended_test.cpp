// Unattended runs of the real binary with no terminal, as cron starts them: what
// they write, where, and how they end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scan/walk.h"
#include "scan/walk_testing.h"
#include "tests/harness/harness.h"

namespace {

namespace fs = std::filesystem;
using harness::RunBinary;
using harness::RunResult;

void TwoCopies(harness::TempTree& tree, const std::string& under = "") {
  tree.File(under + "ONE/README.TXT", "one");
  tree.File(under + "TWO/README.TXT", "two");
}

std::vector<std::string> Subst(const harness::TempTree& tree, std::vector<std::string> more) {
  std::vector<std::string> args{"--subst", "C:", tree.path()};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

size_t Lines(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// Every problem is one line starting "zuk: ".
void ExpectOneProblemLine(const RunResult& run, const std::string& part) {
  EXPECT_EQ(Lines(run.err), 1u) << run.err;
  EXPECT_EQ(run.err.rfind("zuk: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(part), std::string::npos) << run.err;
}

TEST(Unattended, ASuccessfulNightWritesNothingButTheReport) {
  harness::TempTree tree;
  TwoCopies(tree);
  const RunResult run = RunBinary(Subst(tree, {"/l=dupes.txt"}), "");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "") << "no Timing system..., no banner";
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(tree.Exists("dupes.txt"));
  EXPECT_FALSE(tree.Exists("DUPES.TXT"));
}

// Names typed in either case find the host's own directories and files.
TEST(Unattended, TypedNamesFindExistingNamesInAnyCase) {
  struct Case {
    std::string arg, written;
    std::vector<std::string> absent;
  } cases[] = {
      {"/l=C:\\reports\\dupes.txt", "reports/dupes.txt", {"reports/DUPES.TXT"}},
      {"/l=C:\\REPORTS\\DUPES.TXT", "reports/DUPES.TXT", {}},
      {"/l=report.txt", "Report.txt", {"report.txt", "REPORT.TXT"}},
  };
  for (const Case& c : cases) {
    harness::TempTree tree;
    TwoCopies(tree);
    tree.Dir("reports");
    tree.File("Report.txt", "old");
    const RunResult run = RunBinary(Subst(tree, {"--overwrite", c.arg}), "");
    EXPECT_EQ(run.exitCode, 0) << c.arg << run.err;
    EXPECT_NE(tree.Read(c.written).find("C:\\ONE\\README.TXT"), std::string::npos) << c.arg;
    for (const std::string& name : c.absent) EXPECT_FALSE(tree.Exists(name)) << c.arg << name;
  }
}

TEST(Unattended, ADirectoryNamedInAnyCaseIsRefused) {
  harness::TempTree tree;
  TwoCopies(tree);
  tree.Dir("dirx");
  const RunResult run = RunBinary(Subst(tree, {"/l=DIRX"}), "");
  EXPECT_EQ(run.exitCode, 1);
  ExpectOneProblemLine(run, "DIRX is a Directory.");
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(fs::is_directory(tree.Abs("dirx")));
  EXPECT_EQ(std::distance(fs::directory_iterator(tree.path()), fs::directory_iterator()), 3);
}

TEST(Unattended, ARelativeNameFromOutsideEveryDriveLandsInTheWorkingDirectory) {
  harness::TempTree home;
  TwoCopies(home, "Pictures/");
  const RunResult run =
      RunBinary({"--subst", "C:", home.Abs("Pictures"), "/l=dupes.txt"}, "", home.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(home.Exists("dupes.txt"));
  EXPECT_FALSE(home.Exists("Pictures/dupes.txt"));
  EXPECT_FALSE(home.Exists("Pictures/DUPES.TXT"));
}

TEST(Unattended, AHostPathIsAHostPath) {
  harness::TempTree tree;
  // What counts is the leading "/", not how long TMPDIR makes the name.
  harness::TempTree out(harness::ShortParent());
  TwoCopies(tree);
  const RunResult run = RunBinary(Subst(tree, {"/l=" + out.Abs("nightly.log")}), "");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(out.Exists("nightly.log"));
}

// The existing report's question: answered in advance, or exit 3 naming it.
TEST(Unattended, AnExistingReportIsOverwrittenOrAppendedAsTheOptionSays) {
  harness::TempTree tree;
  TwoCopies(tree);
  tree.File("r.log", "old\r\n");
  const RunResult asked = RunBinary(Subst(tree, {"/l=r.log"}), "");
  EXPECT_EQ(asked.exitCode, 3);
  ExpectOneProblemLine(asked, "R.LOG");
  EXPECT_NE(asked.err.find("--overwrite"), std::string::npos) << asked.err;
  EXPECT_EQ(asked.out, "");
  EXPECT_EQ(tree.Read("r.log"), "old\r\n");

  const RunResult appended = RunBinary(Subst(tree, {"--append", "/l=r.log"}), "");
  EXPECT_EQ(appended.exitCode, 0) << appended.err;
  EXPECT_EQ(appended.out + appended.err, "");
  const std::string both = tree.Read("r.log");
  EXPECT_EQ(both.rfind("old\r\n\f", 0), 0u);

  const RunResult over = RunBinary(Subst(tree, {"--overwrite", "/l=r.log"}), "");
  EXPECT_EQ(over.exitCode, 0) << over.err;
  const std::string now = tree.Read("r.log");
  EXPECT_EQ(now.find("old"), std::string::npos);
  EXPECT_EQ(now.find('\f'), std::string::npos);
  EXPECT_NE(now.find("C:\\ONE\\README.TXT"), std::string::npos);

  // The default name is answered the same way.
  tree.File("ZUKLIST.LOG", "old\r\n");
  const RunResult byDefault = RunBinary(Subst(tree, {"--overwrite", "/l="}), "");
  EXPECT_EQ(byDefault.exitCode, 0) << byDefault.err;
  EXPECT_EQ(tree.Read("ZUKLIST.LOG").find("old"), std::string::npos);
}

TEST(Unattended, ALinkAsTheReportIsRefusedAndNothingIsWritten) {
  harness::TempTree tree, elsewhere;
  TwoCopies(tree);
  elsewhere.File("target.log", "keep");
  fs::create_symlink(elsewhere.Abs("target.log"), tree.Abs("link.log"));
  fs::create_symlink(elsewhere.Abs("gone.log"), tree.Abs("dangling.log"));
  for (const char* name : {"link.log", "dangling.log"}) {
    for (const char* answer : {"--overwrite", "--append"}) {
      const RunResult run = RunBinary(Subst(tree, {answer, std::string("/l=") + name}), "");
      EXPECT_EQ(run.exitCode, 4) << name;
      EXPECT_NE(run.err.find("zuk: Unable to open the given file: "), std::string::npos) << run.err;
      EXPECT_NE(run.err.find("symbolic link"), std::string::npos) << run.err;
      EXPECT_EQ(Lines(run.err), 1u) << run.err;
    }
  }
  EXPECT_EQ(elsewhere.Read("target.log"), "keep");
  EXPECT_FALSE(elsewhere.Exists("gone.log"));
  EXPECT_TRUE(fs::is_symlink(tree.Abs("link.log")));
}

// A refusal ends the run with its code; no queued key becomes a command.
TEST(Unattended, FailuresEndWithTheirOwnCodeAndOneLine) {
  harness::TempTree tree;
  TwoCopies(tree);
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string says;
  } cases[] = {
      {{"/d=q", "/l=out.log"}, 5, "'/d=q': drive Q: is not available"},
      {{"/d=cq", "/l=out.log"}, 5, "drive Q: is not available"},
      {{"/l=C:\\NODIR\\OUT.LOG"}, 4, "Unable to open the given file: C:\\NODIR\\OUT.LOG"},
  };
  for (const Case& c : cases) {
    const RunResult run = RunBinary(Subst(tree, c.args), "");
    EXPECT_EQ(run.exitCode, c.code) << c.args[0];
    ExpectOneProblemLine(run, c.says);
    EXPECT_EQ(run.err.find("No duplicate files"), std::string::npos);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(tree.Exists("out.log"));
  EXPECT_FALSE(tree.Exists("OUT.LOG"));
}

// A drive that goes away between the start and its walk ends the night with 5,
// before any queued key is read as a command.
TEST(Unattended, ADriveThatCannotBeReadWhenItsTurnComesEndsTheRun) {
  harness::TempTree c, d;
  TwoCopies(c);
  d.File("X.TXT", "x");
  const std::string gone = d.path() + ".gone";
  scan::SetWalkHook([&] {
    std::error_code ec;
    if (fs::exists(d.path(), ec)) fs::rename(d.path(), gone, ec);
  });
  const RunResult run = harness::RunInProcess(
      {"--subst", "C:", c.path(), "--subst", "D:", d.path(), "/d=cd", "/l=out.log"}, {});
  scan::SetWalkHook({});
  std::error_code ec;
  fs::rename(gone, d.path(), ec);
  EXPECT_EQ(run.exitCode, 5);
  ExpectOneProblemLine(run, "D: is not available");
  EXPECT_FALSE(c.Exists("out.log"));
  EXPECT_EQ(run.beeps, std::vector<int>{3000}) << "the start-up beep only: no key refused";
}

TEST(Unattended, NoDuplicatesIsASuccessThatLeavesTheOldReport) {
  harness::TempTree tree;
  tree.File("A.TXT", "a");
  tree.File("B.TXT", "b");
  tree.File("dupes.log", "last night's report");
  const RunResult run = RunBinary(Subst(tree, {"--overwrite", "/l=dupes.log"}), "");
  EXPECT_EQ(run.exitCode, 0);
  ExpectOneProblemLine(run, "No duplicate files found");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(tree.Read("dupes.log"), "last night's report");
}

TEST(Unattended, CommandLineErrorsNameTheArgument) {
  harness::TempTree tree;
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"/x=1"}, "'/x=1'"},
      {{"/m=fast"}, "'/m=fast': Syntax error in '/m=' option."},
      {{"/l=C:"}, "'/l=C:': Bad output filename."},
      {{"--overwrite"}, "'--overwrite'"},
      {{"--overwrite", "--append", "/l=x"}, "'--append'"},
  };
  for (const Case& c : cases) {
    const RunResult run = RunBinary(Subst(tree, c.args), "");
    EXPECT_EQ(run.exitCode, 1) << c.args[0];
    ExpectOneProblemLine(run, c.says);
    EXPECT_EQ(run.out, "") << "the usage screen is for a terminal";
  }
  for (const char* help : {"-h", "--help"}) {
    const RunResult run = RunBinary({help}, "");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("Usage: ZUK [options]"), std::string::npos) << help;
    EXPECT_NE(run.out.find("--overwrite"), std::string::npos) << help;
    EXPECT_NE(run.out.find("Exit codes"), std::string::npos) << help;
  }
}

}  // namespace

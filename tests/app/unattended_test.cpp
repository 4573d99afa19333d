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

// The two files share a name but not their contents, so the reports expected below come from
// matching names. The prefix is joined as it stands and must end in a slash, as "Pictures/" does.
void TwoCopies(harness::TempTree& tree, const std::string& under = "") {
  tree.File(under + "ONE/README.TXT", "one");
  tree.File(under + "TWO/README.TXT", "two");
}

// Puts the tree at C: ahead of the test's own options, so a report path such as
// C:\reports\dupes.txt leads back into the tree.
std::vector<std::string> Subst(const harness::TempTree& tree, std::vector<std::string> more) {
  std::vector<std::string> args{"--subst", "C:", tree.path()};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Counts newline characters, not pieces of text: a message without its final newline counts as 0
// and fails the one-line check.
size_t Lines(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// Every problem is one line starting "zuk: ".
void ExpectOneProblemLine(const RunResult& run, const std::string& part) {
  EXPECT_EQ(Lines(run.err), 1u) << run.err;
  // With a start position of 0, rfind can match only at the very beginning, which makes this a
  // prefix test.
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
  // Where the host tells case apart these are two different files, so a new report must keep the
  // case that was typed.
  EXPECT_FALSE(tree.Exists("DUPES.TXT"));
}

// Names typed in either case find the host's own directories and files.
TEST(Unattended, TypedNamesFindExistingNamesInAnyCase) {
  struct Case {
    std::string arg, written;
    // Spellings that must not appear beside the written file. In the third row, typing report.txt
    // has to reuse Report.txt, so neither of the other two spellings may exist afterwards.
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
    // The third row's report is already there, and without an answer given in advance that run
    // would end with exit 3.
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
  // Exactly ONE, TWO and dirx remain, so the refusal left no file called DIRX beside the
  // directory.
  EXPECT_EQ(std::distance(fs::directory_iterator(tree.path()), fs::directory_iterator()), 3);
}

// A typed name and the default alike: the next scan of the tree never finds
// the report. The second night's answer reaches the default file's question.
TEST(Unattended, ARelativeNameFromOutsideEveryDriveLandsInTheWorkingDirectory) {
  for (const auto& [arg, written] :
       {std::pair{"/l=dupes.txt", "dupes.txt"}, {"/l=", "ZUKLIST.LOG"}}) {
    harness::TempTree home;
    TwoCopies(home, "Pictures/");
    for (int night = 0; night < 2; ++night) {
      const RunResult run =
          RunBinary({"--subst", "C:", home.Abs("Pictures"), "--overwrite", arg}, "", home.path());
      EXPECT_EQ(run.exitCode, 0) << arg << run.err;
      EXPECT_EQ(run.out + run.err, "") << arg;
      EXPECT_NE(home.Read(written).find("C:\\ONE\\README.TXT"), std::string::npos) << arg;
      EXPECT_EQ(
          std::distance(fs::directory_iterator(home.Abs("Pictures")), fs::directory_iterator()), 2)
          << arg << ": nothing written into the scanned tree";
    }
  }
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

// A directory below `tree` whose path, with "/" and `file` after it, has
// exactly `length` characters (made of names of at most 200).
std::string DirForPathOf(const harness::TempTree& tree, size_t length, const std::string& file) {
  std::string dir = tree.path();
  while (dir.size() + 1 + file.size() < length) {
    const size_t room = length - dir.size() - 1 - file.size();
    // Leave no remainder too short for a name of its own.
    const size_t name = room > 200 ? std::min<size_t>(180, room - 2) : room - 1;
    dir += "/" + std::string(name, 'd');
  }
  fs::create_directories(dir);
  return dir;
}

// Host paths are held to the host's limit, not the dialog's 44 characters; a
// name with a drive letter keeps them.
TEST(Unattended, AHostPathMayBeAsLongAsTheHostAllows) {
  harness::TempTree tree, out;
  TwoCopies(tree);
  const std::string file = "nightly.log";
  for (size_t length : {out.path().size() + 80, size_t(PATH_MAX - 1)}) {
    const std::string path = DirForPathOf(out, length, file) + "/" + file;
    ASSERT_EQ(path.size(), length);
    const RunResult run = RunBinary(Subst(tree, {"/l=" + path}), "");
    EXPECT_EQ(run.exitCode, 0) << length << run.err;
    EXPECT_EQ(run.out + run.err, "");
    std::error_code ec;
    EXPECT_TRUE(fs::exists(path, ec)) << length;
  }
  // Too long as typed (though "." parts make the file's path short: the
  // dialog could take only part of it), or as the file's path.
  std::string dots = out.path() + "/";
  while (dots.size() < PATH_MAX - file.size()) dots += "./";
  const std::string deepHome = DirForPathOf(out, PATH_MAX - 60, "x");
  const std::string relative100(100, 'r');
  const struct {
    std::vector<std::string> args;
    std::string workingDir;
    size_t length;
  } tooLong[] = {
      {Subst(tree, {"/l=" + DirForPathOf(out, PATH_MAX, file) + "/" + file}), "", PATH_MAX},
      {Subst(tree, {"/l=" + dots + file}), "", dots.size() + file.size()},
      {{"--subst", "C:", tree.path(), "/l=" + relative100}, deepHome, deepHome.size() + 101},
  };
  for (const auto& c : tooLong) {
    const RunResult refused = RunBinary(c.args, "", c.workingDir);
    EXPECT_EQ(refused.exitCode, 1) << c.length;
    ExpectOneProblemLine(refused, "Bad output filename: the path has " + std::to_string(c.length) +
                                      " characters; the host allows at most 4095.");
  }

  // Started outside every drive, a relative name is a host path too.
  const std::string relative(60, 'r');
  const std::string home = DirForPathOf(out, out.path().size() + 40, "x");
  const RunResult fromHome = RunBinary({"--subst", "C:", tree.path(), "/l=" + relative}, "", home);
  EXPECT_EQ(fromHome.exitCode, 0) << fromHome.err;
  EXPECT_TRUE(fs::exists(home + "/" + relative));

  // A DOS name: the 45th character is one too many, as on the PC.
  const RunResult dos = RunBinary(Subst(tree, {"/l=C:\\" + std::string(43, 'd')}), "");
  EXPECT_EQ(dos.exitCode, 1);
  ExpectOneProblemLine(dos, "Bad output filename.");
}

// The existing report's question: answered in advance, or exit 3 naming it.
TEST(Unattended, AnExistingReportIsOverwrittenOrAppendedAsTheOptionSays) {
  // The runs share one file and their order matters: the refused run must leave "old" in place for
  // the append to follow, and the overwrite then has to remove both earlier parts.
  harness::TempTree tree;
  TwoCopies(tree);
  tree.File("r.log", "old\r\n");
  const RunResult asked = RunBinary(Subst(tree, {"/l=r.log"}), "");
  EXPECT_EQ(asked.exitCode, 3);
  // The problem line gives the name in upper case although it was typed as r.log.
  ExpectOneProblemLine(asked, "R.LOG");
  EXPECT_NE(asked.err.find("--overwrite"), std::string::npos) << asked.err;
  EXPECT_EQ(asked.out, "");
  EXPECT_EQ(tree.Read("r.log"), "old\r\n");

  const RunResult appended = RunBinary(Subst(tree, {"--append", "/l=r.log"}), "");
  EXPECT_EQ(appended.exitCode, 0) << appended.err;
  EXPECT_EQ(appended.out + appended.err, "");
  const std::string both = tree.Read("r.log");
  // A form feed separates the old text from the appended report, so the file must begin with the
  // old line followed directly by it.
  EXPECT_EQ(both.rfind("old\r\n\f", 0), 0u);

  const RunResult over = RunBinary(Subst(tree, {"--overwrite", "/l=r.log"}), "");
  EXPECT_EQ(over.exitCode, 0) << over.err;
  const std::string now = tree.Read("r.log");
  EXPECT_EQ(now.find("old"), std::string::npos);
  EXPECT_EQ(now.find('\f'), std::string::npos);
  EXPECT_NE(now.find("C:\\ONE\\README.TXT"), std::string::npos);

  // The default name is answered the same way.
  tree.File("ZUKLIST.LOG", "old\r\n");
  // An empty name after /l= selects ZUKLIST.LOG, and the advance answer covers that file as well.
  const RunResult byDefault = RunBinary(Subst(tree, {"--overwrite", "/l="}), "");
  EXPECT_EQ(byDefault.exitCode, 0) << byDefault.err;
  EXPECT_EQ(tree.Read("ZUKLIST.LOG").find("old"), std::string::npos);
}

TEST(Unattended, ALinkAsTheReportIsRefusedAndNothingIsWritten) {
  harness::TempTree tree, elsewhere;
  TwoCopies(tree);
  elsewhere.File("target.log", "keep");
  fs::create_symlink(elsewhere.Abs("target.log"), tree.Abs("link.log"));
  // The target of this link does not exist. A program that opened the link for writing would
  // create gone.log, which the check after the loops would notice.
  fs::create_symlink(elsewhere.Abs("gone.log"), tree.Abs("dangling.log"));
  for (const char* name : {"link.log", "dangling.log"}) {
    // With either answer supplied the question about an existing report is settled, so the exit
    // code 4 comes from the link itself.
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
    // This text would show that the run had gone on to search after the drive or the report had
    // been refused.
    EXPECT_EQ(run.err.find("No duplicate files"), std::string::npos);
    EXPECT_EQ(run.out, "");
  }
  // All the cases use the same tree, so one check after the loop covers every run, in both
  // spellings. The second case matters most: C: is available there, yet nothing may be written
  // because Q: is not.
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
  harness::SetRunSetup([&](scan::Catalog& catalog) {
    scan::SetWalkHook(catalog, [&] {
      std::error_code ec;
      if (fs::exists(d.path(), ec)) fs::rename(d.path(), gone, ec);
    });
  });
  const RunResult run = harness::RunInProcess(
      {"--subst", "C:", c.path(), "--subst", "D:", d.path(), "/d=cd", "/l=out.log"}, {});
  harness::SetRunSetup({});
  std::error_code ec;
  fs::rename(gone, d.path(), ec);
  EXPECT_EQ(run.exitCode, 5);
  ExpectOneProblemLine(run, "D: is not available");
  EXPECT_FALSE(c.Exists("out.log"));
  EXPECT_EQ(run.beeps, std::vector<int>{3000}) << "the start-up beep only: no key refused";
}

// Without an answer given in advance (here it comes at the question, from
// standard input), a night without duplicates touches no report and says so.
TEST(Unattended, NoDuplicatesIsASuccessThatLeavesTheOldReport) {
  harness::TempTree tree;
  tree.File("A.TXT", "a");
  tree.File("B.TXT", "b");
  tree.File("dupes.log", "last night's report");
  for (const char* name : {"/l=dupes.log", "/l=new.log"}) {
    const RunResult run = RunBinary(Subst(tree, {name}), "W");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ExpectOneProblemLine(run, "No duplicate files found");
  }
  EXPECT_EQ(tree.Read("dupes.log"), "last night's report");
  EXPECT_FALSE(tree.Exists("new.log"));
}

// With --overwrite or --append the night's report is written all the same, so
// yesterday's rows never stand for tonight, and cron has nothing to mail.
TEST(Unattended, NoDuplicatesWithAnAnswerGivenWritesTheEmptyReport) {
  const std::string text =
      "\r\n\r\nDuplicates found by comparison of file NAMES.\r\n\r\n\r\n"
      "        Path and file name                                         File date    File time"
      "   File size   Group\r\n\r\n";
  const std::string json = R"("groups":[],"summary":{"groups":0,"files":0,"wasted_bytes":0}})"
                           "\n";
  const std::string csv = "group,path,drive_path,size,mtime,device,inode,links\r\n";
  const std::string old = "last night\r\n";
  struct Case {
    const char* format;
    const char* answer;
    bool existing;
    std::string starts, ends;  // of the file written
  } cases[] = {
      {"text", "--overwrite", true, "  ", text},
      {"text", "--overwrite", false, "  ", text},
      {"text", "--append", true, old + "\f  ", text},
      {"text", "--append", false, "  ", text},
      {"json", "--overwrite", true, R"({"zuk":"1.50","mode":"name",)", json},
      {"json", "--append", true, old + R"({"zuk":"1.50","mode":"name",)", json},
      {"csv", "--overwrite", true, csv, csv},
      {"csv", "--append", false, csv, csv},
      {"csv", "--append", true, old, old},  // rows added to data come without a header
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.format) + " " + c.answer + (c.existing ? " old" : "");
    harness::TempTree tree;
    tree.File("A.TXT", "a");
    tree.File("B.TXT", "b");
    if (c.existing) tree.File("dupes.log", old);
    const RunResult run = RunBinary(
        Subst(tree, {c.answer, std::string("--report-format=") + c.format, "/l=dupes.log"}), "");
    EXPECT_EQ(run.exitCode, 0) << label;
    EXPECT_EQ(run.out + run.err, "") << label;
    const std::string written = tree.Read("dupes.log");
    EXPECT_EQ(written.rfind(c.starts, 0), 0u) << label << "\n" << written;
    ASSERT_GE(written.size(), c.ends.size()) << label;
    EXPECT_EQ(written.substr(written.size() - c.ends.size()), c.ends) << label << "\n" << written;
    if (std::string(c.format) == "text") {
      EXPECT_NE(written.find("Duplicate file list DUPES.LOG created on "), std::string::npos);
    }
  }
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
  // The last two rows concern combinations: --overwrite is an error without a report to apply to,
  // and when both answers are given the second one is named.
  for (const Case& c : cases) {
    const RunResult run = RunBinary(Subst(tree, c.args), "");
    EXPECT_EQ(run.exitCode, 1) << c.args[0];
    ExpectOneProblemLine(run, c.says);
    EXPECT_EQ(run.out, "") << "the usage screen is for a terminal";
  }
  // Help is a success even with no drive mounted, and its text goes to standard output, unlike the
  // problem lines above.
  for (const char* help : {"-h", "--help"}) {
    const RunResult run = RunBinary({help}, "");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("Usage: ZUK [options]"), std::string::npos) << help;
    EXPECT_NE(run.out.find("--overwrite"), std::string::npos) << help;
    EXPECT_NE(run.out.find("Exit codes"), std::string::npos) << help;
  }
}

}  // namespace

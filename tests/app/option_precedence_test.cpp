// Which problem a command line with two bad options reports: the options are
// taken kind by kind (--subst; the filters and the report's form; --overwrite
// and --append; the speed options and the cache file; --wide; --open; then
// --help, --version, --drives; the reclaiming options once the drives exist; the
// report to review; the /X= options; then what an unattended run checks), so the
// problem of an earlier kind wins wherever it stands on the line, and of one
// kind the first on the line. A separate value is the next argument an earlier
// kind did not take.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/harness/harness.h"

namespace {

struct Case {
  std::vector<std::string> args;  // after --subst C: TREE
  int exitCode;
  std::string err;          // the whole of standard error
  std::string outHas = {};  // a part of standard output
};

std::string Printable(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += arg + " ";
  return text;
}

TEST(OptionPrecedence, TheProblemOfTheEarlierKindWinsWhereverItStands) {
  harness::TempTree tree;
  tree.File("A/X.TXT", "x");
  tree.File("notes.db", "my notes\n");
  const std::string root = tree.path(), missing = tree.Abs("missing");
  const std::string notes = tree.Abs("notes.db"), report = tree.Abs("none.json");
  const std::string usage = "Usage: ZUK [options]\n";
  const std::string protectMissing = "zuk: --protect=" + missing + ": does not exist\n";
  const std::string excludeNeedsValue = "zuk: --exclude needs a value, as in --exclude='*.tmp'\n";
  const std::string badJobs =
      "zuk: --jobs needs a number of threads from 1 to 256, as in: --jobs=2\n";
  const Case cases[] = {
      // --subst before everything, and of two --subst problems the first.
      {{"--min-size=ten", "--subst", "B:", root},
       1,
       "zuk: --subst: 'B:' is not a drive letter from C: to Z:\n"},
      {{"--subst", "D:", missing, "--subst", "B:", root},
       1,
       "zuk: --subst D: '" + missing + "': No such file or directory\n"},
      {{"--subst", "c:", missing}, 1, "zuk: --subst C: the drive is given twice\n"},
      // The filters before the answers, the size range once they are all read.
      {{"--overwrite", "--append", "--exclude="}, 1, excludeNeedsValue},
      {{"--max-size=1", "--overwrite", "--append", "--min-size=2"},
       1,
       "zuk: --min-size is larger than --max-size: no file would be left\n"},
      {{"--max-size=1", "--min-size=2", "--exclude=/"},
       1,
       "zuk: --exclude \"/\": needs a glob to match names or paths below the drive root\n"},
      // The answers before the speed options.
      {{"--jobs=0", "--append", "--overwrite"},
       1,
       "zuk: '--overwrite': --append and --overwrite: give only one of them\n"},
      // The speed options, then the cache file, before --open.
      {{"--open=", "--jobs=0"}, 1, badJobs},
      {{"--jobs=0", "--cache=" + notes}, 1, badJobs},
      {{"--open=", "--cache=" + notes},
       1,
       "zuk: --cache: " + notes +
           " is not a ZUK hash cache (it is not an SQLite database); it is left as it is\n"},
      // A value is never an argument that an earlier kind took.
      {{"--open", "--wide"}, 1, "zuk: --open needs a report, as in --open=dupes.json\n"},
      {{"--exclude", "--subst", "D:", root}, 1, excludeNeedsValue},
      // --help answers before the reclaiming options are read, after the others.
      {{"--trash=yes", "--help"}, 0, "", usage},
      {{"--help", "--min-size=ten"},
       1,
       "zuk: --min-size \"ten\": needs a size in bytes, or a whole number with K, M, G or T "
       "(as 4096 or 10M)\n"},
      {{"--version", "--help"}, 0, "", "zuk 1.50\n"},
      // Beside --drives: the reclaiming options, then the /X= options.
      {{"--protect=" + missing, "--drives", "/m=fast"}, 1, protectMissing},
      {{"/m=fast", "--drives", "--trash=yes"}, 1, "zuk: --trash takes no value, as in: --trash\n"},
      {{"--drives", "--help"}, 1, "zuk: '--help': not an option of ZUK (see zuk --help)\n", usage},
      // The reclaiming options, first on the line first, before the report and /X=.
      {{"/x=1", "--protect=" + missing}, 1, protectMissing},
      {{"--protect=" + missing, "--link=copy"}, 1, protectMissing},
      {{"--link=copy", "--protect=" + missing},
       1,
       "zuk: --link=copy: the kind is hardlink, reflink or dedupe\n"},
      {{"--open=" + report, "--protect=" + missing}, 1, protectMissing},
      // The report to review before the /X= options.
      {{"/m=fast", "--open=" + report}, 1, "zuk: --open=" + report + ": cannot be read\n"},
      // The /X= options, first on the line first, before what a run checks.
      {{"/x=1", "/f=a+b.txt"}, 1, "zuk: '/x=1': not an option of ZUK (see zuk --help)\n", usage},
      {{"/f=a+b.txt", "/x=1"}, 1, "zuk: '/f=a+b.txt': Bad filename mask in '/f=' option.\n", usage},
      {{"--overwrite", "/m=fast"}, 1, "zuk: '/m=fast': Syntax error in '/m=' option.\n", usage},
      {{"/d=q", "--append"},
       1,
       "zuk: '--append': answers the question of an unattended run: give /l=FILE with it\n"},
      {{"/l=C:", "/d=q"}, 5, "zuk: '/d=q': drive Q: is not available\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--subst", "C:", root};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const harness::RunResult run = harness::RunInProcess(args, {});
    EXPECT_EQ(run.exitCode, c.exitCode) << Printable(c.args) << run.err;
    EXPECT_EQ(run.err, c.err) << Printable(c.args);
    EXPECT_NE(run.out.find(c.outHas), std::string::npos) << Printable(c.args) << run.out;
  }
}

}  // namespace

/*
 * Runs the whole program on command lines and checks what comes back: the exit code, the output,
 * the files in the tree and, for some options, the drive table and scan mask of the running
 * catalog. Each test builds its own temporary trees and mostly maps them to drive letters with
 * --subst. Most runs happen in-process with a scripted list of keys, where a callback copies
 * catalog state out for checks made after the run. The test of bad long options starts the binary
 * instead. Bad /X= options go through one table and one parameterized test.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "scan/drives.h"
#include "scan/mask.h"
#include "tests/harness/harness.h"
#include "ui/key_queue.h"

namespace {

using harness::RunInProcess;

// The text of --help holds this line too, so it is the exit code that tells an error (1) from a
// request for help (0).
const char* kUsageHead = "Usage: ZUK [options]\n";

// One refused command line; the arguments are appended after a valid --subst C:, so the problem
// lies in them alone.
struct UsageCase {
  std::vector<std::string> args;
  std::string message;  // "" = usage screen without a message
};

// GoogleTest finds this function by the type of its argument and uses it to show the parameter.
// Cutting each argument to 24 bytes and replacing control and non-ASCII bytes keeps the table's
// 10000-character names and escape sequences out of the log: "/\x1b[2J" shows as "/?[2J".
void PrintTo(const UsageCase& c, std::ostream* os) {
  for (const auto& arg : c.args) {
    // The cast makes both branches char. Without it the expression would be an int, and "/" would
    // print as 47.
    for (unsigned char ch : arg.substr(0, 24)) *os << (ch >= 0x20 && ch < 0x7F ? char(ch) : '?');
    *os << ' ';
  }
}

// Holds no state; it only ties the parameter type to the test.
class UsageErrors : public ::testing::TestWithParam<UsageCase> {};

// No keys are scripted, since a refused command line has to end before the program asks for one.
TEST_P(UsageErrors, ShowUsageAndExitOne) {
  harness::TempTree tree;
  std::vector<std::string> args{"--subst", "C:", tree.path()};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  auto result = RunInProcess(args, {});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.out.find(kUsageHead), std::string::npos) << result.out;
  // The 20 characters compared below are the 18 of the last sentence and two newlines. A message
  // after the usage text would shift them and fail the check.
  if (GetParam().message.empty()) {
    // The usage text ends with its last line; nothing follows.
    EXPECT_EQ(result.out.substr(result.out.size() - 20), "and return to DOS.\n\n");
  } else {
    EXPECT_NE(result.out.find(GetParam().message), std::string::npos) << result.out;
  }
  // A refused command line must not leave a list file behind.
  EXPECT_EQ(tree.Exists("ZUKLIST.LOG"), false);
}

// The rows with an empty message are arguments that match no option, among them an empty one and a
// lone slash. In the others the option is known and its value is wrong; "/Fx" shows that the
// letter is recognised in either case while the message writes it in lower case. The test names
// end in the row's index, so a row put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Table, UsageErrors,
    ::testing::Values(UsageCase{{"/x=1"}, ""}, UsageCase{{"d=c"}, ""}, UsageCase{{""}, ""},
                      UsageCase{{"/"}, ""}, UsageCase{{"/\x1b[2J"}, ""},
                      UsageCase{{"/m"}, "Syntax error in '/m=' option."},
                      UsageCase{{"/d"}, "Syntax error in '/d=' option."},
                      UsageCase{{"/Fx"}, "Syntax error in '/f=' option."},
                      UsageCase{{"/l"}, "Syntax error in '/l=' option."},
                      UsageCase{{"/m=fast"}, "Syntax error in '/m=' option."},
                      UsageCase{{"/f=a+b.txt"}, "Bad filename mask in '/f=' option."},
                      UsageCase{{"/f=" + std::string(10000, 'A')},
                                "Bad filename mask in '/f=' option."},
                      UsageCase{{"/f=\xff\xfe"}, "Bad filename mask in '/f=' option."},
                      UsageCase{{"/l=C:"}, "Bad output filename."},
                      UsageCase{{"/l=" + std::string(10000, 'x')}, "Bad output filename."},
                      UsageCase{{"/l=out\x1b.txt"}, "Bad output filename."},
                      // The first occurrence wins, but a later one is still checked for "=".
                      UsageCase{{"/m=name", "/m"}, "Syntax error in '/m=' option."}));

TEST(Options, ValuesAreCaseInsensitiveAndFirstOccurrenceWins) {
  harness::TempTree a, b, c;
  // What the options made of the run's catalog, seen before the first key.
  scan::DriveState drives;
  // Both copies live outside the run, because the checks come after RunInProcess has returned.
  scan::MaskState mask;
  auto result = RunInProcess({"--subst", "C:", a.path(), "--subst", "D:", b.path(), "--subst",
                              "E:", c.path(), "/D=cd", "/d=e", "/m=Alias", "/f=read*.*"},
                             {harness::kEsc, harness::kEsc}, [&](size_t) {
                               drives = harness::Running().catalog.Drives;
                               mask = harness::Running().catalog.Mask;
                             });
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // The index is the letter counted from A: as 0. Bit 2 marks a drive chosen for the scan: C: and
  // D: hold 3 (1 + 2), while E: is mapped but holds 1, because /D=cd came first and /d=e was
  // ignored.
  EXPECT_EQ(drives.DriveTable[2], 3);
  EXPECT_EQ(drives.DriveTable[3], 3);
  EXPECT_EQ(drives.DriveTable[4], 1);
  EXPECT_EQ(mask.ScanMask, "READ*.*");
}

// A list without a single letter, whether empty or only digits, counts as no list and is not an
// error.
TEST(Options, EmptyDriveListKeepsTheDefault) {
  harness::TempTree a, b;
  for (const char* arg : {"/d=", "/d=123"}) {
    scan::DriveState drives;
    auto result =
        RunInProcess({"--subst", "C:", a.path(), "--subst", "D:", b.path(), arg}, {harness::kEsc},
                     [&](size_t) { drives = harness::Running().catalog.Drives; });
    EXPECT_EQ(result.exitCode, 0);
    // Only the bit for a chosen drive is looked at: by default C: is chosen here and D:, though
    // mapped, is not.
    EXPECT_EQ(drives.DriveTable[2] & 2, 2) << arg;
    EXPECT_EQ(drives.DriveTable[3] & 2, 0) << arg;
  }
}

TEST(Options, OutputNameThatIsADirectoryIsRefusedWithItsOwnLine) {
  harness::TempTree tree;
  tree.Dir("DOS");
  auto result = RunInProcess({"--subst", "C:", tree.path(), "/l=C:\\DOS"}, {});
  EXPECT_EQ(result.exitCode, 1);
  // Comparing the whole output also shows that no usage screen is printed, unlike for a malformed
  // /l= value.
  EXPECT_EQ(result.out, "C:\\DOS is a Directory.\n");
}

// The leading dot makes the file hidden. The name is typed in lower case and still finds
// .DUPES.DUP, and the old content must survive the refusal.
TEST(Options, HiddenOutputFileIsRefused) {
  harness::TempTree tree;
  tree.File(".DUPES.DUP", "old");
  auto result = RunInProcess({"--subst", "C:", tree.path(), "/l=.dupes.dup"}, {});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, ".DUPES.DUP is a Hidden File.\n");
  EXPECT_EQ(tree.Read(".DUPES.DUP"), "old");
}

TEST(Options, ExistingOutputFileAsksOnceAndQueuesTheAnswer) {
  harness::TempTree tree;
  tree.File("DUPES.DUP", "old");
  tree.File("ONE/README.TXT", "one");
  tree.File("TWO/README.TXT", "two");
  // F1 and x are ignored, a lower-case w answers W; Esc then ends the program.
  auto result =
      RunInProcess({"--subst", "C:", tree.path(), "/l=dupes.dup"}, {harness::kF1, 'x', 'w'});
  // The question shows the name in upper case although it was typed as dupes.dup.
  EXPECT_NE(result.out.find("DUPES.DUP already exists.\nEnter 'A' or 'W' to append to or "
                            "write over the file. \n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // W wrote over the old file: one report, holding both files.
  const std::string report = tree.Read("DUPES.DUP");
  EXPECT_EQ(report.find("old"), std::string::npos) << report;
  // The first and the last header stand at the same place, so there is no second report in the
  // file. The path checks below show that the one report has its content.
  EXPECT_EQ(report.find("Duplicate file list DUPES.DUP created on"),
            report.rfind("Duplicate file list"));
  // The line break before the path and the blank after it pin a whole name at the start of a line,
  // not a part of a longer one.
  EXPECT_NE(report.find("\r\nC:\\ONE\\README.TXT "), std::string::npos) << report;
  EXPECT_NE(report.find("\r\nC:\\TWO\\README.TXT "), std::string::npos) << report;
}

// Esc at the question ends the run with exit code 1 and leaves the old file as it was.
TEST(Options, EscAtTheOverwriteQuestionAborts) {
  harness::TempTree tree;
  tree.File("DUPES.DUP", "old");
  auto result = RunInProcess({"--subst", "C:", tree.path(), "/l=dupes.dup"}, {harness::kEsc});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.out.find("User aborted."), std::string::npos);
  EXPECT_EQ(tree.Read("DUPES.DUP"), "old");
}

TEST(Options, BadSubstIsACommandLineError) {
  harness::TempTree tree;
  tree.File("plain", "x");
  // In order: a letter below C:, a directory that does not exist, a plain file in place of a
  // directory, and no directory at all.
  for (auto args : std::vector<std::vector<std::string>>{{"--subst", "B:", tree.path()},
                                                         {"--subst", "C:", tree.Abs("missing")},
                                                         {"--subst", "C:", tree.Abs("plain")},
                                                         {"--subst", "C:"}}) {
    auto result = RunInProcess(args, {});
    // The label needs at least two arguments in each row.
    EXPECT_EQ(result.exitCode, 1) << args[1];
    EXPECT_FALSE(result.err.empty());
  }
}

// Neither run is given a drive or a key, so both have to finish without needing one.
TEST(Options, HelpAndVersionEndAtOnce) {
  auto help = RunInProcess({"--help"}, {});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find(kUsageHead), std::string::npos);
  EXPECT_NE(help.out.find("--subst"), std::string::npos);
  auto version = RunInProcess({"--version"}, {});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "zuk 1.50\n");
}

// A long option given wrongly is one stderr line naming it and exit 1, with or
// without --drives (which otherwise prints the map and ends): nothing is scanned.
TEST(Options, ABadLongOptionSaysWhatIsWrongWithItEvenBesideDrives) {
  harness::TempTree tree;
  tree.File("A/X.TXT", "x");
  tree.File("B/X.TXT", "x");
  // The two sizes that are too large both come to 2^64, one more than 64 bits hold: 17179869184G
  // is 2^34 times 2^30, and the other is the same number written in bytes.
  struct Case {
    std::string arg, message;
  } cases[] = {
      {"--trash=yes", "zuk: --trash takes no value, as in: --trash\n"},
      {"--min-size=17179869184G",
       "zuk: --min-size \"17179869184G\": too large: a size is at most 18446744073709551615 "
       "bytes (16777215T)\n"},
      {"--max-size=18446744073709551616",
       "zuk: --max-size \"18446744073709551616\": too large: a size is at most "
       "18446744073709551615 bytes (16777215T)\n"},
      {"--min-size=12Q",
       "zuk: --min-size \"12Q\": needs a size in bytes, or a whole number with K, M, G or T (as "
       "4096 or 10M)\n"},
      {"--protect=" + tree.Abs("missing"),
       "zuk: --protect=" + tree.Abs("missing") + ": does not exist\n"},
      {"--protect=" + tree.Abs("A/X.TXT"),
       "zuk: --protect=" + tree.Abs("A/X.TXT") + ": not a directory\n"},
      {"--protect=C:\\NONE", "zuk: --protect=C:\\NONE: does not exist\n"},
  };
  for (const Case& c : cases) {
    for (const bool drives : {false, true}) {
      std::vector<std::string> args{"--subst", "C:", tree.path(), c.arg, "/l=out.txt"};
      // The last argument is swapped, so the second pass has --drives in place of /l=out.txt and
      // the bad option stays where it was.
      if (drives) args.back() = "--drives";
      const auto result = harness::RunBinary(args, "", tree.path());
      EXPECT_EQ(result.exitCode, 1) << c.arg << (drives ? " --drives" : "");
      EXPECT_EQ(result.err, c.message) << (drives ? "--drives" : "");
      // Neither a usage screen nor the drive map may appear, which is what sets these errors apart
      // from those of the /X= options.
      EXPECT_EQ(result.out, "") << c.arg;
    }
  }
  // Both spellings are checked because the output name is kept as typed and in upper case.
  EXPECT_FALSE(tree.Exists("out.txt"));
  EXPECT_FALSE(tree.Exists("OUT.TXT"));
  // The largest size there is holds: the run goes on (and finds the pair).
  const auto largest = harness::RunBinary(
      {"--subst", "C:", tree.path(), "--max-size=16777215T", "/l=out.txt"}, "", tree.path());
  // 16777215T is (2^24 - 1) times 2^40, which is 2^64 - 2^40 and still fits in 64 bits.
  EXPECT_EQ(largest.exitCode, 0) << largest.err;
}

// The /X= options beside --drives are checked as in a run, usage screen and all.
TEST(Options, ABadDosOptionBesideDrivesIsTheSameError) {
  harness::TempTree tree;
  // The two runs are compared with each other and not with fixed text, so a reworded message needs
  // no change here.
  for (const std::string arg : {"/x=1", "/m=fast", "bogus", "/f=a+b.txt"}) {
    const auto plain = RunInProcess({"--subst", "C:", tree.path(), arg}, {});
    const auto drives = RunInProcess({"--subst", "C:", tree.path(), arg, "--drives"}, {});
    EXPECT_EQ(plain.exitCode, 1) << arg;
    EXPECT_EQ(drives.exitCode, 1) << arg;
    EXPECT_EQ(drives.out, plain.out) << arg;
    EXPECT_EQ(drives.err, plain.err) << arg;
  }
  const auto good =
      RunInProcess({"--subst", "C:", tree.path(), "/d=c", "/m=alias", "--drives"}, {});
  EXPECT_EQ(good.exitCode, 0) << good.err;
  // rfind with position 0 can only match at the start, so this asks whether the output begins with
  // the map's heading.
  EXPECT_EQ(good.out.rfind("Drive", 0), 0u) << good.out;
}

// The file system type of a directory as df reads it from the mount table.
std::string TypeOf(const std::string& dir) {
  // tail drops the heading that df prints first. The single quotes let the path hold blanks, so
  // dir must not contain a single quote itself. Errors are discarded, and a df that fails yields
  // an empty string.
  std::string command = "df --output=fstype '" + dir + "' 2>/dev/null | tail -n 1";
  std::string type;
  // If the pipe cannot be opened, type stays empty, which the caller takes as unknown and skips
  // its comparison.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[128];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) type += buffer;
    pclose(pipe);
  }
  while (!type.empty() && (type.back() == '\n' || type.back() == ' ')) type.pop_back();
  return type;
}

// --drives prints the map, one drive a line in letter order, and ends at once.
TEST(Options, DrivesPrintsTheDriveMap) {
  harness::TempTree tree;
  tree.Dir("photos");
  // The blank in this name is deliberate: it shows that the map prints such a directory unchanged.
  tree.Dir("back up");
  // E: is given before C:, so rows that come out as C:, E: prove the sorting by letter.
  auto result = RunInProcess(
      {"--subst", "E:", tree.Abs("back up"), "--subst", "C:", tree.Abs("photos"), "--drives"}, {});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  std::istringstream lines(result.out);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  // Splitting at white space makes the check independent of how the columns are padded.
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::istringstream words(line);
    for (std::string word; words >> word;) fields.push_back(word);
    rows.push_back(fields);
  }
  // The heading and two drives. ASSERT stops the test here, because the lines below index into the
  // rows.
  ASSERT_EQ(rows.size(), 3u) << result.out;
  EXPECT_EQ(rows[0], (std::vector<std::string>{"Drive", "Directory", "Type", "Size", "Free"}));
  const std::string type = TypeOf(tree.Abs("photos"));
  ASSERT_EQ(rows[1].size(), 5u) << result.out;
  EXPECT_EQ(rows[1][0], "C:");
  EXPECT_EQ(rows[1][1], tree.Abs("photos"));
  if (!type.empty()) {
    EXPECT_EQ(rows[1][2], type);
  }
  ASSERT_EQ(rows[2].size(), 6u) << result.out;  // the blank splits the directory
  EXPECT_EQ(rows[2][0], "E:");
  EXPECT_EQ(rows[2][1] + " " + rows[2][2], tree.Abs("back up"));
  // In the second row size and free space move from 3 and 4 to 4 and 5, as the directory fills two
  // fields. The amounts depend on the machine, so only their form is checked: a digit first and a
  // unit letter last.
  for (const auto& size : {rows[1][3], rows[1][4], rows[2][4], rows[2][5]})
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(size[0])) &&
                std::string("BKMGTPE").find(size.back()) != std::string::npos)
        << size;
  // The blanks around the name match an entry in the list of options, not a mention inside a
  // sentence.
  EXPECT_NE(RunInProcess({"--help"}, {}).out.find("  --drives "), std::string::npos);
}

}  // namespace

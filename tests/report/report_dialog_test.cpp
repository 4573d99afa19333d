// The report-file dialog: typing the name, the default, the checks of an existing
// entry and the append / write-over / re-enter question.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "console/process_testing.h"
#include "report/report.h"
#include "scan/run_flags.h"
#include "tests/fileops/session.h"
#include "tests/harness/as_nobody.h"

namespace {

namespace fs = std::filesystem;
using harness::kEnter;
using harness::kEsc;
using harness::Keys;
using harness::Text;
using zuktest::Session;
using zuktest::WindowRow;

constexpr uint16_t kF1 = harness::kF1;

// The two files share a name but not their content, which is enough for the list: the tests expect
// SAME.TXT in the report.
void TwoDuplicates(harness::TempTree& tree) {
  tree.File("ONE/SAME.TXT", "1");
  tree.File("TWO/SAME.TXT", "2");
}

// The row comes back untrimmed, 60 cells wide. The prompt takes the first 16 of them on row 1,
// which leaves 44 for the name.
std::string PromptRow(int row) { return WindowRow(ui::Screen.ReportFileWindow, row, 60); }

// `name` is the upper-case form the report prints, even where the file on disk is lower case.
// rfind with position 0 can match only at the very start, so a report that follows other text
// fails unless the caller cuts that text off first.
bool IsReport(const std::string& text, const std::string& name) {
  return text.rfind(std::string(48, ' ') + " MERIDOX", 0) == 0 &&
         text.find("Duplicate file list " + name + " created on") != std::string::npos &&
         text.find("C:\\ONE\\SAME.TXT") != std::string::npos;
}

class ReportDialog : public testing::Test {
 protected:
  // Tests that need more entries add them before they build their Session, whose catalog already
  // holds the scan when WriteReport is called.
  harness::TempTree tree;
  void SetUp() override { TwoDuplicates(tree); }
};

TEST_F(ReportDialog, EnterOnAnEmptyNameWritesTheDefaultInTheStartDirectory) {
  tree.Dir("WORK");
  Session session(tree);
  scan::Catalog& catalog = session.catalog;
  // The program was started in C:\WORK; the scan left the root current.
  catalog.Run.StartDirectoryParts = {"WORK"};
  std::string prompt;
  // Keys are queued before WriteReport runs, since the dialog takes them from there. The callback
  // sees the screen before a key is taken, and its argument counts the keys left with that one
  // included.
  session.Keys({kEnter},
               [&](size_t) { prompt = PromptRow(0) + "|" + PromptRow(1) + "|" + PromptRow(2); });
  report::WriteReport(catalog, session.reports);
  EXPECT_EQ(prompt, " Enter drive, path and list file name." + std::string(22, ' ') + "|" +
                        " <ZUKLIST.LOG>: _" + std::string(43, ' ') + "|" +
                        " ESC to abort function, or ENTER to use default file." +
                        std::string(7, ' '));
  // The default name must land in the start directory and not in the root, the current directory
  // after the scan.
  EXPECT_TRUE(IsReport(tree.Read("WORK/ZUKLIST.LOG"), "ZUKLIST.LOG"));
  EXPECT_FALSE(tree.Exists("ZUKLIST.LOG"));
  EXPECT_FALSE(console::WinVisible(ui::Screen.ReportFileWindow));
  EXPECT_EQ(zuktest::MessageText(), "");
}

// The name shows upper case; a new file gets the case that was typed.
TEST_F(ReportDialog, TypedLowerCaseIsShownUpperCaseAndCreatedAsTyped) {
  Session session(tree);
  scan::Catalog& catalog = session.catalog;
  std::string shown;
  std::vector<std::string> messages;
  // Typing "dupes.lox", one backspace and "g" gives "dupes.log". With one key left only Enter is
  // still to come, so the row shows the finished name.
  session.Keys(Keys({Text("dupes.lox"), {harness::kBackspace}, Text("g"), {kEnter}}),
               [&](size_t left) {
                 if (left == 1) shown = zuktest::Trimmed(PromptRow(1));
               });
  report::WriteReport(catalog, session.reports);
  EXPECT_EQ(shown, "<ZUKLIST.LOG>: DUPES.LOG_");
  // Both lookups go by the exact case of the host's name, so together they show that the typed
  // case was used for the file and the upper-case form only for the screen and the report's
  // heading.
  EXPECT_TRUE(IsReport(tree.Read("dupes.log"), "DUPES.LOG"));
  EXPECT_FALSE(tree.Exists("DUPES.LOG"));
}

TEST_F(ReportDialog, FortyFourCharactersAtMostAndRefusedKeysBeep) {
  Session session(tree);
  scan::Catalog& catalog = session.catalog;
  // Beeps logged before this point would be counted with the dialog's own.
  console::ClearBeepLog();
  // Backspace on an empty name does nothing; F1 and the 45th character beep.
  session.Keys(Keys({{harness::kBackspace, kF1}, Text(std::string(45, 'a')), {kEnter}}));
  report::WriteReport(catalog, session.reports);
  // One beep is for F1 and one for the 45th character; a third would mean that the backspace
  // beeped too.
  EXPECT_EQ(console::BeepLog(), (std::vector<int>{2000, 2000}));
  EXPECT_TRUE(tree.Exists(std::string(44, 'a')));
}

// A host path (here a relative name, started outside every drive) may be longer
// than the field: the field shows its end, and the whole name again once it fits.
TEST(ReportDialogHostPath, ALongNameShowsItsEndInTheField) {
  harness::TempTree home;
  TwoDuplicates(home);
  home.Dir("outside");
  // At 46 characters the name is two longer than the field, so each of the two backspaces shows a
  // different stage.
  const std::string name = std::string(44, 'a') + "bc";
  std::map<size_t, std::string> field;
  const fs::path before = fs::current_path();
  // The working directory belongs to the whole process. It is put back right after the run, before
  // the results are checked and before `home` is destroyed.
  fs::current_path(home.Abs("outside"));
  // ONE and TWO become the roots of C: and D:, so "outside", their sibling, lies on neither drive
  // and the typed name is taken relative to the host's directory.
  const harness::RunResult run = harness::RunInProcess(
      {"--subst", "C:", home.path() + "/ONE", "--subst", "D:", home.path() + "/TWO", "/d=cd"},
      Keys({{harness::kF5, harness::kF9},
            Text(name),
            {harness::kBackspace, harness::kBackspace},
            {kEnter, kEsc}}),
      [&](size_t left) { field[left] = PromptRow(1); });
  fs::current_path(before);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Four keys are left: two backspaces, Enter and Esc. The 44 cells hold the mark "~", the last 42
  // characters of the name and the cursor. After one backspace the same 42 places hold 41 A and
  // the B; after two the 44 characters fill the field and leave no cell for the cursor.
  EXPECT_EQ(field[4], " <ZUKLIST.LOG>: ~" + std::string(40, 'A') + "BC_");
  EXPECT_EQ(field[3], " <ZUKLIST.LOG>: ~" + std::string(41, 'A') + "B_");
  EXPECT_EQ(field[2], " <ZUKLIST.LOG>: " + std::string(44, 'A'));
  EXPECT_TRUE(home.Exists("outside/" + std::string(44, 'a')));
}

// From a working directory deep enough, a short relative name names too long a
// path: refused with its length, and asked again.
TEST(ReportDialogHostPath, APathTooLongForTheHostIsRefusedWithItsLength) {
  harness::TempTree home;
  TwoDuplicates(home);
  std::string deep = home.Abs("outside");
  // Directories of at most 200 characters are added until the path is 4000 or 4001 long: from
  // 3990, for example, a slash and 10 letters make 4001. That can still be created and entered,
  // while a slash and the 100 typed letters bring it over 4095.
  while (deep.size() < 4000)
    deep += "/" + std::string(std::min<size_t>(200, 4000 - deep.size()), 'd');
  fs::create_directories(deep);
  const fs::path before = fs::current_path();
  fs::current_path(deep);
  // Enter submits the name, the space closes the error box, the first Esc leaves the name prompt
  // that comes back and the second ends the program.
  const harness::RunResult run = harness::RunInProcess(
      {"--subst", "C:", home.path() + "/ONE", "--subst", "D:", home.path() + "/TWO", "/d=cd"},
      Keys({{harness::kF5, harness::kF9}, Text(std::string(100, 'r')), {kEnter, ' ', kEsc, kEsc}}));
  fs::current_path(before);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The name is reported in upper case. The length is that of the whole path: the directory, one
  // slash and 100 letters, so 4001 becomes 4102.
  EXPECT_NE(run.err.find("zuk: Unable to open the given file: " + std::string(100, 'R') +
                         " (the path has " + std::to_string(deep.size() + 101) +
                         " characters; the host allows at most 4095)"),
            std::string::npos)
      << run.err;
}

TEST_F(ReportDialog, EscWritesNothing) {
  Session session(tree);
  scan::Catalog& catalog = session.catalog;
  // The name is complete when Esc comes, so nothing but the Esc keeps the file from being written.
  session.Keys(Keys({Text("X.LOG"), {kEsc}}));
  report::WriteReport(catalog, session.reports);
  EXPECT_FALSE(tree.Exists("X.LOG"));
  EXPECT_FALSE(console::WinVisible(ui::Screen.ReportFileWindow));
}

TEST_F(ReportDialog, AnEmptyListIsRefused) {
  // The fixture's own tree holds duplicates, so this test scans another one with a single file.
  harness::TempTree lonely;
  lonely.File("ONLY.TXT", "1");
  Session session(lonely);
  scan::Catalog& catalog = session.catalog;
  std::string shown;
  session.Keys({' '}, [&](size_t) { shown = zuktest::ErrorBoxRow(2); });
  report::WriteReport(catalog, session.reports);
  EXPECT_EQ(shown, "No duplicate files in list.  Function cancelled.");
  // The one key was taken by the error box, so the function ended there without asking for a name.
  EXPECT_EQ(session.KeysLeft(), 0u);
}

// The start drive's directory went away after the scan: the log-in fails with its
// own box, then the dialog warns before it asks for a name.
TEST_F(ReportDialog, AStartDriveThatWentAwayWarnsToUseCaution) {
  Session session(tree);
  scan::Catalog& catalog = session.catalog;
  const std::string gone = tree.path() + ".gone";
  // Renaming the directory after the scan leaves the catalog filled but its drive without a
  // directory. If the rename failed, the rest would test nothing.
  ASSERT_EQ(std::rename(tree.path().c_str(), gone.c_str()), 0);
  std::vector<std::string> boxes;
  // The two spaces close the two boxes and Esc leaves the name prompt. No box is up at that last
  // key, so nothing is recorded for it.
  session.Keys({' ', ' ', kEsc}, [&](size_t) {
    if (console::WinVisible(ui::Screen.ErrorBox)) boxes.push_back(zuktest::ErrorBoxRow(2));
  });
  report::WriteReport(catalog, session.reports);
  // The directory goes back under its old path before the checks, so that `tree` finds it there
  // when it is destroyed.
  std::rename(gone.c_str(), tree.path().c_str());
  EXPECT_EQ(boxes, (std::vector<std::string>{"Can't log to drive.",
                                             "Use caution in selecting an output path"}));
  EXPECT_EQ(session.KeysLeft(), 0u);
}

// ---- An existing file ----------------------------------------------------------

struct ExistingCase {
  // Also the last part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  // The keys pressed at the question. There must be at least one, since the test reads the first
  // to know whether a beep is due.
  std::vector<uint16_t> answer;
  // With both false the old file must stay byte for byte.
  bool appended, replaced;
};
// googletest finds this by the argument's type and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const ExistingCase& c, std::ostream* os) { *os << c.name; }

class ExistingFile : public testing::TestWithParam<ExistingCase> {};

TEST_P(ExistingFile, TheQuestionDecides) {
  const ExistingCase& c = GetParam();
  harness::TempTree tree;
  TwoDuplicates(tree);
  const std::string old = "an older report\r\n";
  tree.File("OLD.LOG", old);
  Session session(tree);
  scan::Catalog& catalog = session.catalog;
  console::ClearBeepLog();
  std::vector<std::string> question;
  // The final Esc is for the Reenter case, which ends at a new name prompt; without it that prompt
  // would have no key to take.
  session.Keys(Keys({Text("old.log"), {kEnter}, c.answer, {kEsc}}), [&](size_t) {
    // Row 2 holds the ESC and ENTER hint while a name is being typed and the file's name while the
    // question is up, which tells the two apart. Only the first sight of the question is kept.
    if (question.empty() && zuktest::Trimmed(PromptRow(2)) == "OLD.LOG")
      question = {zuktest::Trimmed(PromptRow(0)), zuktest::Trimmed(PromptRow(1))};
  });
  report::WriteReport(catalog, session.reports);
  EXPECT_EQ(question, (std::vector<std::string>{
                          "Given file already exists.  Enter A, W, or R to Append to",
                          "the file, Write over the file, or Re-enter the file name."}));
  const std::string now = tree.Read("OLD.LOG");
  if (c.appended) {
    // An appended report is parted from the old text by one form feed. The old text has 17 bytes,
    // so the form feed is at offset 17 and the new report starts at 18.
    EXPECT_EQ(now.substr(0, old.size() + 1), old + "\f");
    EXPECT_TRUE(IsReport(now.substr(old.size() + 1), "OLD.LOG"));
  } else if (c.replaced) {
    // The heading at offset 0 shows that the old text is gone and not merely followed by the
    // report.
    EXPECT_TRUE(IsReport(now, "OLD.LOG"));
  } else {
    EXPECT_EQ(now, old);
  }
  // Keys of 128 and above beep at the question; other letters are ignored.
  EXPECT_EQ(console::BeepLog(), std::vector<int>(c.answer.front() == kF1 ? 1 : 0, 2000));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExistingFile,
    testing::Values(ExistingCase{"Append", {'a'}, true, false},
                    ExistingCase{"WriteOver", {'W'}, false, true},
                    ExistingCase{"IgnoredKeysThenWrite", {kF1, 'x', 13, 'w'}, false, true},
                    // Re-enter, then Esc at the new prompt: the old file stays.
                    ExistingCase{"Reenter", {'r'}, false, false}),
    [](const testing::TestParamInfo<ExistingCase>& info) { return info.param.name; });

// ---- Names that cannot be used -------------------------------------------------

struct RefusedName {
  const char* name;
  const char* typed;
  // True where the refusal rests on permission bits, which root is not held to.
  bool needsPermissions;
  // Called before the scan to put the obstacle in place. It is called for every case, so it can't
  // be null.
  void (*prepare)(harness::TempTree&);
  std::vector<std::string> box;  // rows 1 to 3, trimmed
};
void PrintTo(const RefusedName& c, std::ostream* os) { *os << c.name; }

class RefusedNames : public testing::TestWithParam<RefusedName> {};

TEST_P(RefusedNames, TheErrorBoxExplainsAndTheNameIsAskedAgain) {
  const RefusedName& r = GetParam();
  // Permission bits hold only for a user who is not root: as root the case
  // runs as nobody in a child.
  const auto body = [&] {
    // The tree and the session are built inside the lambda, so that when it runs as another user
    // in a child, that user creates and owns the files.
    harness::TempTree tree;
    TwoDuplicates(tree);
    r.prepare(tree);
    Session session(tree);
    scan::Catalog& catalog = session.catalog;
    std::vector<std::string> box;
    bool askedAgain = false;
    // With two keys left the name has been refused and the box is up; with one left the space has
    // closed it and the prompt must be back with an empty name.
    session.Keys(Keys({Text(r.typed), {kEnter, ' ', kEsc}}), [&](size_t left) {
      if (left == 2)
        box = {WindowRow(ui::Screen.ErrorBox, 1, 60), zuktest::ErrorBoxRow(2),
               zuktest::ErrorBoxRow(3)};
      if (left == 1)
        askedAgain = !console::WinVisible(ui::Screen.ErrorBox) &&
                     zuktest::Trimmed(PromptRow(1)) == "<ZUKLIST.LOG>: _";
    });
    report::WriteReport(catalog, session.reports);
    // The next line indexes the rows, so the test must stop here if the box was never recorded.
    ASSERT_EQ(box.size(), 3u);
    // WindowRow pads to 60 cells. Only the trailing blanks go, so the expected first row keeps its
    // two leading spaces.
    box[0] = box[0].substr(0, box[0].find_last_not_of(' ') + 1);
    EXPECT_EQ(box, r.box);
    EXPECT_TRUE(askedAgain);
    EXPECT_EQ(session.KeysLeft(), 0u);
    // TARGET.LOG exists in the link cases alone. It must not be written through the link, nor may
    // the dangling link bring its missing target into being.
    if (tree.Exists("TARGET.LOG")) {
      EXPECT_EQ(tree.Read("TARGET.LOG"), "keep");
      EXPECT_FALSE(tree.Exists("GONE.LOG"));
    }
  };
  if (r.needsPermissions)
    harness::AsUserTheBitsHoldFor(body);
  else
    body();
}

// A name typed in another case than the host's finds the existing directory and
// file; the screen keeps the upper-case form.
TEST_F(ReportDialog, ExistingNamesAreFoundInAnyCase) {
  tree.Dir("Reports");
  tree.File("Reports/Old.Log", "an older report\r\n");
  Session session(tree);
  scan::Catalog& catalog = session.catalog;
  std::string asked;
  // With one key left the question is up and waits for the W.
  session.Keys(Keys({Text("REPORTS\\OLD.LOG"), {kEnter, 'W'}}), [&](size_t left) {
    if (left == 1) asked = zuktest::Trimmed(PromptRow(2));
  });
  report::WriteReport(catalog, session.reports);
  EXPECT_EQ(asked, "REPORTS\\OLD.LOG");
  EXPECT_TRUE(IsReport(tree.Read("Reports/Old.Log"), "REPORTS\\OLD.LOG"));
  // A second directory or file in upper case would mean that the typed name was created instead of
  // matched to the existing one.
  EXPECT_FALSE(tree.Exists("REPORTS"));
  EXPECT_FALSE(tree.Exists("Reports/OLD.LOG"));
}

void MakeDirectory(harness::TempTree& tree) { tree.Dir("SUB"); }
// The leading dot is what makes the name count as hidden.
void MakeHidden(harness::TempTree& tree) { tree.File(".HIDDEN", "keep"); }
void MakeReadOnly(harness::TempTree& tree) {
  tree.File("RO.LOG", "keep");
  // `replace` drops all the other bits, the owner's write bit among them. It comes after File,
  // which has to write the content first.
  fs::permissions(tree.Abs("RO.LOG"), fs::perms::owner_read, fs::perm_options::replace);
}
void Nothing(harness::TempTree&) {}
// A link is refused whatever it points to: a file, or nothing.
void MakeLinks(harness::TempTree& tree) {
  tree.File("TARGET.LOG", "keep");
  fs::create_symlink(tree.Abs("TARGET.LOG"), tree.Abs("LINK.LOG"));
  // A symbolic link can be made without its target, and GONE.LOG is never created.
  fs::create_symlink(tree.Abs("GONE.LOG"), tree.Abs("DANGLING.LOG"));
}
// The name typed is "lists", which equals neither directory exactly and both when case is ignored,
// so there is no single match to use.
void MakeTwoCases(harness::TempTree& tree) {
  tree.Dir("Lists");
  tree.Dir("LISTS");
}

// The first three cases deny permission and give the reason on row 3; the others could not be
// opened and leave that row blank. The names are typed in lower case and expected in upper case.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedNames,
    testing::Values(RefusedName{"Directory",
                                "sub",
                                false,
                                MakeDirectory,
                                {"  Permission to use given file denied.", "SUB",
                                 "Above file is a directory."}},
                    RefusedName{"Hidden",
                                ".hidden",
                                false,
                                MakeHidden,
                                {"  Permission to use given file denied.", ".HIDDEN",
                                 "Above file is a HIDDEN or SYSTEM file."}},
                    RefusedName{"ReadOnly",
                                "ro.log",
                                true,
                                MakeReadOnly,
                                {"  Permission to use given file denied.", "RO.LOG",
                                 "Above file is marked READ ONLY."}},
                    RefusedName{"MissingDirectory",
                                "nodir\\x.log",
                                false,
                                Nothing,
                                {"  Unable to open the given file:", "NODIR\\X.LOG", ""}},
                    RefusedName{"Link",
                                "link.log",
                                false,
                                MakeLinks,
                                {"  Unable to open the given file:", "LINK.LOG", ""}},
                    RefusedName{"DanglingLink",
                                "dangling.log",
                                false,
                                MakeLinks,
                                {"  Unable to open the given file:", "DANGLING.LOG", ""}},
                    RefusedName{"TwoNamesDifferingInCase",
                                "lists\\x.log",
                                false,
                                MakeTwoCases,
                                {"  Unable to open the given file:", "LISTS\\X.LOG", ""}},
                    RefusedName{"UnknownDrive",
                                "q:x.log",
                                false,
                                Nothing,
                                {"  Unable to open the given file:", "Q:X.LOG", ""}}),
    [](const testing::TestParamInfo<RefusedName>& info) { return info.param.name; });

}  // namespace

// --protect: files below a protected directory are never tagged, deleted,
// trashed or replaced, whichever key asks.
#include <gtest/gtest.h>

#include <string>

#include "console/process_testing.h"
#include "fileops/delete.h"
#include "fileops/link.h"
#include "fileops/reclaim_settings.h"
#include "scan/protected_dirs.h"
#include "scan/run_flags.h"
#include "tests/fileops/reclaim.h"
#include "tests/fileops/session.h"
#include "tests/harness/harness.h"

namespace {

using zuktest::InodeOf;
using zuktest::Session;

// Each test gets two files with identical bytes, so the list holds one group of two lines, 0 and
// 1, and `1 - protectedLine` is always the unprotected partner. The tree is a fixture member and
// so outlives the session a test holds as a local.
class Protect : public testing::Test {
 protected:
  harness::TempTree tree;
  void SetUp() override {
    tree.File("KEEP/X.DAT", "same bytes");
    tree.File("A/X.DAT", "same bytes");
  }
  // Scans in ALIAS mode with KEEP protected (as a host path or as "C:\KEEP").
  std::unique_ptr<Session> Start(bool dosForm = false) {
    // The session comes first because `Session::Current()` supplies the catalog that the protected
    // directory is added to.
    auto session = std::make_unique<Session>(tree, scan::ALIAS);
    std::string error;
    EXPECT_TRUE(scan::AddProtectedDirectory(Session::Current().catalog.protectedDirs,
                                            dosForm ? "C:\\KEEP" : tree.Abs("KEEP"), error))
        << error;
    // The list is drawn again once the protection is in place, so the rows that the tests read
    // from the window can show it.
    console::WinClear(ui::Screen.ListWindow);
    ui::RedrawList(Session::Current().catalog, session->list);
    protectedLine = Session::LineOf("C:\\KEEP\\X.DAT");
    // Not fatal, since ASSERT macros need a void function: after a failed look-up the test goes on
    // with -1.
    EXPECT_GE(protectedLine, 0);
    return session;
  }
  // Tags the protected file behind the program's back, as no key can.
  void ForceTag() {
    // Flag and count are raised together, as a tag needs both. `Start` must have run, or
    // `protectedLine` is still -1.
    scan::SetFileTagged(Session::Current().catalog.Tables.ListedFile(protectedLine), true);
    ++Session::Current().catalog.Tables.TaggedCount;
  }
  // Both files hold the same bytes, so contents alone would not reveal a replacement by a link;
  // the inode does. Take `inode` before the command under test. A missing file fails too, as
  // `InodeOf` then gives 0.
  void ExpectUntouched(ino_t inode) {
    EXPECT_EQ(tree.Read("KEEP/X.DAT"), "same bytes");
    EXPECT_EQ(InodeOf(tree.Abs("KEEP/X.DAT")), inode);
  }
  int protectedLine = -1;
};

TEST_F(Protect, TBeepsAndTheListShowsTheMark) {
  auto session = Start(true);
  session->Select(protectedLine);
  // Emptied just before the key, so that the count of 1 below belongs to this one refusal.
  console::ClearBeepLog();
  EXPECT_EQ(fileops::ToggleTag(Session::Current().catalog, session->list), 0);
  EXPECT_EQ(console::BeepLog().size(), 1u);
  EXPECT_EQ(zuktest::MessageText(), "File is in a protected directory") << "the same words as F8";
  EXPECT_EQ(session->catalog.Tables.TaggedCount, 0);
  EXPECT_FALSE(Session::Tagged(protectedLine));
  const std::string row = zuktest::WindowRow(ui::Screen.ListWindow, protectedLine, 52);
  EXPECT_TRUE(row.ends_with(console::Cp437(0xFE))) << row;
  // The partner's row must end in a blank, which shows that the mark goes by file and not by
  // group.
  const std::string other = zuktest::WindowRow(ui::Screen.ListWindow, 1 - protectedLine, 52);
  EXPECT_TRUE(other.ends_with(" ")) << other;
}

TEST_F(Protect, F8RefusesTheFileAloneAndTagged) {
  auto session = Start();
  const ino_t inode = InodeOf(tree.Abs("KEEP/X.DAT"));
  session->Select(protectedLine);
  EXPECT_EQ(fileops::DeleteCurrentFile(Session::Current().catalog, session->list,
                                       session->reclaim.settings, session->shown),
            0);  // no question is asked
  EXPECT_EQ(zuktest::MessageText(), "File is in a protected directory");
  ForceTag();
  // With the Y waiting, the file cannot survive merely because a question went unanswered.
  session->Keys({'Y'});
  EXPECT_EQ(fileops::DeleteTaggedFiles(Session::Current().catalog, session->list, session->reclaim,
                                       session->shown),
            1);
  ExpectUntouched(inode);
  // Both names are still listed; a real delete would have left a lone copy.
  EXPECT_EQ(session->catalog.Tables.DuplicateCount, 2u);
}

TEST_F(Protect, F8WithTrashRefusesToo) {
  // Set before the session starts and kept inside the tree, so a file trashed by mistake would
  // land where the last check looks.
  zuktest::DataHome home(tree.Abs("XDG"));
  auto session = Start();
  session->reclaim.settings.trash = true;
  const ino_t inode = InodeOf(tree.Abs("KEEP/X.DAT"));
  ForceTag();
  session->Keys({'Y'});
  EXPECT_EQ(fileops::DeleteTaggedFiles(Session::Current().catalog, session->list, session->reclaim,
                                       session->shown),
            1);
  ExpectUntouched(inode);
  EXPECT_FALSE(tree.Exists("XDG/Trash/files/X.DAT"));
}

TEST_F(Protect, LNeverReplacesAProtectedFileButLinksToOne) {
  auto session = Start();
  const ino_t inode = InodeOf(tree.Abs("KEEP/X.DAT"));
  // Protected and tagged: refused. Its partner is the kept copy.
  ForceTag();
  session->Keys({'Y'});
  EXPECT_EQ(fileops::LinkTaggedFiles(Session::Current().catalog, session->list,
                                     session->reclaim.settings, session->shown),
            1);
  EXPECT_EQ(zuktest::MessageText(), "Linked 0, skipped 1: 1 protected");
  ExpectUntouched(inode);
  // The other way round: the protected file is the kept copy, and stays as it is.
  scan::SetFileTagged(session->catalog.Tables.ListedFile(protectedLine), false);
  // One tag is cleared and one set, so `TaggedCount` stays as it is.
  scan::SetFileTagged(session->catalog.Tables.ListedFile(1 - protectedLine), true);
  session->Keys({'Y'});
  EXPECT_EQ(fileops::LinkTaggedFiles(Session::Current().catalog, session->list,
                                     session->reclaim.settings, session->shown),
            1);
  EXPECT_EQ(zuktest::MessageText(), "Linked 1");
  ExpectUntouched(inode);
  // The unprotected name now shares the protected file's inode, so the link went in the permitted
  // direction.
  EXPECT_EQ(InodeOf(tree.Abs("A/X.DAT")), inode);
}

TEST(ProtectOption, NamesAMissingDirectoryAndABadLinkKind) {
  harness::TempTree tree;
  tree.File("A/X.TXT", "x");
  struct Case {
    std::string arg, message;
  } cases[] = {
      {"--protect=" + tree.Abs("NONE"),
       "zuk: --protect=" + tree.Abs("NONE") + ": does not exist\n"},
      {"--protect=" + tree.Abs("A/X.TXT"),
       "zuk: --protect=" + tree.Abs("A/X.TXT") + ": not a directory\n"},
      {"--protect=Q:\\", "zuk: --protect=Q:\\: no such drive\n"},
      {"--link=copy", "zuk: --link=copy: the kind is hardlink, reflink or dedupe\n"},
      {"--protect", "zuk: --protect: a value is needed\n"},
  };
  for (const Case& c : cases) {
    // The faulty option comes last, after valid ones, so a bare `--protect` has no following
    // argument to take as its value. Only C: is mapped, which leaves Q: without a drive.
    const auto result = harness::RunBinary({"--subst", "C:", tree.path(), "/l=out.txt", c.arg}, "");
    EXPECT_EQ(result.exitCode, 1) << c.arg;
    EXPECT_EQ(result.err, c.message);
  }
}

}  // namespace

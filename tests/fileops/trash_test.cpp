// --trash: F8 renames files into the freedesktop.org trash with their info
// files, or refuses and leaves them where they are.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "fileops/delete.h"
#include "fileops/reclaim_settings.h"
#include "host/reclaim.h"
#include "tests/fileops/reclaim.h"
#include "tests/fileops/session.h"

namespace {

namespace fs = std::filesystem;
using zuktest::Session;

// Reads the bytes unchanged, whitespace included. A file that cannot be opened gives an empty
// string and no error, so a missing trash file shows up as a mismatch in the caller's comparison.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The info file of a trashed file, checked line by line.
void ExpectInfo(const std::string& infoPath, const std::string& originalPath) {
  const std::string info = Slurp(infoPath);
  // regex_match has to cover the whole text, so an extra line or a missing last newline fails as
  // well. Only the digit layout of the date is checked, as the moment of the move is not known
  // here.
  const std::regex shape(
      "\\[Trash Info\\]\nPath=([^\n]*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
  std::smatch match;
  // ASSERT leaves only this helper, before match[1] is read from a failed match. The calling test
  // carries on.
  ASSERT_TRUE(std::regex_match(info, match, shape)) << info;
  // The expected value goes through the same encoder as the program's, so this checks which path
  // was recorded. The encoding itself is pinned by the TrashPath test.
  EXPECT_EQ(match[1].str(), host::TrashInfoPath(originalPath));
}

std::string Uid() { return std::to_string(geteuid()); }

TEST(TrashPath, IsPercentEncoded) {
  EXPECT_EQ(host::TrashInfoPath("/home/ann/a b%c.txt"), "/home/ann/a%20b%25c.txt");
  // Encoding works byte by byte: the two UTF-8 bytes C3 A9 become %C3%A9, while the slash and ~ -
  // _ . stay as they are.
  EXPECT_EQ(host::TrashInfoPath("/x/\xC3\xA9t\xC3\xA9~-_.1"), "/x/%C3%A9t%C3%A9~-_.1");
  // A raw newline would break the Path line of the info file in two, so it has to come out as %0A.
  EXPECT_EQ(host::TrashInfoPath("/a\nb#?"), "/a%0Ab%23%3F");
}

TEST(Trash, TheHomeTrashTakesFilesWithTheirInfoAndUniqueNames) {
  harness::TempTree tree;
  // Three equal copies let two moves succeed and still leave one, and the shared name makes the
  // second move collide in the trash.
  tree.File("A/SAME NAME.TXT", "first");
  tree.File("B/SAME NAME.TXT", "first");
  tree.File("C/SAME NAME.TXT", "first");
  zuktest::DataHome home(tree.Abs("XDG"));
  Session session(tree);
  scan::Catalog& catalog = session.catalog;
  session.reclaim.settings.trash = true;
  const std::string first = Session::PathOf(0), second = Session::PathOf(1);
  // Turns a listed path into one relative to the tree by its directory letter: in "C:\A\SAME
  // NAME.TXT" the character at index 3 is A, which gives "A/SAME NAME.TXT".
  auto rel = [](const std::string& dos) { return dos.substr(3, 1) + "/SAME NAME.TXT"; };

  std::string question;
  session.Select(0);
  // The callback saves the question while the program waits for the key. Once the call returns,
  // the message has been replaced by the result.
  session.Keys({'Y'}, [&](size_t) { question = zuktest::MessageText(); });
  EXPECT_EQ(
      fileops::DeleteCurrentFile(catalog, session.list, session.reclaim.settings, session.shown),
      1);
  EXPECT_EQ(question, "Move this file to trash ?");
  EXPECT_EQ(zuktest::MessageText(), "File moved to trash");

  session.Select(0);
  fileops::ToggleTag(catalog, session.list);
  session.Keys({'Y'}, [&](size_t) { question = zuktest::MessageText(); });
  EXPECT_EQ(fileops::DeleteTaggedFiles(catalog, session.list, session.reclaim, session.shown), 1);
  EXPECT_EQ(question, "Move all tagged files to trash ?");

  EXPECT_FALSE(tree.Exists(rel(first)));
  EXPECT_FALSE(tree.Exists(rel(second)));
  EXPECT_EQ(tree.Read("XDG/Trash/files/SAME NAME.TXT"), "first");
  // The suffix goes after the extension, and the info file is named after the stored name, .2
  // included, so that the two can be paired.
  EXPECT_EQ(tree.Read("XDG/Trash/files/SAME NAME.TXT.2"), "first");
  ExpectInfo(tree.Abs("XDG/Trash/info/SAME NAME.TXT.trashinfo"), tree.Abs(rel(first)));
  ExpectInfo(tree.Abs("XDG/Trash/info/SAME NAME.TXT.2.trashinfo"), tree.Abs(rel(second)));
  // The mask keeps the nine permission bits, so the check demands exactly 0700: full access for
  // the owner and none for group or others.
  EXPECT_EQ(fs::status(tree.Abs("XDG/Trash")).permissions() & fs::perms::all, fs::perms::owner_all);
  // The last copy stays on the disk and leaves the list.
  EXPECT_EQ(catalog.Tables.DuplicateCount, 0u);
  // Which copy stays depends on the list order, so the test counts the survivors and does not name
  // one.
  int left = 0;
  for (const char* dir : {"A", "B", "C"}) left += tree.Exists(std::string(dir) + "/SAME NAME.TXT");
  EXPECT_EQ(left, 1);
}

// A file on another file system than the home trash goes to the trash at the
// top of its own file system.
TEST(Trash, AnotherFileSystemUsesItsTopDirectoryTrash) {
  harness::TempTree tree;
  // The mount comes before the files, since a file written to MNT earlier would be hidden beneath
  // it.
  zuktest::TmpfsMount other(tree.Abs("MNT"));
  if (!other.mounted()) GTEST_SKIP() << other.why();
  tree.File("A/X.TXT", "x");
  // The extra directory level tells a trash at the top of the mount from one made beside the file.
  tree.File("MNT/DEEP/X.TXT", "x");
  zuktest::DataHome home(tree.Abs("XDG"));
  Session session(tree);
  session.reclaim.settings.trash = true;
  session.Select(Session::LineOf("C:\\MNT\\DEEP\\X.TXT"));
  session.Keys({'Y'});
  EXPECT_EQ(fileops::DeleteCurrentFile(Session::Current().catalog, session.list,
                                       session.reclaim.settings, session.shown),
            1);
  // For user id 1000 this is MNT/.Trash-1000.
  const std::string trash = "MNT/.Trash-" + Uid();
  EXPECT_EQ(tree.Read(trash + "/files/X.TXT"), "x");
  ExpectInfo(tree.Abs(trash + "/info/X.TXT.trashinfo"), tree.Abs("MNT/DEEP/X.TXT"));
  EXPECT_EQ(fs::status(tree.Abs(trash)).permissions() & fs::perms::all, fs::perms::owner_all);
  // A rename cannot cross file systems, so a file here would mean that its data had been copied.
  EXPECT_FALSE(tree.Exists("XDG/Trash/files/X.TXT"));
  EXPECT_TRUE(tree.Exists("A/X.TXT"));
}

// Where no trash can be used the file stays: never a copy, never a delete.
TEST(Trash, NoUsableTrashLeavesTheFile) {
  harness::TempTree tree;
  zuktest::TmpfsMount other(tree.Abs("MNT"));
  if (!other.mounted()) GTEST_SKIP() << other.why();
  tree.File("A/X.TXT", "x");
  tree.File("B/X.TXT", "x");
  tree.File("MNT/X.TXT", "x");
  // A regular file of that name keeps the directory from being made. Unlike removed permission
  // bits, this also stops root.
  tree.File("MNT/.Trash-" + Uid(), "a file where the trash directory would be");
  zuktest::DataHome home(tree.Abs("XDG"));
  Session session(tree);
  scan::Catalog& catalog = session.catalog;
  session.reclaim.settings.trash = true;
  session.Select(Session::LineOf("C:\\MNT\\X.TXT"));
  session.Keys({'Y'});
  EXPECT_EQ(fileops::DeleteCurrentFile(session.catalog, session.list, session.reclaim.settings,
                                       session.shown),
            0);
  EXPECT_EQ(zuktest::MessageText(), "No trash on this file system: file left in place");
  EXPECT_EQ(tree.Read("MNT/X.TXT"), "x");
  // A refused move takes nothing off the list, so all three copies are still there to be tagged.
  EXPECT_EQ(catalog.Tables.DuplicateCount, 3u);
  // Tagged: the refused one stays where it is, the others go, and the message counts it.
  for (uint32_t line = 0; line < catalog.Tables.DuplicateCount; ++line) {
    // Tagging removes no line, so the count in the loop condition holds. ToggleTag flips the tag,
    // hence one visit per line.
    session.Select(static_cast<int>(line));
    fileops::ToggleTag(catalog, session.list);
  }
  session.Keys({'Y'});
  // The result is 1 although two files go, so it is not the number moved. The message and the
  // checks on the tree tell what happened to each.
  EXPECT_EQ(fileops::DeleteTaggedFiles(catalog, session.list, session.reclaim, session.shown), 1);
  EXPECT_EQ(zuktest::MessageText(),
            "1 tagged file left in place (1 with no trash on their file system)");
  EXPECT_EQ(tree.Read("MNT/X.TXT"), "x");
  EXPECT_FALSE(tree.Exists("A/X.TXT"));
  EXPECT_FALSE(tree.Exists("B/X.TXT"));
  EXPECT_EQ(tree.Read("XDG/Trash/files/X.TXT"), "x");
  EXPECT_EQ(tree.Read("XDG/Trash/files/X.TXT.2"), "x");
}

TEST(Trash, AFileChangedSinceTheScanStays) {
  harness::TempTree tree;
  tree.File("A/X.TXT", "x", 1000);
  tree.File("B/X.TXT", "x", 1000);
  zuktest::DataHome home(tree.Abs("XDG"));
  Session session(tree);
  session.reclaim.settings.trash = true;
  const std::string rel = Session::PathOf(0).substr(3, 1) + "/X.TXT";
  // This has to follow the Session, or the new contents would be what the scan saw. The size stays
  // at one byte, so the size alone cannot reveal the change.
  tree.File(rel, "y", 2000);
  session.Select(0);
  session.Keys({'Y'});
  EXPECT_EQ(fileops::DeleteCurrentFile(Session::Current().catalog, session.list,
                                       session.reclaim.settings, session.shown),
            0);
  EXPECT_EQ(zuktest::MessageText(), "File has changed since the scan");
  EXPECT_EQ(tree.Read(rel), "y");
  EXPECT_FALSE(tree.Exists("XDG/Trash/files/X.TXT"));
  // A refusal must not leave an info file that describes a file the trash does not hold.
  EXPECT_FALSE(tree.Exists("XDG/Trash/info/X.TXT.trashinfo"));
}

// A single move refused is no leftover of the next tagged batch.
TEST(Trash, ARefusedSingleMoveIsNotCountedByTheNextBatch) {
  harness::TempTree tree;
  for (const char* dir : {"A", "B", "C"}) tree.File(std::string(dir) + "/X.TXT", "x", 1000);
  zuktest::DataHome home(tree.Abs("XDG"));
  Session session(tree);
  scan::Catalog& catalog = session.catalog;
  session.reclaim.settings.trash = true;
  tree.File("A/X.TXT", "y", 2000);
  session.Select(Session::LineOf("C:\\A\\X.TXT"));
  session.Keys({'Y'});
  EXPECT_EQ(fileops::DeleteCurrentFile(session.catalog, session.list, session.reclaim.settings,
                                       session.shown),
            0);
  EXPECT_EQ(zuktest::MessageText(), "File has changed since the scan");
  session.Select(Session::LineOf("C:\\B\\X.TXT"));
  fileops::ToggleTag(catalog, session.list);
  session.Keys({'Y'});
  EXPECT_EQ(fileops::DeleteTaggedFiles(catalog, session.list, session.reclaim, session.shown), 1);
  EXPECT_EQ(tree.Read("XDG/Trash/files/X.TXT"), "x");
  // A count carried over from the refusal of A would show here as a file left in place, though B
  // was the only one tagged.
  EXPECT_EQ(zuktest::MessageText(), "") << "every tagged file went";
}

// The data home may lie behind a link; a trash directory that is a link is
// never used, and the file then stays (no other trash on its file system).
TEST(Trash, ADataHomeBehindALinkServesATrashLinkDoesNot) {
  harness::TempTree tree, elsewhere;
  tree.File("A/X.TXT", "x");
  tree.File("B/X.TXT", "x");
  tree.Dir("REAL");
  fs::create_directory_symlink(tree.Abs("REAL"), tree.Abs("LINKED"));
  {
    // The inner block ends this data home and session before the second pair is set up on the same
    // tree.
    zuktest::DataHome home(tree.Abs("LINKED"));
    Session session(tree);
    session.reclaim.settings.trash = true;
    session.Select(0);
    session.Keys({'Y'});
    EXPECT_EQ(fileops::DeleteCurrentFile(session.catalog, session.list, session.reclaim.settings,
                                         session.shown),
              1);
    // Reading through REAL proves that the move followed the link to the directory behind it.
    EXPECT_EQ(tree.Read("REAL/Trash/files/X.TXT"), "x");
  }
  // Only one X.TXT is left in A and B, so the second half needs a fresh pair of duplicates.
  tree.File("C/Y.TXT", "y");
  tree.File("D/Y.TXT", "y");
  tree.Dir("HOME2");
  // Both trees are made under the same temporary directory, so the refusal has to come from the
  // link and not from a missing or unwritable target.
  fs::create_directory_symlink(elsewhere.path(), tree.Abs("HOME2/Trash"));
  zuktest::DataHome home(tree.Abs("HOME2"));
  Session session(tree);
  session.reclaim.settings.trash = true;
  session.Select(Session::LineOf("C:\\C\\Y.TXT"));
  session.Keys({'Y'});
  EXPECT_EQ(fileops::DeleteCurrentFile(session.catalog, session.list, session.reclaim.settings,
                                       session.shown),
            0);
  EXPECT_EQ(zuktest::MessageText(), "No trash on this file system: file left in place");
  EXPECT_EQ(tree.Read("C/Y.TXT"), "y");
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

}  // namespace

// Deleting loses data: only the very file that was scanned may go, however the
// tree was rearranged behind the program's back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "fileops/delete.h"
#include "scan/run_flags.h"
#include "tests/fileops/reclaim.h"
#include "tests/fileops/session.h"

namespace {

namespace fs = std::filesystem;
using zuktest::Session;

struct Swap {
  const char* name;
  // Rearranges `tree` after the scan so that C:\SUB\X.TXT leads to `outside`.
  void (*apply)(harness::TempTree& tree, harness::TempTree& outside);
};
// GoogleTest finds this by the argument type and prints the case's name in place of its raw bytes.
void PrintTo(const Swap& c, std::ostream* os) { *os << c.name; }

// The link stands in the middle of the path: the last component is still a regular file, so
// looking at that alone finds no link. The scanned file survives under SUB.OLD.
void DirectoryBecomesLink(harness::TempTree& tree, harness::TempTree& outside) {
  fs::rename(tree.Abs("SUB"), tree.Abs("SUB.OLD"));
  fs::create_directory_symlink(outside.path(), tree.Abs("SUB"));
}

// Here the last component itself is the link, and the directory is the one that was scanned.
void FileBecomesLink(harness::TempTree& tree, harness::TempTree& outside) {
  fs::rename(tree.Abs("SUB/X.TXT"), tree.Abs("SUB/X.OLD"));
  fs::create_symlink(outside.Abs("X.TXT"), tree.Abs("SUB/X.TXT"));
}

// Two files of one name make the listed pair, and a second tree holds the file the swapped path
// leads to. The swap has to come after the Session is made, or the scan would see the link.
class DeleteThroughSwappedPaths : public testing::TestWithParam<Swap> {
 protected:
  harness::TempTree tree, outside;
  void SetUp() override {
    tree.File("SUB/X.TXT", "the scanned file");
    tree.File("OTHER/X.TXT", "its duplicate");
    outside.File("X.TXT", "the scanned file");  // same bytes, same name: a tempting target
  }
  // Reads the count through Session::Current, so it has to be called while the test's session is
  // alive. A count of 2 shows that neither line was removed, by deletion or by pruning.
  void ExpectNothingLost() {
    EXPECT_EQ(outside.Read("X.TXT"), "the scanned file");
    EXPECT_TRUE(tree.Exists("OTHER/X.TXT"));
    EXPECT_EQ(Session::Current().catalog.Tables.DuplicateCount, 2u);
  }
};

TEST_P(DeleteThroughSwappedPaths, TheSingleDeleteRefuses) {
  Session session(tree);
  const int line = Session::LineOf("C:\\SUB\\X.TXT");
  ASSERT_GE(line, 0);
  GetParam().apply(tree, outside);
  session.Select(line);
  // The user agrees, so the refusal cannot come from the answer.
  session.Keys({'Y'});
  EXPECT_EQ(fileops::DeleteCurrentFile(Session::Current().catalog, session.list,
                                       session.reclaim.settings, session.shown),
            0);
  // Just the success text is ruled out; the wording of the refusal is left open.
  EXPECT_NE(zuktest::MessageText(), "File deleted");
  ExpectNothingLost();
}

TEST_P(DeleteThroughSwappedPaths, TheTaggedDeleteLeavesTheFileListedAndTagged) {
  Session session(tree);
  scan::Catalog& catalog = session.catalog;
  const int line = Session::LineOf("C:\\SUB\\X.TXT");
  ASSERT_GE(line, 0);
  session.Select(line);
  fileops::ToggleTag(catalog, session.list);
  GetParam().apply(tree, outside);
  session.Keys({'Y'});
  // 1 says that the confirmed run took place; the file itself was passed over.
  EXPECT_EQ(fileops::DeleteTaggedFiles(catalog, session.list, session.reclaim, session.shown), 1);
  ExpectNothingLost();
  EXPECT_TRUE(Session::Tagged(Session::LineOf("C:\\SUB\\X.TXT")));
  EXPECT_EQ(catalog.Tables.TaggedCount, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, DeleteThroughSwappedPaths,
                         testing::Values(Swap{"DirectoryBecomesLink", DirectoryBecomesLink},
                                         Swap{"FileBecomesLink", FileBecomesLink}),
                         [](const testing::TestParamInfo<Swap>& info) { return info.param.name; });

// Two names of one inode are two listed files; deleting one leaves the other.
TEST(DeleteSafety, AHardLinkedCopyKeepsItsOtherName) {
  harness::TempTree tree;
  tree.File("A/H.TXT", "shared inode");
  fs::create_directories(tree.Abs("B"));
  fs::create_hard_link(tree.Abs("A/H.TXT"), tree.Abs("B/H.TXT"));
  Session session(tree);
  scan::Catalog& catalog = session.catalog;
  ASSERT_EQ(catalog.Tables.DuplicateCount, 2u);
  session.Select(Session::LineOf("C:\\A\\H.TXT"));
  session.Keys({'Y'});
  EXPECT_EQ(
      fileops::DeleteCurrentFile(catalog, session.list, session.reclaim.settings, session.shown),
      1);
  // Unlinking takes away one name; the data lives on while another name refers to the inode.
  EXPECT_FALSE(tree.Exists("A/H.TXT"));
  EXPECT_EQ(tree.Read("B/H.TXT"), "shared inode");
}

using zuktest::RewriteKeepingTheTime;

struct DeleteKind {
  const char* label;
  bool tagged;
};
void PrintTo(const DeleteKind& k, std::ostream* os) { *os << k.label; }

// Deletes the file on `line`, alone or as the only tagged one; 1 when it went.
int DeleteLine(Session& session, int line, bool tagged) {
  session.Select(line);
  if (!tagged) {
    session.Keys({'Y'});
    return fileops::DeleteCurrentFile(session.catalog, session.list, session.reclaim.settings,
                                      session.shown);
  }
  // Taken before the delete, since line numbers may shift. The result of the tagged delete does
  // not tell whether this file went, so the path is looked up afterwards. ToggleTag flips the tag,
  // so the line must arrive untagged.
  const std::string path = Session::PathOf(line);
  fileops::ToggleTag(session.catalog, session.list);
  session.Keys({'Y'});
  fileops::DeleteTaggedFiles(session.catalog, session.list, session.reclaim, session.shown);
  return Session::LineOf(path) < 0 ? 1 : 0;
}

class DeleteRecheck : public testing::TestWithParam<DeleteKind> {
 protected:
  harness::TempTree tree;
};

TEST_P(DeleteRecheck, AFileRewrittenWithItsOldTimeHasChanged) {
  // Both modes share one tree: each round writes the two files back to the same bytes before its
  // own scan.
  for (const int mode : {scan::NAME, scan::ALIAS}) {
    tree.File("A/X.TXT", "same bytes");
    tree.File("B/X.TXT", "same bytes");
    Session session(tree, mode);
    scan::Catalog& catalog = session.catalog;
    ASSERT_EQ(catalog.Tables.DuplicateCount, 2u);
    // Old and new text are both ten bytes long, so the size gives nothing away.
    RewriteKeepingTheTime(tree, "A/X.TXT", "new! bytes");
    const int line = Session::LineOf("C:\\A\\X.TXT");
    EXPECT_EQ(DeleteLine(session, line, GetParam().tagged), 0) << mode;
    EXPECT_EQ(tree.Read("A/X.TXT"), "new! bytes") << mode;
    EXPECT_EQ(tree.Read("B/X.TXT"), "same bytes") << mode;
    if (!GetParam().tagged) {
      EXPECT_EQ(zuktest::MessageText(), "File has changed since the scan");
    }
  }
}

// The last-but-one copy of a group by contents goes only while another copy is
// still the file that was compared.
TEST_P(DeleteRecheck, TheLastButOneCopyStaysWhenTheOtherHasChanged) {
  tree.File("A/X.TXT", "same bytes");
  tree.File("B/X.TXT", "same bytes");
  tree.File("C/X.TXT", "same bytes");
  Session session(tree, scan::ALIAS);
  scan::Catalog& catalog = session.catalog;
  ASSERT_EQ(catalog.Tables.DuplicateCount, 3u);
  // C changes after the scan but stays listed, so the list still promises a copy that no longer
  // exists.
  RewriteKeepingTheTime(tree, "C/X.TXT", "new! bytes");
  // Two copies stay after the first delete: it needs no check.
  EXPECT_EQ(DeleteLine(session, Session::LineOf("C:\\A\\X.TXT"), GetParam().tagged), 1);
  EXPECT_FALSE(tree.Exists("A/X.TXT"));
  // B and C remain listed: the changed C was not pruned when A went.
  ASSERT_EQ(catalog.Tables.DuplicateCount, 2u);
  // B is now the only intact copy of the bytes.
  EXPECT_EQ(DeleteLine(session, Session::LineOf("C:\\B\\X.TXT"), GetParam().tagged), 0);
  // B itself is unchanged and the answer was Y. What stops the delete is C, since losing B would
  // lose the last copy of the scanned bytes.
  EXPECT_EQ(tree.Read("B/X.TXT"), "same bytes");
  EXPECT_EQ(tree.Read("C/X.TXT"), "new! bytes");
  EXPECT_GE(Session::LineOf("C:\\B\\X.TXT"), 0);
  if (!GetParam().tagged) {
    EXPECT_EQ(zuktest::MessageText(), "The other copy has changed since the scan");
  }
}

// The counterpart of the refusal above: with B intact A may go, so the check does not simply block
// each last-but-one copy.
TEST_P(DeleteRecheck, TheLastButOneCopyGoesWhenTheOtherIsIntact) {
  tree.File("A/X.TXT", "same bytes");
  tree.File("B/X.TXT", "same bytes");
  Session session(tree, scan::ALIAS);
  scan::Catalog& catalog = session.catalog;
  ASSERT_EQ(catalog.Tables.DuplicateCount, 2u);
  EXPECT_EQ(DeleteLine(session, Session::LineOf("C:\\A\\X.TXT"), GetParam().tagged), 1);
  EXPECT_FALSE(tree.Exists("A/X.TXT"));
  EXPECT_EQ(tree.Read("B/X.TXT"), "same bytes");
}

INSTANTIATE_TEST_SUITE_P(Table, DeleteRecheck,
                         testing::Values(DeleteKind{"Single", false}, DeleteKind{"Tagged", true}),
                         [](const testing::TestParamInfo<DeleteKind>& info) {
                           // GoogleTest makes this the end of the test's name, so labels must be
                           // unique and made of letters, digits and underscores.
                           return info.param.label;
                         });

}  // namespace

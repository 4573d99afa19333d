// The program's own deletes, links and moves change the change time of inodes
// that stay listed; the next command on such an inode must not take that for a
// change by someone else, and a change by someone else must still be caught.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fileops/delete.h"
#include "fileops/link.h"
#include "fileops/reclaim_settings.h"
#include "scan/run_flags.h"
#include "scan/walk_testing.h"
#include "tests/fileops/reclaim.h"
#include "tests/fileops/session.h"

namespace {

namespace fs = std::filesystem;
using zuktest::InodeOf;
using zuktest::Session;

constexpr const char* kBytes = "the same bytes";

void Tag(const std::string& dosPath) {
  scan::Catalog& catalog = Session::Current().catalog;
  const int line = Session::LineOf(dosPath);
  ASSERT_GE(line, 0) << dosPath;
  ASSERT_FALSE(Session::Tagged(line)) << dosPath;
  scan::SetFileTagged(catalog.Tables.ListedFile(line), true);
  ++catalog.Tables.TaggedCount;
}

// "C:\A\X.DAT" -> "A/X.DAT"
std::string Rel(const std::string& dosPath) {
  std::string rel = dosPath.substr(3);
  for (char& c : rel)
    if (c == '\\') c = '/';
  return rel;
}

std::string LinkTagged(Session& session) {
  session.Keys({'Y'});
  fileops::LinkTaggedFiles(session.catalog, session.list, session.reclaim.settings, session.shown);
  return zuktest::MessageText();
}

void DeleteTagged(Session& session) {
  session.Keys({'Y'});
  fileops::DeleteTaggedFiles(session.catalog, session.list, session.reclaim, session.shown);
}

// F8 on one listed file, answered Y; the message line after it.
std::string DeleteOne(Session& session, const std::string& dosPath) {
  const int line = Session::LineOf(dosPath);
  EXPECT_GE(line, 0) << dosPath;
  if (line < 0) return "";
  session.Select(line);
  session.Keys({'Y'});
  fileops::DeleteCurrentFile(session.catalog, session.list, session.reclaim.settings,
                             session.shown);
  return zuktest::MessageText();
}

// Names B and C made hard links of A.
void HardLinks(harness::TempTree& tree, const std::vector<std::string>& rels) {
  tree.File(rels[0], kBytes);
  for (size_t i = 1; i < rels.size(); ++i) {
    fs::create_directories(fs::path(tree.Abs(rels[i])).parent_path());
    fs::create_hard_link(tree.Abs(rels[0]), tree.Abs(rels[i]));
  }
}

TEST(OwnChange, TheKeptCopyOfALinkCanBeLinkedToAgainAndDeleted) {
  harness::TempTree tree;
  for (const char* rel : {"A/X.DAT", "B/X.DAT", "C/X.DAT", "D/X.DAT"}) tree.File(rel, kBytes);
  Session session(tree, scan::ALIAS);
  scan::Catalog& catalog = session.catalog;
  ASSERT_EQ(catalog.Tables.DuplicateCount, 4u);
  const std::string kept = Session::PathOf(0);
  const std::string second = Session::PathOf(1), third = Session::PathOf(2);
  const std::string last = Session::PathOf(3);
  zuktest::WaitForTheChangeClock(tree, Rel(kept));
  Tag(second);
  EXPECT_EQ(LinkTagged(session), "Linked 1");
  zuktest::WaitForTheChangeClock(tree, Rel(kept));
  // A second L on the same group: the kept copy gained a name, nothing else.
  Tag(third);
  EXPECT_EQ(LinkTagged(session), "Linked 1");
  EXPECT_EQ(InodeOf(tree.Abs(Rel(third))), InodeOf(tree.Abs(Rel(kept))));
  ASSERT_EQ(Session::ListedPaths(), (std::vector<std::string>{kept, last}));
  EXPECT_EQ(scan::FileLinks(catalog.Tables.ListedFile(0)), 3u) << "the kept copy's names now";
  zuktest::WaitForTheChangeClock(tree, Rel(kept));
  EXPECT_EQ(DeleteOne(session, kept), "File deleted");
  EXPECT_FALSE(tree.Exists(Rel(kept)));
  for (const std::string& path : {second, third, last}) EXPECT_EQ(tree.Read(Rel(path)), kBytes);
}

TEST(OwnChange, ATaggedDeleteTakesSeveralNamesOfOneInode) {
  harness::TempTree tree;
  HardLinks(tree, {"A/H.DAT", "B/H.DAT", "C/H.DAT"});
  tree.File("D/H.DAT", kBytes);
  // A second inode of three names and a copy of it, with other bytes: a group
  // of its own.
  HardLinks(tree, {"E/G.DAT", "F/G.DAT", "G/G.DAT"});
  tree.File("E/G.DAT", "other bytes, one inode");
  tree.File("H/G.DAT", "other bytes, one inode");
  Session session(tree, scan::ALIAS);
  scan::Catalog& catalog = session.catalog;
  ASSERT_EQ(catalog.Tables.DuplicateCount, 8u);
  ASSERT_GE(Session::LineOf("C:\\C\\H.DAT"), 0);
  const scan::Offset left = catalog.Tables.ListedFile(Session::LineOf("C:\\C\\H.DAT"));
  zuktest::WaitForTheChangeClock(tree, "A/H.DAT");
  // The second delete of each inode checks its own name, and the last delete of
  // each group the one copy left: names of the inode whose change time the
  // first delete moved.
  for (const char* path : {"C:\\A\\H.DAT", "C:\\B\\H.DAT", "C:\\D\\H.DAT", "C:\\F\\G.DAT",
                           "C:\\G\\G.DAT", "C:\\H\\G.DAT"})
    Tag(path);
  DeleteTagged(session);
  for (const char* rel : {"A/H.DAT", "B/H.DAT", "D/H.DAT", "F/G.DAT", "G/G.DAT", "H/G.DAT"})
    EXPECT_FALSE(tree.Exists(rel)) << rel;
  EXPECT_EQ(tree.Read("C/H.DAT"), kBytes);
  EXPECT_EQ(tree.Read("E/G.DAT"), "other bytes, one inode");
  EXPECT_EQ(catalog.Tables.DuplicateCount, 0u) << "the lone names left the list";
  EXPECT_EQ(scan::FileLinks(left), 1u);
}

TEST(OwnChange, TwoNamesOfOneInodeGoToTheTrash) {
  harness::TempTree tree;
  HardLinks(tree, {"A/H.DAT", "B/H.DAT"});
  tree.File("C/H.DAT", kBytes);
  zuktest::DataHome home(tree.Abs("XDG"));
  Session session(tree, scan::ALIAS);
  scan::Catalog& catalog = session.catalog;
  ASSERT_EQ(catalog.Tables.DuplicateCount, 3u);
  session.reclaim.settings.trash = true;
  zuktest::WaitForTheChangeClock(tree, "A/H.DAT");
  Tag("C:\\A\\H.DAT");
  Tag("C:\\B\\H.DAT");
  DeleteTagged(session);
  EXPECT_FALSE(tree.Exists("A/H.DAT"));
  EXPECT_FALSE(tree.Exists("B/H.DAT"));
  EXPECT_EQ(tree.Read("C/H.DAT"), kBytes);
  EXPECT_EQ(tree.Read("XDG/Trash/files/H.DAT"), kBytes);
  EXPECT_EQ(tree.Read("XDG/Trash/files/H.DAT.2"), kBytes);
  EXPECT_EQ(InodeOf(tree.Abs("XDG/Trash/files/H.DAT")),
            InodeOf(tree.Abs("XDG/Trash/files/H.DAT.2")));
}

// What the program absorbs is its own change only: a rewrite by someone else
// that puts the old modification time back is refused, before the program's
// own change and after it.
TEST(OwnChange, ARewriteBySomeoneElseIsStillRefused) {
  const std::string rewritten = "THE SAME BYTES";
  {
    // Before: the inode rewritten between the scan and the delete.
    harness::TempTree tree;
    HardLinks(tree, {"A/H.DAT", "B/H.DAT", "C/H.DAT"});
    tree.File("D/H.DAT", kBytes);
    Session session(tree, scan::ALIAS);
    scan::Catalog& catalog = session.catalog;
    ASSERT_EQ(catalog.Tables.DuplicateCount, 4u);
    zuktest::RewriteKeepingTheTime(tree, "C/H.DAT", rewritten);
    Tag("C:\\A\\H.DAT");
    Tag("C:\\B\\H.DAT");
    DeleteTagged(session);
    EXPECT_TRUE(tree.Exists("A/H.DAT"));
    EXPECT_TRUE(tree.Exists("B/H.DAT"));
    EXPECT_EQ(catalog.Tables.DuplicateCount, 4u);
  }
  {
    // After: one name deleted by the program, then the inode rewritten.
    harness::TempTree tree;
    HardLinks(tree, {"A/H.DAT", "B/H.DAT", "C/H.DAT"});
    tree.File("D/H.DAT", kBytes);
    Session session(tree, scan::ALIAS);
    scan::Catalog& catalog = session.catalog;
    ASSERT_EQ(catalog.Tables.DuplicateCount, 4u);
    zuktest::WaitForTheChangeClock(tree, "A/H.DAT");
    EXPECT_EQ(DeleteOne(session, "C:\\A\\H.DAT"), "File deleted");
    zuktest::RewriteKeepingTheTime(tree, "B/H.DAT", rewritten);
    EXPECT_EQ(DeleteOne(session, "C:\\B\\H.DAT"), "File has changed since the scan");
    EXPECT_EQ(tree.Read("B/H.DAT"), rewritten);
  }
  {
    // A kept copy rewritten after an L: the next L and F8 on it are refused.
    harness::TempTree tree;
    for (const char* rel : {"A/X.DAT", "B/X.DAT", "C/X.DAT", "D/X.DAT"}) tree.File(rel, kBytes);
    Session session(tree, scan::ALIAS);
    const std::string kept = Session::PathOf(0);
    zuktest::WaitForTheChangeClock(tree, Rel(kept));
    Tag(Session::PathOf(1));
    EXPECT_EQ(LinkTagged(session), "Linked 1");
    zuktest::RewriteKeepingTheTime(tree, Rel(kept), rewritten);
    const std::string next = Session::PathOf(1);
    Tag(next);
    EXPECT_EQ(LinkTagged(session), "Linked 0, skipped 1: 1 kept copy changed");
    EXPECT_NE(InodeOf(tree.Abs(Rel(next))), InodeOf(tree.Abs(Rel(kept))));
    EXPECT_EQ(DeleteOne(session, kept), "File has changed since the scan");
    EXPECT_EQ(tree.Read(Rel(kept)), rewritten);
  }
}

// Names of one inode seen on both sides of a change by someone else during the
// walk: the program's own delete of a name seen after it takes nothing from a
// name seen before it, which stays changed and is refused.
TEST(OwnChange, AChangeSeenByOneNameOnlyIsNotTakenForTheProgramsOwn) {
  harness::TempTree tree;
  HardLinks(tree, {"A/H.DAT", "B/H.DAT", "C/H.DAT"});
  tree.File("D/H.DAT", kBytes);
  Session session(tree, scan::ALIAS);
  scan::Catalog& catalog = session.catalog;
  scan::SetWalkReaders(catalog, 0);
  // The walk hook changes the inode (its mode: only the change time moves) after
  // the k-th entry, for the k that leaves its names with two sets of figures.
  std::string before, after;
  for (int k = 1; k < 40 && after.empty(); ++k) {
    zuktest::WaitForTheChangeClock(tree, "A/H.DAT");
    int entries = 0;
    const mode_t mode = (k % 2) != 0 ? 0640 : 0644;
    scan::SetWalkHook(catalog, [&] {
      if (++entries == k) ::chmod(tree.Abs("A/H.DAT").c_str(), mode);
    });
    session.Scan(scan::ALIAS);
    scan::SetWalkHook(catalog, {});
    int64_t earliest = INT64_MAX, latest = INT64_MIN;
    for (const char* path : {"C:\\A\\H.DAT", "C:\\B\\H.DAT", "C:\\C\\H.DAT"}) {
      const int line = Session::LineOf(path);
      if (line < 0) break;
      const int64_t ctime = scan::FileIdentityOf(catalog.Tables.ListedFile(line)).ctimeNs;
      if (ctime < earliest) earliest = ctime, before = path;
      if (ctime > latest) latest = ctime, after = path;
    }
    if (earliest == latest) after.clear();
  }
  scan::SetWalkReaders(catalog, -1);
  ASSERT_FALSE(after.empty()) << "no walk saw the names on both sides of the change";
  zuktest::WaitForTheChangeClock(tree, Rel(after));
  EXPECT_EQ(DeleteOne(session, after), "File deleted");
  EXPECT_EQ(DeleteOne(session, before), "File has changed since the scan");
  EXPECT_TRUE(tree.Exists(Rel(before)));
}

}  // namespace

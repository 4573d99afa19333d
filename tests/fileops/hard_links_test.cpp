// Hard links in a list by contents: names of one inode are one copy. Groups of
// one inode are not listed, further names carry the link mark, Disk dups counts
// each inode once, K keeps whole inodes and L leaves nothing to list next time.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "console/screen.h"
#include "fileops/delete.h"
#include "fileops/keep_one.h"
#include "fileops/link.h"
#include "scan/protected_dirs.h"
#include "tests/fileops/reclaim.h"
#include "tests/fileops/session.h"

namespace {

namespace fs = std::filesystem;
using zuktest::InodeOf;
using zuktest::LocalSeconds;
using zuktest::Session;

constexpr uint16_t kCtrlC = 3;
constexpr int kListRow = 8, kListCol = 27, kDupsRow = 4;

void Link(harness::TempTree& tree, const std::string& from, const std::string& to) {
  fs::create_directories(fs::path(tree.Abs(to)).parent_path());
  fs::create_hard_link(tree.Abs(from), tree.Abs(to));
}

// The list lines on the screen, without the blanks after the last one.
std::vector<std::string> ScreenLines() {
  std::vector<std::string> lines;
  for (int row = kListRow; row < kListRow + 16; ++row) {
    const std::string line = harness::Span(row, kListCol, 52);
    if (line.find_first_not_of(' ') == std::string::npos) break;
    lines.push_back(line);
  }
  return lines;
}

// "Duplicates :" and "Disk dups  :" of the status panel, as shown.
std::string DupsRow() { return zuktest::Trimmed(harness::Span(kDupsRow, 1, 60)); }

struct Seen {
  std::vector<std::string> lines;
  std::string dups;
};

// The whole program on the tree: F5 (after F4 for ALIAS), then Ctrl-C and Esc;
// what the screen showed at Ctrl-C and at Esc.
std::map<std::string, Seen> RunZuk(const harness::TempTree& tree, bool alias) {
  std::vector<uint16_t> keys = {harness::kF5, kCtrlC, harness::kEsc};
  if (alias) keys.insert(keys.begin(), harness::kF4);
  std::map<std::string, Seen> seen;
  const auto result = harness::RunInProcess({"--subst", "C:", tree.path()}, keys, [&](size_t left) {
    if (left <= 2) seen[left == 2 ? "Ctrl-C" : "Esc"] = {ScreenLines(), DupsRow()};
  });
  EXPECT_EQ(result.exitCode, 0) << result.err;
  return seen;
}

// Two files and a hard link of each: no data twice. NAME mode lists the equal
// names as before; ALIAS mode lists nothing and counts nothing.
TEST(HardLinks, TwoFilesAndALinkOfEachAreNoDuplicates) {
  harness::TempTree tree;
  const int64_t when = LocalSeconds(2024, 3, 5, 14, 7, 0);
  tree.File("A/ONE.DAT", std::string(3000, '1'), when);
  tree.File("A/TWO.DAT", std::string(3000, '2'), when);
  Link(tree, "A/ONE.DAT", "B/ONE.DAT");
  Link(tree, "A/TWO.DAT", "B/TWO.DAT");

  const std::map<std::string, Seen> alias = RunZuk(tree, true);
  for (const char* when : {"Ctrl-C", "Esc"}) {
    ASSERT_TRUE(alias.contains(when));
    EXPECT_EQ(alias.at(when).lines,
              std::vector<std::string>{"              NO DUPLICATE FILES FOUND              "})
        << when;
    EXPECT_EQ(alias.at(when).dups, "Duplicates :      0   Disk dups  :          0 of 0") << when;
  }

  const std::map<std::string, Seen> name = RunZuk(tree, false);
  ASSERT_TRUE(name.contains("Esc"));
  const std::string one = " ONE.DAT         14:07  03-05-2024      3000      1 ";
  const std::string two = " TWO.DAT         14:07  03-05-2024      3000      2 ";
  EXPECT_EQ(name.at("Esc").lines, (std::vector<std::string>{one, one, two, two}));
  EXPECT_EQ(name.at("Esc").dups, "Duplicates :      4   Disk dups  :      12000 of 12000");
}

// X1, X2 and X3 are one inode, X4 a copy of it: one group of four lines, two
// of them marked. A group of one inode (S) before it is no group, so the pair
// after it (P) is group 2.
TEST(HardLinks, NamesOfOneInodeAreListedMarkedAndCountedOnce) {
  harness::TempTree tree;
  const int64_t when = LocalSeconds(2023, 11, 20, 8, 30, 0);
  tree.File("E/S1.DAT", "ab", when);
  Link(tree, "E/S1.DAT", "F/S2.DAT");
  tree.File("A/X1.DAT", "copy", when);
  Link(tree, "A/X1.DAT", "B/X2.DAT");
  Link(tree, "A/X1.DAT", "C/X3.DAT");
  tree.File("D/X4.DAT", "copy", when);
  tree.File("G/P1.DAT", "pair of files", when);
  tree.File("H/P2.DAT", "pair of files", when);

  const std::map<std::string, Seen> seen = RunZuk(tree, true);
  ASSERT_TRUE(seen.contains("Esc"));
  const std::map<std::string, std::string> unmarked = {
      {"X1", " X1.DAT          08:30  11-20-2023         4      1 "},
      {"X2", " X2.DAT          08:30  11-20-2023         4      1 "},
      {"X3", " X3.DAT          08:30  11-20-2023         4      1 "},
      {"X4", " X4.DAT          08:30  11-20-2023         4      1 "},
  };
  const std::map<std::string, std::string> marked = {
      {"X1", " X1.DAT       \u2261  08:30  11-20-2023         4      1 "},
      {"X2", " X2.DAT       \u2261  08:30  11-20-2023         4      1 "},
      {"X3", " X3.DAT       \u2261  08:30  11-20-2023         4      1 "},
  };
  const std::vector<std::string>& lines = seen.at("Esc").lines;
  ASSERT_EQ(lines.size(), 6u);
  // The first listed name of the linked inode carries no mark, the two after it do.
  int linkedSoFar = 0;
  for (size_t k = 0; k < 4; ++k) {
    const std::string name = lines[k].substr(1, 2);
    ASSERT_TRUE(unmarked.contains(name)) << lines[k];
    if (name == "X4") {
      EXPECT_EQ(lines[k], unmarked.at(name));
    } else {
      EXPECT_EQ(lines[k], linkedSoFar++ == 0 ? unmarked.at(name) : marked.at(name));
    }
  }
  for (size_t k = 4; k < 6; ++k) {
    EXPECT_TRUE(lines[k].starts_with(" P")) << lines[k];
    EXPECT_EQ(lines[k].substr(3), ".DAT          08:30  11-20-2023        13      2 ");
  }
  // The linked inode counts once: 4 + 4 + 13 + 13, not 4 x 4 + 13 + 13.
  for (const char* when : {"Ctrl-C", "Esc"})
    EXPECT_EQ(seen.at(when).dups, "Duplicates :      6   Disk dups  :         34 of 34") << when;
}

// K keeps one inode: none of its names is tagged, every name of the others is.
// L links those, and a scan after it lists nothing of the group.
TEST(HardLinks, KeepOneKeepsAWholeInodeAndLinkLeavesNothingToList) {
  struct Case {
    uint16_t rule;
    std::vector<std::string> untagged;
    const char* tagged;
    const char* linked;
  } cases[] = {
      // X5 is the newest, a copy of its own: the three names of X1 go with X4.
      {'N', {"C:\\D\\X5.DAT"}, "4 files tagged in 1 group", "Linked 4"},
      // X1 and its names are the oldest: none of them is tagged.
      {'O',
       {"C:\\A\\X1.DAT", "C:\\B\\X2.DAT", "C:\\C\\X3.DAT"},
       "2 files tagged in 1 group",
       "Linked 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<char>(c.rule));
    harness::TempTree tree;
    tree.File("A/X1.DAT", "the bytes", 1000);
    Link(tree, "A/X1.DAT", "B/X2.DAT");
    Link(tree, "A/X1.DAT", "C/X3.DAT");
    tree.File("D/X4.DAT", "the bytes", 2000);
    tree.File("D/X5.DAT", "the bytes", 3000);
    Session session(tree, scan::ALIAS);
    scan::Catalog& catalog = session.catalog;
    ASSERT_EQ(catalog.Tables.DuplicateCount, 5u);
    session.Keys({c.rule});
    ASSERT_EQ(fileops::KeepOnePerGroup(catalog, session.list), 1);
    EXPECT_EQ(zuktest::MessageText(), c.tagged);
    std::vector<std::string> untagged;
    for (uint32_t line = 0; line < catalog.Tables.DuplicateCount; ++line)
      if (!Session::Tagged(static_cast<int>(line)))
        untagged.push_back(Session::PathOf(static_cast<int>(line)));
    std::sort(untagged.begin(), untagged.end());
    EXPECT_EQ(untagged, c.untagged);

    session.Keys({'Y'});
    fileops::LinkTaggedFiles(catalog, session.list, session.reclaim.settings, session.shown);
    EXPECT_EQ(zuktest::MessageText(), c.linked);
    EXPECT_EQ(catalog.Tables.DuplicateCount, 0u) << "the kept inode alone is left";
    const ino_t kept =
        InodeOf(tree.Abs(c.untagged[0].substr(3, 1) + "/" + c.untagged[0].substr(5)));
    for (const char* rel : {"A/X1.DAT", "B/X2.DAT", "C/X3.DAT", "D/X4.DAT", "D/X5.DAT"}) {
      EXPECT_EQ(tree.Read(rel), "the bytes") << rel;
      EXPECT_EQ(InodeOf(tree.Abs(rel)), kept) << rel;
    }
    session.Scan(scan::ALIAS);
    EXPECT_EQ(catalog.Tables.DuplicateCount, 0u) << "the next run lists the same group again";
  }
}

// A protected file's inode is kept whole: its unprotected names stay untagged.
TEST(HardLinks, KeepOneNeverTagsANameOfAProtectedInode) {
  harness::TempTree tree;
  tree.File("P/X.DAT", "the bytes", 1000);
  Link(tree, "P/X.DAT", "A/X.DAT");
  tree.File("B/X.DAT", "the bytes", 9000);
  Session session(tree, scan::ALIAS);
  scan::Catalog& catalog = session.catalog;
  std::string error;
  ASSERT_TRUE(scan::AddProtectedDirectory(catalog.protectedDirs, tree.Abs("P"), error)) << error;
  session.Keys({'N'});
  ASSERT_EQ(fileops::KeepOnePerGroup(catalog, session.list), 1);
  EXPECT_EQ(zuktest::MessageText(), "1 file tagged in 1 group");
  EXPECT_TRUE(Session::Tagged(Session::LineOf("C:\\B\\X.DAT")));
  EXPECT_FALSE(Session::Tagged(Session::LineOf("C:\\A\\X.DAT")));
}

// A tagged name of the kept copy's own inode is already a link to it: L leaves
// it as it is, counts it apart, and it leaves the list.
TEST(HardLinks, LinkTellsNamesAlreadyLinkedApart) {
  harness::TempTree tree;
  tree.File("A/X1.DAT", "the bytes");
  Link(tree, "A/X1.DAT", "B/X2.DAT");
  tree.File("C/X3.DAT", "the bytes");
  Session session(tree, scan::ALIAS);
  scan::Catalog& catalog = session.catalog;
  ASSERT_EQ(catalog.Tables.DuplicateCount, 3u);
  const ino_t linked = InodeOf(tree.Abs("A/X1.DAT"));
  // Every line but X1 tagged: X1 is the kept copy.
  for (const char* path : {"C:\\B\\X2.DAT", "C:\\C\\X3.DAT"}) {
    scan::SetFileTagged(catalog.Tables.ListedFile(Session::LineOf(path)), true);
    ++catalog.Tables.TaggedCount;
  }
  std::string question;
  session.Keys({'Y'}, [&](size_t) { question = zuktest::MessageText(); });
  fileops::LinkTaggedFiles(catalog, session.list, session.reclaim.settings, session.shown);
  EXPECT_EQ(question, "Replace 2 tagged files by links to their group's kept copy? (Y/N)");
  EXPECT_EQ(zuktest::MessageText(), "Linked 1, 1 already linked");
  for (const char* rel : {"A/X1.DAT", "B/X2.DAT", "C/X3.DAT"})
    EXPECT_EQ(InodeOf(tree.Abs(rel)), linked) << rel;
  EXPECT_EQ(catalog.Tables.DuplicateCount, 0u);
  EXPECT_EQ(catalog.Tables.TaggedCount, 0);
  for (const auto& entry : fs::recursive_directory_iterator(tree.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".zuk-")) << entry.path();
}

// A name of the kept copy's inode removed behind the program's back changed the
// kept copy itself: L links nothing of that group.
TEST(HardLinks, ANameOfTheKeptInodeRemovedAfterTheScanStopsTheGroup) {
  harness::TempTree tree;
  tree.File("A/X1.DAT", "the bytes");
  Link(tree, "A/X1.DAT", "B/X2.DAT");
  tree.File("C/X3.DAT", "the bytes");
  Session session(tree, scan::ALIAS);
  scan::Catalog& catalog = session.catalog;
  for (const char* path : {"C:\\B\\X2.DAT", "C:\\C\\X3.DAT"}) {
    scan::SetFileTagged(catalog.Tables.ListedFile(Session::LineOf(path)), true);
    ++catalog.Tables.TaggedCount;
  }
  zuktest::WaitForTheChangeClock(tree, "A/X1.DAT");
  fs::remove(tree.Abs("B/X2.DAT"));
  tree.File("B/X2.DAT", "new bytes");
  session.Keys({'Y'});
  fileops::LinkTaggedFiles(catalog, session.list, session.reclaim.settings, session.shown);
  EXPECT_EQ(zuktest::MessageText(), "Linked 0, skipped 2: 2 kept copy changed");
  EXPECT_EQ(tree.Read("B/X2.DAT"), "new bytes");
  EXPECT_NE(InodeOf(tree.Abs("C/X3.DAT")), InodeOf(tree.Abs("A/X1.DAT")));
  EXPECT_EQ(catalog.Tables.DuplicateCount, 3u);
}

// A group left with the names of one inode has no copy left to offer: it
// leaves the list after F8, as a group left with one line does.
TEST(HardLinks, AGroupLeftWithOneInodeLeavesTheList) {
  harness::TempTree tree;
  tree.File("A/X1.DAT", "the bytes");
  Link(tree, "A/X1.DAT", "B/X2.DAT");
  tree.File("C/X3.DAT", "the bytes");
  tree.File("D/Y1.DAT", "other bytes");
  Link(tree, "D/Y1.DAT", "E/Y2.DAT");
  tree.File("F/Y3.DAT", "other bytes");
  Session session(tree, scan::ALIAS);
  scan::Catalog& catalog = session.catalog;
  ASSERT_EQ(catalog.Tables.DuplicateCount, 6u);
  session.Select(Session::LineOf("C:\\C\\X3.DAT"));
  session.Keys({'Y'});
  ASSERT_EQ(
      fileops::DeleteCurrentFile(catalog, session.list, session.reclaim.settings, session.shown),
      1);
  EXPECT_FALSE(tree.Exists("C/X3.DAT"));
  scan::SetFileTagged(catalog.Tables.ListedFile(Session::LineOf("C:\\F\\Y3.DAT")), true);
  ++catalog.Tables.TaggedCount;
  session.Keys({'Y'});
  fileops::DeleteTaggedFiles(catalog, session.list, session.reclaim, session.shown);
  EXPECT_FALSE(tree.Exists("F/Y3.DAT"));
  EXPECT_EQ(catalog.Tables.DuplicateCount, 0u) << Session::ListedPaths().front();
  for (const char* rel : {"A/X1.DAT", "B/X2.DAT", "D/Y1.DAT", "E/Y2.DAT"})
    EXPECT_TRUE(tree.Exists(rel)) << rel;
}

}  // namespace

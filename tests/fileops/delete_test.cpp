/*
 * Checks tagging, untagging and both kinds of deletion by running them on real temporary trees and
 * reading back what is left. A test builds its files first, opens a Session that scans them,
 * selects a line, queues the keys the user would press and then calls the function under test.
 * Failure cases spoil a file between the scan and the call, so the program works from a list that
 * no longer matches the disk. Results are read from the return value, the catalog's counts, the
 * list lines, the disk and the text in the windows.
 */
#include "fileops/delete.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/fileops/session.h"
#include "tests/harness/as_nobody.h"

namespace {

namespace fs = std::filesystem;
using zuktest::Session;

// Group g (1-based) is the name G<g>.TXT, its copies in directories D1, D2, ...
// Names sort in group order, so NAME mode numbers the groups 1, 2, 3 ...
void MakeGroups(harness::TempTree& tree, const std::vector<int>& sizes) {
  // Sizes {2, 3} give five lines: 0 and 1 in group 1, 2 to 4 in group 2. The text differs from
  // copy to copy, so the files match by name and not by contents. Group numbers follow the names
  // for up to nine groups; in character order G10.TXT comes before G2.TXT.
  for (size_t g = 0; g < sizes.size(); ++g)
    for (int copy = 1; copy <= sizes[g]; ++copy)
      tree.File("D" + std::to_string(copy) + "/G" + std::to_string(g + 1) + ".TXT",
                "group " + std::to_string(g) + " copy " + std::to_string(copy));
}

std::string RelPath(const std::string& dosPath) {
  std::string rel = dosPath.substr(3);
  for (char& c : rel)
    if (c == '\\') c = '/';
  return rel;
}

// One number for each line, not for each group: two pairs read 1, 1, 2, 2. Comparing the vector
// shows at once which lines left and that the rest kept their numbers.
std::vector<uint32_t> Groups() {
  std::vector<uint32_t> groups;
  for (uint32_t line = 0; line < Session::Current().catalog.Tables.DuplicateCount; ++line)
    groups.push_back(Session::Group(static_cast<int>(line)));
  return groups;
}

// ---- Tag and untag ----------------------------------------------------------

TEST(Tags, TogglingTwiceRestoresTheCountAndUntagAllClearsEveryTag) {
  harness::TempTree tree;
  MakeGroups(tree, {2, 3});
  Session session(tree);
  scan::Catalog& catalog = session.catalog;
  session.Select(1);
  EXPECT_EQ(fileops::ToggleTag(catalog, session.list), 1);
  EXPECT_TRUE(Session::Tagged(1));
  EXPECT_EQ(catalog.Tables.TaggedCount, 1);
  EXPECT_EQ(fileops::ToggleTag(catalog, session.list), 1);
  EXPECT_FALSE(Session::Tagged(1));
  EXPECT_EQ(catalog.Tables.TaggedCount, 0);
  for (int line : {0, 2, 4}) {
    session.Select(line);
    fileops::ToggleTag(catalog, session.list);
  }
  EXPECT_EQ(catalog.Tables.TaggedCount, 3);
  EXPECT_EQ(fileops::UntagAll(catalog, session.list), 1);
  EXPECT_EQ(catalog.Tables.TaggedCount, 0);
  for (int line = 0; line < 5; ++line) EXPECT_FALSE(Session::Tagged(line));
}

struct Refusal {
  const char* name;
  bool emptyList;
  std::function<int(scan::Catalog&, ui::ListViewState&)> op;
  const char* text;
};
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class TagRefusals : public testing::TestWithParam<Refusal> {};

TEST_P(TagRefusals, ShowTheErrorBoxAndReturnZero) {
  const Refusal& r = GetParam();
  harness::TempTree tree;
  if (r.emptyList)
    tree.File("ALONE.TXT", "x");
  else
    MakeGroups(tree, {2});
  Session session(tree);
  scan::Catalog& catalog = session.catalog;
  std::string shown;
  // The box is read from inside the key callback, while it is still on the screen; after the call
  // it may be gone. The single key is what dismisses it.
  session.Keys({' '}, [&](size_t) { shown = zuktest::ErrorBoxRow(2); });
  EXPECT_EQ(r.op(session.catalog, session.list), 0);
  EXPECT_EQ(shown, r.text);
  EXPECT_EQ(session.KeysLeft(), 0u);
  EXPECT_EQ(catalog.Tables.TaggedCount, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TagRefusals,
    testing::Values(Refusal{"ToggleOnEmptyList", true, fileops::ToggleTag,
                            "No duplicate files in list.  Function cancelled."},
                    Refusal{"UntagOnEmptyList", true, fileops::UntagAll,
                            "No duplicate files in list.  Function cancelled."},
                    Refusal{"UntagWithoutTags", false, fileops::UntagAll,
                            "No files have been tagged.  Function cancelled."}),
    [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

// ---- Single delete: refusals ------------------------------------------------

struct SingleFailure {
  const char* name;
  bool needsPermissions;  // the case relies on permission bits being honoured
  std::function<void(harness::TempTree&, const std::string& rel)> spoil;
  // Empty where the refusal has to come before the question.
  std::vector<uint16_t> keys;
  const char* message;
};
void PrintTo(const SingleFailure& c, std::ostream* os) { *os << c.name; }

class SingleDeleteFailures : public testing::TestWithParam<SingleFailure> {};

TEST_P(SingleDeleteFailures, LeaveTheListAsItWasExceptTheMark) {
  const SingleFailure& f = GetParam();
  // Permission bits hold only for a user who is not root: as root the case
  // runs as nobody in a child.
  const auto body = [&] {
    // The tree is made inside the body, so it belongs to the user the body runs as and the
    // permission bits apply to that user.
    harness::TempTree tree;
    MakeGroups(tree, {2, 2});
    Session session(tree);
    scan::Catalog& catalog = session.catalog;
    const std::vector<std::string> before = Session::ListedPaths();
    const std::string target = Session::PathOf(2);
    session.Select(2);
    // Set so that the -1 checked later proves the mark was cleared, even though the delete is
    // refused.
    session.list.MarkedLine = 0;
    f.spoil(tree, RelPath(target));
    std::vector<std::string> asked;
    session.Keys(f.keys, [&](size_t) { asked.push_back(zuktest::MessageText()); });

    EXPECT_EQ(
        fileops::DeleteCurrentFile(catalog, session.list, session.reclaim.settings, session.shown),
        0);

    EXPECT_EQ(zuktest::MessageText(), f.message);
    EXPECT_EQ(session.KeysLeft(), 0u);
    for (const std::string& question : asked) EXPECT_EQ(question, "Delete this file ?");
    EXPECT_EQ(session.list.MarkedLine, -1);
    EXPECT_EQ(Session::ListedPaths(), before);
    // The count stays at 4 even when the file has vanished: a refusal does not bring the tables in
    // line with the disk.
    EXPECT_EQ(catalog.Tables.FileCount, 4u);
    for (const std::string& path : before)
      if (path != target) {
        EXPECT_TRUE(tree.Exists(RelPath(path))) << path;
      }
  };
  if (f.needsPermissions)
    harness::AsUserTheBitsHoldFor(body);
  else
    body();
}

void Untouched(harness::TempTree&, const std::string&) {}
void Vanish(harness::TempTree& tree, const std::string& rel) { fs::remove(tree.Abs(rel)); }
// On POSIX, removing a file needs write permission on its directory and not on the file, so the
// refusal expected here has to come from the program's own look at the file.
void MakeReadOnly(harness::TempTree& tree, const std::string& rel) {
  fs::permissions(tree.Abs(rel), fs::perms::owner_read | fs::perms::group_read,
                  fs::perm_options::replace);
}
// Mode 0500 on the parent lets the file be found but not unlinked. The program therefore gets as
// far as asking, and the failure shows up at the deletion itself.
void LockDirectory(harness::TempTree& tree, const std::string& rel) {
  fs::permissions(fs::path(tree.Abs(rel)).parent_path(),
                  fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
}
// The same name, another file: what the user saw is gone.
void Replace(harness::TempTree& tree, const std::string& rel) {
  // Removed first, so that a new file is created and the old one is not overwritten in place. The
  // length changes too, from 14 bytes to 27.
  fs::remove(tree.Abs(rel));
  tree.File(rel, "a different file altogether");
}

// Vanished and ReadOnly are refused before the question, so they queue no key. Replaced is asked
// about and found out after the Y. 13 is the Enter key, which counts as a no.
INSTANTIATE_TEST_SUITE_P(
    Table, SingleDeleteFailures,
    testing::Values(
        SingleFailure{"Vanished", false, Vanish, {}, "File does not exist"},
        SingleFailure{"ReadOnly", true, MakeReadOnly, {}, "File is write protected"},
        SingleFailure{"AnswerNo", false, Untouched, {'n'}, "Delete request cancelled"},
        SingleFailure{"AnswerEnter", false, Untouched, {13}, "Delete request cancelled"},
        SingleFailure{"DirectoryRefuses", true, LockDirectory, {'Y'}, "File delete request failed"},
        SingleFailure{"Replaced", false, Replace, {'Y'}, "File has changed since the scan"}),
    [](const testing::TestParamInfo<SingleFailure>& info) { return info.param.name; });

// ---- Single delete: the list afterwards ---------------------------------------

struct ListShape {
  const char* name;
  std::vector<int> sizes;
  int line;  // deleted
  std::vector<uint32_t> groupsAfter;
  int cursorRowAfter;
};
void PrintTo(const ListShape& c, std::ostream* os) { *os << c.name; }

class SingleDeleteShapes : public testing::TestWithParam<ListShape> {};

TEST_P(SingleDeleteShapes, TheFileLeavesAndAGroupOfOneGoesWithIt) {
  const ListShape& s = GetParam();
  harness::TempTree tree;
  MakeGroups(tree, s.sizes);
  Session session(tree);
  scan::Catalog& catalog = session.catalog;
  const std::vector<std::string> before = Session::ListedPaths();
  const uint32_t filesBefore = catalog.Tables.FileCount;
  const std::string target = Session::PathOf(s.line);
  session.Select(s.line);
  session.Keys({'y'});

  ASSERT_EQ(
      fileops::DeleteCurrentFile(catalog, session.list, session.reclaim.settings, session.shown),
      1);

  EXPECT_EQ(zuktest::MessageText(), "File deleted");
  EXPECT_EQ(Groups(), s.groupsAfter);
  // One less even when two lines go: the file of the pruned line stays on disk and in the file
  // table.
  EXPECT_EQ(catalog.Tables.FileCount, filesBefore - 1);
  EXPECT_EQ(catalog.Tables.FileIndex.size(), catalog.Tables.FileCount);
  EXPECT_EQ(session.list.CursorRow, s.cursorRowAfter);
  EXPECT_EQ(session.list.TopLine, 0);
  EXPECT_FALSE(tree.Exists(RelPath(target)));
  for (const std::string& path : before)
    if (path != target) {
      EXPECT_TRUE(tree.Exists(RelPath(path))) << path;
    }
  // The status panel shows the new counts.
  const std::string files = zuktest::WindowRow(ui::Screen.MainWindow, 2, 78).substr(13, 6);
  // Both counts stand in six columns from column 13, on rows 2 and 3. stoul skips leading blanks
  // and throws if no digit follows.
  const std::string dups = zuktest::WindowRow(ui::Screen.MainWindow, 3, 78).substr(13, 6);
  EXPECT_EQ(std::stoul(files), catalog.Tables.FileCount);
  EXPECT_EQ(std::stoul(dups), catalog.Tables.DuplicateCount);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SingleDeleteShapes,
    testing::Values(ListShape{"PairLeavesWhole", {2, 2}, 0, {2, 2}, 0},
                    ListShape{"TripleKeepsTwoAndItsNumber", {3}, 1, {1, 1}, 1},
                    ListShape{"MiddleGroupDisappears", {2, 2, 2}, 3, {1, 1, 3, 3}, 3},
                    ListShape{"CursorOnTheLastLineMovesUp", {3, 2}, 4, {1, 1, 1}, 2},
                    ListShape{"OnlyGroupEmptiesTheList", {2}, 1, {}, 0}),
    [](const testing::TestParamInfo<ListShape>& info) { return info.param.name; });

TEST(SingleDelete, APageBelowTheEndIsPulledUpSoTheWindowStaysFull) {
  harness::TempTree tree;
  MakeGroups(tree, std::vector<int>(10, 2));  // 20 lines
  Session session(tree);
  scan::Catalog& catalog = session.catalog;
  session.list.TopLine = 4;  // the last page
  session.list.CursorRow = 15;
  session.list.CurrentLine = 19;
  session.Keys({'Y'});
  ASSERT_EQ(
      fileops::DeleteCurrentFile(catalog, session.list, session.reclaim.settings, session.shown),
      1);
  EXPECT_EQ(catalog.Tables.DuplicateCount, 18u);
  EXPECT_EQ(session.list.TopLine, 2);
  EXPECT_EQ(session.list.CursorRow, 15);
  EXPECT_EQ(zuktest::WindowRow(ui::Screen.ListWindow, 15, 52), ui::FormatFileLine(catalog, 17));
}

// ---- Tagged delete --------------------------------------------------------------

TEST(TaggedDelete, TwoTaggedOfThreeGoAndTheThirdIsPrunedButKept) {
  harness::TempTree tree;
  MakeGroups(tree, {2, 3, 2});
  Session session(tree);
  scan::Catalog& catalog = session.catalog;
  const std::string kept = Session::PathOf(4);
  for (int line : {2, 3}) {
    session.Select(line);
    fileops::ToggleTag(catalog, session.list);
  }
  session.list.MarkedLine = 5;
  session.Select(0);
  session.Keys({'y'},
               [](size_t) { EXPECT_EQ(zuktest::MessageText(), "Delete all tagged files ?"); });
  EXPECT_EQ(fileops::DeleteTaggedFiles(catalog, session.list, session.reclaim, session.shown), 1);
  EXPECT_EQ(Groups(), (std::vector<uint32_t>{1, 1, 3, 3}));
  EXPECT_EQ(catalog.Tables.TaggedCount, 0);
  EXPECT_EQ(catalog.Tables.FileCount, 5u);
  EXPECT_EQ(session.list.MarkedLine, -1);
  EXPECT_EQ(zuktest::MessageText(), "");
  EXPECT_TRUE(tree.Exists(RelPath(kept)));
  EXPECT_FALSE(tree.Exists("D1/G2.TXT"));
  EXPECT_FALSE(tree.Exists("D2/G2.TXT"));
  // The first row is blank although four lines remain, so a caller that wants the list on the
  // screen has to draw it.
  EXPECT_EQ(zuktest::Trimmed(zuktest::WindowRow(ui::Screen.ListWindow, 0, 52)), "");
}

TEST(TaggedDelete, AnswerOtherThanYesChangesNothing) {
  harness::TempTree tree;
  MakeGroups(tree, {2, 2});
  Session session(tree);
  scan::Catalog& catalog = session.catalog;
  session.Select(1);
  fileops::ToggleTag(catalog, session.list);
  session.list.MarkedLine = 3;
  session.Keys({'n'});
  EXPECT_EQ(fileops::DeleteTaggedFiles(catalog, session.list, session.reclaim, session.shown), 0);
  EXPECT_EQ(catalog.Tables.DuplicateCount, 4u);
  // The tag survives a no, so the user can ask again without tagging anew.
  EXPECT_EQ(catalog.Tables.TaggedCount, 1);
  EXPECT_TRUE(Session::Tagged(1));
  EXPECT_EQ(session.list.MarkedLine, 3);  // the single delete that follows clears it
  EXPECT_EQ(zuktest::MessageText(), "");
  EXPECT_TRUE(tree.Exists("D2/G1.TXT"));
}

struct TaggedSpoil {
  const char* name;
  bool needsPermissions;
  void (*spoil)(harness::TempTree&, const std::string&);
};
void PrintTo(const TaggedSpoil& c, std::ostream* os) { *os << c.name; }

class TaggedDeleteLeftovers : public testing::TestWithParam<TaggedSpoil> {};

// A group of three, two tagged, one of those cannot go: it stays listed and
// tagged beside the untagged third file, and U clears it.
TEST_P(TaggedDeleteLeftovers, AFileThatCannotGoStaysListedAndTagged) {
  const TaggedSpoil& t = GetParam();
  // Permission bits hold only for a user who is not root: as root the case
  // runs as nobody in a child.
  const auto body = [&] {
    harness::TempTree tree;
    MakeGroups(tree, {3});
    Session session(tree);
    scan::Catalog& catalog = session.catalog;
    const std::string stuck = Session::PathOf(0), gone = Session::PathOf(1),
                      third = Session::PathOf(2);
    for (int line : {0, 1}) {
      session.Select(line);
      fileops::ToggleTag(catalog, session.list);
    }
    // Each copy lives in a directory of its own, so locking the one that holds the first file does
    // not hinder the second.
    t.spoil(tree, RelPath(stuck));
    session.Keys({'Y'});
    EXPECT_EQ(fileops::DeleteTaggedFiles(catalog, session.list, session.reclaim, session.shown), 1);
    // The stuck file and the third still make a pair, so pruning leaves the group alone.
    EXPECT_EQ(Session::ListedPaths(), (std::vector<std::string>{stuck, third}));
    EXPECT_TRUE(Session::Tagged(0));
    EXPECT_FALSE(Session::Tagged(1));
    EXPECT_EQ(catalog.Tables.TaggedCount, 1);
    EXPECT_FALSE(tree.Exists(RelPath(gone)));
    EXPECT_TRUE(tree.Exists(RelPath(third)));
    EXPECT_EQ(fileops::UntagAll(catalog, session.list), 1);
    EXPECT_EQ(catalog.Tables.TaggedCount, 0);
  };
  if (t.needsPermissions)
    harness::AsUserTheBitsHoldFor(body);
  else
    body();
}

INSTANTIATE_TEST_SUITE_P(Table, TaggedDeleteLeftovers,
                         testing::Values(TaggedSpoil{"ReadOnly", true, MakeReadOnly},
                                         TaggedSpoil{"InLockedDirectory", true, LockDirectory},
                                         TaggedSpoil{"Vanished", false, Vanish},
                                         TaggedSpoil{"Replaced", false, Replace}),
                         [](const testing::TestParamInfo<TaggedSpoil>& info) {
                           return info.param.name;
                         });

}  // namespace

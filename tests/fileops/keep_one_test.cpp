// K: which copy of each group stays untagged, with equal times and protected files.
#include "fileops/keep_one.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "console/process_testing.h"
#include "fileops/delete.h"
#include "scan/protected_dirs.h"
#include "tests/fileops/session.h"

namespace {

using zuktest::Session;

// X: a tie at the newest time.  Y: a tie at the oldest.  Z: one protected copy,
// the oldest.  W: two protected copies and one that is not.  V: all protected.
void BuildTree(harness::TempTree& tree) {
  tree.File("A/X.TXT", "x", 1000);
  tree.File("B/X.TXT", "x", 3000);
  tree.File("C/X.TXT", "x", 3000);
  tree.File("A/Y.TXT", "y", 2000);
  tree.File("B/Y.TXT", "y", 1000);
  tree.File("C/Y.TXT", "y", 1000);
  // Time alone would keep A's copy at 9000 under N and P's at 100 under O; the protected copy has
  // to stay whichever key is pressed.
  tree.File("A/Z.TXT", "z", 9000);
  tree.File("B/Z.TXT", "z", 5000);
  tree.File("P/Z.TXT", "z", 100);
  // The unprotected copy is the oldest, so O would choose it by time, yet it must be tagged while
  // both protected copies stay.
  tree.File("A/W.TXT", "w", 100);
  tree.File("P/W.TXT", "w", 5000);
  tree.File("P/SUB/W.TXT", "w", 6000);
  // With both copies protected nothing here can be tagged, so this group adds neither to the file
  // count nor to the group count in the message.
  tree.File("P/V.TXT", "v", 1);
  tree.File("P/SUB/V.TXT", "v", 2);
}

// The first listed of `paths`: ties go to the first line.
std::string FirstListed(const std::vector<std::string>& paths) {
  // The outer loop runs over the list, so list order settles a tie and the order of the candidates
  // does not matter. If none is listed the result is empty, which matches no listed path.
  for (const std::string& path : Session::ListedPaths())
    for (const std::string& candidate : paths)
      if (path == candidate) return path;
  return "";
}

// Keying by bare file name works only because the copies of a group in BuildTree share one name
// and no two groups use the same one.
std::map<std::string, std::set<std::string>> UntaggedByGroup() {
  std::map<std::string, std::set<std::string>> kept;
  for (uint32_t line = 0; line < Session::Current().catalog.Tables.DuplicateCount; ++line) {
    const std::string path = Session::PathOf(static_cast<int>(line));
    const std::string name = path.substr(path.rfind('\\') + 1);
    kept[name];  // every group shows, even with nothing kept
    if (!Session::Tagged(static_cast<int>(line))) kept[name].insert(path);
  }
  return kept;
}

class KeepOne : public testing::TestWithParam<char> {};

TEST_P(KeepOne, TagsAllButTheChosenCopyAndKeepsProtectedOnes) {
  harness::TempTree tree;
  BuildTree(tree);
  Session session(tree, scan::ALIAS);
  scan::Catalog& catalog = session.catalog;
  std::string error;
  // Protecting P has to cover P\SUB too: the expected sets below keep the W.TXT and V.TXT copies
  // there.
  ASSERT_TRUE(scan::AddProtectedDirectory(catalog.protectedDirs, tree.Abs("P"), error)) << error;
  // A tag from before goes: K starts from no tags at all.
  session.Select(Session::LineOf("C:\\A\\X.TXT"));
  // A leftover tag would show under O, where A\X.TXT is the copy to keep; a leftover count would
  // make the total 8 instead of 7.
  ASSERT_EQ(fileops::ToggleTag(catalog, session.list), 1);

  const char key = GetParam();
  std::string x, y;
  switch (key) {
    // The newest X is a tie at 3000 between B and C, so list order decides; the newest Y is A's
    // alone, at 2000.
    case 'N':
      x = FirstListed({"C:\\B\\X.TXT", "C:\\C\\X.TXT"});
      y = "C:\\A\\Y.TXT";
      break;
    // The lower-case key shows that K takes either case. Here X has a single oldest copy at 1000
    // and Y has the tie.
    case 'o':
      x = "C:\\A\\X.TXT";
      y = FirstListed({"C:\\B\\Y.TXT", "C:\\C\\Y.TXT"});
      break;
    default:
      x = FirstListed({"C:\\A\\X.TXT", "C:\\B\\X.TXT", "C:\\C\\X.TXT"});
      y = FirstListed({"C:\\A\\Y.TXT", "C:\\B\\Y.TXT", "C:\\C\\Y.TXT"});
  }
  std::string prompt;
  // The callback runs before each key with the number still to come, so 2 means the question is up
  // and '?' has not been read yet.
  session.Keys({'?', static_cast<uint16_t>(key)}, [&](size_t left) {
    if (left == 2) prompt = zuktest::MessageText();
  });
  console::ClearBeepLog();
  EXPECT_EQ(fileops::KeepOnePerGroup(catalog, session.list), 1);
  EXPECT_EQ(prompt, "Keep in each group:  N newest  O oldest  F first listed  (Esc cancels)");
  EXPECT_EQ(console::BeepLog().size(), 1u) << "a key other than N, O, F or Esc beeps";

  const std::map<std::string, std::set<std::string>> expected = {
      {"X.TXT", {x}},
      {"Y.TXT", {y}},
      {"Z.TXT", {"C:\\P\\Z.TXT"}},
      {"W.TXT", {"C:\\P\\W.TXT", "C:\\P\\SUB\\W.TXT"}},
      {"V.TXT", {"C:\\P\\V.TXT", "C:\\P\\SUB\\V.TXT"}},
  };
  EXPECT_EQ(UntaggedByGroup(), expected);
  // X, Y and Z lose two tags' worth each, W one and V none: 7 of the 14 listed files, in 4 of the
  // 5 groups.
  EXPECT_EQ(catalog.Tables.TaggedCount, 2 + 2 + 2 + 1);
  EXPECT_EQ(zuktest::MessageText(), "7 files tagged in 4 groups");
  // The tag marks are on the screen.
  const std::string tag = console::Cp437(0xAE);
  int marks = 0;
  for (int row = 0; row < 16; ++row)
    marks += zuktest::WindowRow(ui::Screen.ListWindow, row, 52).ends_with(tag);
  EXPECT_EQ(marks, 7);
}

// A key added here needs its own case in the switch above and its own name below; otherwise both
// treat it as F.
INSTANTIATE_TEST_SUITE_P(Rules, KeepOne, testing::Values('N', 'o', 'F'),
                         [](const testing::TestParamInfo<char>& info) {
                           return info.param == 'N'   ? "Newest"
                                  : info.param == 'o' ? "Oldest"
                                                      : "FirstListed";
                         });

TEST(KeepOneKey, EscCancelsAndLeavesTheTags) {
  harness::TempTree tree;
  BuildTree(tree);
  Session session(tree, scan::ALIAS);
  scan::Catalog& catalog = session.catalog;
  session.Select(0);
  fileops::ToggleTag(catalog, session.list);
  session.Keys({27});
  EXPECT_EQ(fileops::KeepOnePerGroup(catalog, session.list), 0);
  // The total and the mark on each file are kept separately, so both are checked after the cancel.
  EXPECT_EQ(catalog.Tables.TaggedCount, 1);
  EXPECT_TRUE(Session::Tagged(0));
}

// Equal names prove nothing of the bytes: K asks nothing and tags nothing.
TEST(KeepOneKey, NameModeIsRefused) {
  harness::TempTree tree;
  // Length and time are equal too, so only the bytes tell these two apart.
  tree.File("A/README.TXT", "version one", 1000);
  tree.File("B/README.TXT", "version two", 1000);
  Session session(tree, scan::NAME);
  scan::Catalog& catalog = session.catalog;
  ASSERT_EQ(catalog.Tables.DuplicateCount, 2u);
  // No key is queued because the refusal must come before any question.
  session.Keys({});
  EXPECT_EQ(fileops::KeepOnePerGroup(catalog, session.list), 0);
  EXPECT_EQ(zuktest::MessageText(),
            "Equal names are not proven copies: K needs ALIAS mode (F4, then F5)");
  EXPECT_EQ(catalog.Tables.TaggedCount, 0);
  EXPECT_FALSE(Session::Tagged(0));
  EXPECT_FALSE(Session::Tagged(1));
}

// Empty files free nothing when deleted, and markers like __init__.py must stay.
TEST(KeepOneKey, GroupsOfEmptyFilesStayUntagged) {
  harness::TempTree tree;
  // All four have the same contents, so ALIAS mode puts them in one group despite the two names;
  // with the X.DAT pair that makes 6 lines.
  for (const char* rel : {"A/__init__.py", "B/__init__.py", "C/.nomedia", "D/.nomedia"})
    tree.File(rel, "");
  tree.File("A/X.DAT", "bytes");
  tree.File("B/X.DAT", "bytes");
  Session session(tree, scan::ALIAS);
  scan::Catalog& catalog = session.catalog;
  ASSERT_EQ(catalog.Tables.DuplicateCount, 6u);
  session.Keys({'F'});
  EXPECT_EQ(fileops::KeepOnePerGroup(catalog, session.list), 1);
  EXPECT_EQ(zuktest::MessageText(),
            "1 file tagged in 1 group, 1 group of empty files left untagged");
  for (uint32_t line = 0; line < catalog.Tables.DuplicateCount; ++line) {
    const bool empty = scan::FileSize(catalog.Tables.ListedFile(line)) == 0;
    if (empty) {
      EXPECT_FALSE(Session::Tagged(static_cast<int>(line))) << Session::PathOf(line);
    }
  }
  EXPECT_EQ(catalog.Tables.TaggedCount, 1);
}

TEST(KeepOneKey, AnEmptyListIsRefused) {
  harness::TempTree tree;
  // A file without a duplicate is not listed, which leaves the list empty.
  tree.File("A/ONLY.TXT", "one");
  Session session(tree);
  scan::Catalog& catalog = session.catalog;
  session.Keys({' '});  // the error box waits for a key
  EXPECT_EQ(fileops::KeepOnePerGroup(catalog, session.list), 0);
  EXPECT_EQ(zuktest::ErrorBoxRow(2), "No duplicate files in list.  Function cancelled.");
}

}  // namespace

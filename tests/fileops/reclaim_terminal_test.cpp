// K, L and F8 with --trash and --protect as a user types them, in a real terminal.
#include <gtest/gtest.h>

#include <string>

#include "tests/fileops/reclaim.h"
#include "tests/harness/harness.h"
#include "tests/hostile/tmux.h"

namespace {

using zuktest::InodeOf;

// The protected copy of X.DAT has to be the one that stays, so both other names must end up as
// links to it. Y.DAT has no protected copy and shows the plain case beside it.
TEST(ReclaimTerminal, KeepOneAndLinkInATmuxPane) {
  if (!hostile::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  harness::TempTree tree;
  for (const char* rel : {"A/X.DAT", "B/X.DAT", "P/X.DAT"}) tree.File(rel, "the same bytes");
  tree.File("A/Y.DAT", "pair");
  tree.File("B/Y.DAT", "pair");
  // XDG_DATA_HOME points into the temporary tree, so whatever the program puts in its trash stays
  // there and goes away with the tree.
  hostile::Tmux pane({"--subst", "C:", tree.path(), "--protect=C:\\P", "--trash"},
                     "export XDG_DATA_HOME=" + hostile::Quote(tree.Abs("XDG")) + "; ");
  // Each key is sent only after the screen that asks for it has appeared, here and below.
  // Otherwise a key could arrive ahead of its question.
  ASSERT_TRUE(pane.WaitFor("Select mode and drives to begin")) << pane.Screen();
  pane.Keys("F4");  // K keeps one copy of groups by contents only
  ASSERT_TRUE(pane.WaitFor("Mode: ALIAS")) << pane.Screen();
  pane.Keys("F5");
  ASSERT_TRUE(pane.WaitFor("X.DAT")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("\u25A0"), std::string::npos) << "the protected mark\n"
                                                             << pane.Screen();
  pane.Keys("k");
  ASSERT_TRUE(pane.WaitFor("N newest  O oldest  F first listed")) << pane.Screen();
  pane.Keys("n");
  // Two of the three X.DAT and one of the two Y.DAT: 2 + 1 = 3 files in 2 groups.
  ASSERT_TRUE(pane.WaitFor("3 files tagged in 2 groups")) << pane.Screen();
  pane.Keys("L");
  ASSERT_TRUE(pane.WaitFor("Replace 3 tagged files by links")) << pane.Screen();
  pane.Keys("y");
  ASSERT_TRUE(pane.WaitFor("Linked 3")) << pane.Screen();
  // Equal inodes prove hard links. Equal bytes would prove nothing, since the copies had them
  // before L.
  EXPECT_EQ(InodeOf(tree.Abs("A/X.DAT")), InodeOf(tree.Abs("P/X.DAT")));
  EXPECT_EQ(InodeOf(tree.Abs("B/X.DAT")), InodeOf(tree.Abs("P/X.DAT")));
  EXPECT_EQ(tree.Read("A/Y.DAT"), "pair");
  EXPECT_EQ(tree.Read("B/Y.DAT"), "pair");
  // Every group left the list: each kept copy was the last of its group.
  ASSERT_TRUE(pane.WaitFor("NO DUPLICATE FILES FOUND")) << pane.Screen();
  pane.Keys("Escape");
  ASSERT_TRUE(pane.WaitForExit());
  EXPECT_EQ(pane.Status(), 0);
}

// F4 is not needed here, because the two files agree in name as well as in bytes.
TEST(ReclaimTerminal, F8MovesToTheTrash) {
  if (!hostile::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  harness::TempTree tree;
  tree.File("A/Y.DAT", "pair");
  tree.File("B/Y.DAT", "pair");
  hostile::Tmux pane({"--subst", "C:", tree.path(), "--trash"},
                     "export XDG_DATA_HOME=" + hostile::Quote(tree.Abs("XDG")) + "; ");
  ASSERT_TRUE(pane.WaitFor("Select mode and drives to begin")) << pane.Screen();
  pane.Keys("F5");
  ASSERT_TRUE(pane.WaitFor("Y.DAT")) << pane.Screen();
  pane.Keys("F8");
  ASSERT_TRUE(pane.WaitFor("Move this file to trash ?")) << pane.Screen();
  pane.Keys("y");
  ASSERT_TRUE(pane.WaitFor("File moved to trash")) << pane.Screen();
  // The trash keeps the file under files and its record under info, with the same base name in
  // both.
  EXPECT_EQ(tree.Read("XDG/Trash/files/Y.DAT"), "pair");
  EXPECT_TRUE(tree.Exists("XDG/Trash/info/Y.DAT.trashinfo"));
  // Which copy the cursor bar stood on does not matter, only that exactly one of the two is left.
  EXPECT_EQ(tree.Exists("A/Y.DAT") + tree.Exists("B/Y.DAT"), 1);
  pane.Keys("Escape");
  ASSERT_TRUE(pane.WaitForExit());
  EXPECT_EQ(pane.Status(), 0);
}

}  // namespace

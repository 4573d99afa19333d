// A refused report name on a real terminal (tmux): the box keeps its two lines,
// and the reason reaches standard error once the screen is given back, never
// written over the full screen.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/hostile/tmux.h"

namespace {

namespace fs = std::filesystem;

TEST(TerminalReport, ALinkIsRefusedInTheBoxAndTheReasonFollowsTheScreen) {
  if (!hostile::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  harness::TempTree tree;
  tree.File("ONE/SAME.TXT", "1");
  tree.File("TWO/SAME.TXT", "2");
  tree.File("KEEP.LOG", "keep");
  fs::create_symlink(tree.Abs("KEEP.LOG"), tree.Abs("link.log"));
  hostile::Tmux pane({"--subst", "C:", tree.path()});
  ASSERT_TRUE(pane.WaitFor("Select mode and drives to begin")) << pane.Screen();
  pane.Keys("F5");
  ASSERT_TRUE(pane.WaitFor("SAME.TXT")) << pane.Screen();
  pane.Keys("F9");
  ASSERT_TRUE(pane.WaitFor("Enter drive, path and list file name.")) << pane.Screen();
  pane.Keys("'c:\\link.log' Enter");
  ASSERT_TRUE(pane.WaitFor("Unable to open the given file:")) << pane.Screen();
  const std::string box = pane.Screen();
  EXPECT_NE(box.find("C:\\LINK.LOG"), std::string::npos) << box;
  EXPECT_EQ(box.find("zuk:"), std::string::npos) << "nothing written over the screen:\n" << box;
  pane.Keys("Enter");
  ASSERT_TRUE(pane.WaitFor("<ZUKLIST.LOG>:")) << pane.Screen();
  pane.Keys("Escape");
  for (int i = 0; i < 100 && pane.Screen().find("<ZUKLIST.LOG>:") != std::string::npos; ++i)
    usleep(50000);
  usleep(200000);  // a second Esc too soon would read as part of an escape sequence
  pane.Keys("Escape");
  ASSERT_TRUE(pane.WaitForExit()) << pane.Screen();
  EXPECT_EQ(pane.Status(), 0);
  const std::string raw = pane.Raw();
  const size_t reason = raw.find("symbolic link");
  ASSERT_NE(reason, std::string::npos) << raw;
  EXPECT_GT(reason, raw.rfind("\x1b[?1049l")) << "told after the screen was given back";
  EXPECT_EQ(tree.Read("KEEP.LOG"), "keep");
}

}  // namespace

// --wide on a real terminal (tmux): the screen follows the terminal's size as it
// is resized, asks to be enlarged below 80 x 25, and comes back whole.
#include <sstream>
#include <string>
#include <vector>

#include "tests/hostile/tmux.h"

namespace {

std::vector<std::string> Lines(const std::string& screen) {
  std::vector<std::string> lines;
  std::istringstream in(screen);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Cells of a line of box-drawing and ASCII characters (one each).
int Cells(const std::string& line) {
  int cells = 0;
  for (const char c : line) cells += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return cells;
}

// The frame spans the pane: its top line `cols` cells, its bottom on the last row.
bool FramedAt(const std::string& screen, int cols, int rows) {
  const std::vector<std::string> lines = Lines(screen);
  if (static_cast<int>(lines.size()) < rows) return false;
  return Cells(lines[0]) == cols && lines[0].starts_with("\u250C") &&
         lines[size_t(rows) - 1].starts_with("\u2514") && screen.find("X.TXT") != std::string::npos;
}

TEST(WideTerminal, TheScreenFollowsEveryResizeAndComesBackWhole) {
  if (!hostile::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  harness::TempTree tree;
  tree.File("A/X.TXT", "x");
  tree.File("B/X.TXT", "x");
  hostile::Tmux pane({"--wide", "--subst", "C:", tree.path()}, "", 200, 60);
  ASSERT_TRUE(pane.WaitFor("Select mode and drives to begin")) << pane.Screen();
  pane.Keys("F5");
  ASSERT_TRUE(pane.Until([&] { return FramedAt(pane.Screen(), 200, 60); })) << pane.Screen();
  EXPECT_NE(pane.Screen().find(" Kk - Keep one per group"), std::string::npos);
  EXPECT_NE(pane.Screen().find("C:\\A\\X.TXT"), std::string::npos) << pane.Screen();

  pane.Resize(100, 30);
  ASSERT_TRUE(pane.Until([&] { return FramedAt(pane.Screen(), 100, 30); })) << pane.Screen();
  pane.Resize(70, 20);
  ASSERT_TRUE(pane.WaitFor("Please enlarge the terminal to 80 x 25")) << pane.Screen();
  pane.Resize(200, 60);
  ASSERT_TRUE(pane.Until([&] { return FramedAt(pane.Screen(), 200, 60); })) << pane.Screen();
  for (const char* text : {"MERIDOX - V1.50", "F10- View current file", "Esc- Exit program"})
    EXPECT_NE(pane.Screen().find(text), std::string::npos) << text << "\n" << pane.Screen();

  // The viewer too takes the whole terminal, its key line on the last row.
  pane.Keys("F10");
  ASSERT_TRUE(pane.WaitFor("File : C:\\A\\X.TXT")) << pane.Screen();
  ASSERT_TRUE(pane.Until([&] {
    const std::vector<std::string> lines = Lines(pane.Screen());
    return lines.size() >= 60 && lines[59].find("PgUp") != std::string::npos;
  })) << pane.Screen();
  pane.Keys("Escape");
  ASSERT_TRUE(pane.WaitForNo("File : C:\\A\\X.TXT")) << pane.Screen();
  pane.Keys("Escape");
  ASSERT_TRUE(pane.WaitForExit());
  EXPECT_EQ(pane.Status(), 0);
}

}  // namespace

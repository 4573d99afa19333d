// --wide: the main screen, the dialogs and the viewer over the whole terminal,
// checked cell by cell in the in-memory screen at several terminal sizes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/run_testing.h"
#include "console/process_testing.h"
#include "console/screen.h"
#include "tests/harness/harness.h"

namespace {

using harness::kDown, harness::kEnd, harness::kEsc, harness::kF1, harness::kF2, harness::kF10,
    harness::kPgDn;

// A name longer than any name column here (250 cells, near the host's limit).
const std::string kLongName = std::string(246, 'n') + ".jpg";
// Two wide characters that stand across the name column's edge at 120 x 40
// (52 cells): 51 narrow cells, then 4 wide ones.
const std::string kWideEdgeName = std::string(51, 'w') + "\xE6\x97\xA5\xE6\x9C\xAC";

std::string WithoutTrailingBlanks(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

class WideLayout : public ::testing::Test {
 protected:
  void TearDown() override {
    harness::SetRunTerminalSize(console::kScreenRows, console::kScreenCols);
    app::StartAsANewProcess();
  }
  // Forty pairs of short names (A/ and B/), the long name and the wide one.
  void MakeTree() {
    for (int i = 0; i < 40; ++i) {
      const std::string name = "f" + std::to_string(100 + i) + ".txt";
      tree_.File("A/" + name, "x");
      tree_.File("B/" + name, "x");
    }
    tree_.File("A/" + kLongName, "long");
    tree_.File("B/" + kLongName, "long");
    tree_.File("A/" + kWideEdgeName, "wide");
    tree_.File("B/" + kWideEdgeName, "wide");
  }
  // Runs with --wide (or without) in a terminal of this size; `look` sees the
  // screen before the key at `keysLeft` keys from the end is taken.
  harness::RunResult Run(bool wide, int rows, int cols, const std::vector<uint16_t>& keys,
                         size_t keysLeft, const std::function<void()>& look) {
    harness::SetRunTerminalSize(rows, cols);
    std::vector<std::string> args{"--subst", "C:", tree_.path()};
    if (wide) args.emplace_back("--wide");
    bool looked = false;
    auto result = harness::RunInProcess(args, keys, [&](size_t left) {
      if (left != keysLeft) return;
      looked = true;
      look();
    });
    EXPECT_TRUE(looked);
    return result;
  }
  harness::TempTree tree_;
};

// Every cell but the free space of the disk, which other programs change.
std::vector<console::Cell> ScreenCells() {
  std::vector<console::Cell> cells;
  for (int r = 0; r < console::ScreenRows(); ++r) {
    for (int c = 0; c < console::ScreenCols(); ++c) {
      const bool diskFree = r == 3 && c >= 36 && c <= 46;
      cells.push_back(diskFree ? console::Cell{} : harness::At(r, c));
    }
  }
  return cells;
}

TEST_F(WideLayout, At80By25TheScreenIsTheClassicOneCellForCell) {
  MakeTree();
  const std::vector<uint16_t> keys{harness::kF5, kDown, kDown, kEsc};
  std::vector<console::Cell> classic, wide, larger;
  std::string classicText;
  Run(false, 25, 80, keys, 1, [&] {
    classic = ScreenCells();
    classicText = console::ScreenText();
  });
  Run(true, 25, 80, keys, 1, [&] { wide = ScreenCells(); });
  EXPECT_TRUE(wide == classic) << classicText;
  // Without --wide a larger terminal changes nothing either.
  Run(false, 60, 200, keys, 1, [&] { larger = ScreenCells(); });
  EXPECT_TRUE(larger == classic) << classicText;
}

struct SizeCase {
  const char* name;
  int rows, cols;
  int listRows;           // rows of the list window, from screen row 8
  int timeCol;            // screen column of the time's first digit
  int nameCells;          // the name column
  int helpTop, helpLeft;  // the help window's top-left frame corner
  bool extraKeys;         // K and L in the command menu
};

class WideSizes : public WideLayout, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(WideSizes, TheListTakesEveryRowAndTheNameEveryFreeCell) {
  const SizeCase& c = GetParam();
  MakeTree();
  Run(true, c.rows, c.cols, {harness::kF5, kEsc}, 1, [&] {
    ASSERT_EQ(console::ScreenRows(), c.rows);
    ASSERT_EQ(console::ScreenCols(), c.cols);
    // The frame is the terminal's.
    EXPECT_EQ(harness::Span(c.rows - 1, 0, 1), "\u2514");
    EXPECT_EQ(harness::Span(c.rows - 1, c.cols - 1, 1), "\u2518");
    EXPECT_EQ(harness::Span(0, c.cols - 1, 1), "\u2510");
    // List lines on every row from 8 to the last inside the frame.
    for (int row = 8; row < 8 + c.listRows; ++row)
      EXPECT_NE(harness::Span(row, c.timeCol, 5).find(':'), std::string::npos) << row;
    EXPECT_EQ(8 + c.listRows, c.rows - 1);
    // The heads stand over their columns; the group ends before the tag cell.
    EXPECT_EQ(harness::Span(7, c.timeCol + 1, 4), "Time");
    EXPECT_EQ(harness::Span(7, c.cols - 7, 5), "Group");
    EXPECT_EQ(harness::Span(8, c.timeCol + 9, 1), "-");
    EXPECT_EQ(harness::Span(8, c.cols - 3, 1), "1");  // the first group
    // The menu: the classic rows, then K and L where the rows are there.
    EXPECT_EQ(harness::Span(23, 1, 21), " Esc- Exit program   ");
    if (c.extraKeys) {
      EXPECT_EQ(harness::Span(24, 1, 24), " Kk - Keep one per group");
      EXPECT_EQ(harness::Span(25, 1, 23), " Ll - Link tagged files");
      EXPECT_EQ(harness::Span(26, 1, 23), " Dd - Duplicate folders");
      EXPECT_EQ(harness::Span(27, 1, 20), " Ss - Select by path");
      EXPECT_EQ(harness::Span(28, 1, 21), " /  - Filter the list");
      EXPECT_EQ(harness::Span(29, 1, 21), " Oo - Order by wasted");
    } else {
      EXPECT_EQ(harness::Span(24, 1, 3), "───");
    }
  });
}

TEST_P(WideSizes, NamesAreCutAtTheColumnEdgeAndThePathRowHoldsTheWholePath) {
  const SizeCase& c = GetParam();
  MakeTree();
  // The long name's line is the last but one pair (names sort 'f' < 'n' < 'w').
  Run(true, c.rows, c.cols, {harness::kF5, kEnd, kEsc}, 1, [&] {
    const int last = 8 + c.listRows - 1;  // the cursor row after End
    const int nameCol = 28;
    const std::string wideLine = harness::Span(last, nameCol, c.nameCells);
    // The wide name: whole where it fits, else cut before a wide character.
    if (c.nameCells >= 55)
      EXPECT_EQ(wideLine, kWideEdgeName + std::string(size_t(c.nameCells - 55), ' '));
    else if (c.nameCells == 52)
      EXPECT_EQ(wideLine, std::string(51, 'w') + "~");
    else
      EXPECT_EQ(wideLine, std::string(11, 'w') + "~");
    const std::string longLine = harness::Span(last - 2, nameCol, c.nameCells);
    EXPECT_EQ(longLine, std::string(size_t(c.nameCells - 1), 'n') + "~");
    // Path row: the directory and the name, cut at the front.
    const int pathCells = c.cols - 16;
    const std::string path = harness::Span(1, 14, pathCells);
    if (c.rows == 25) {
      EXPECT_TRUE(path == "C:\\A\\" + std::string(59, ' ') ||
                  path == "C:\\B\\" + std::string(59, ' '))
          << path;
    } else {
      const std::string shown = WithoutTrailingBlanks(path);
      EXPECT_TRUE(shown == "C:\\A\\" + kWideEdgeName || shown == "C:\\B\\" + kWideEdgeName) << path;
    }
  });
  // The long name on the cursor line: the Path row keeps its end.
  Run(true, c.rows, c.cols, {harness::kF5, kEnd, harness::kUp, harness::kUp, kEsc}, 1, [&] {
    const int pathCells = c.cols - 16;
    const std::string path = harness::Span(1, 14, pathCells);
    if (c.rows == 25) return;  // the classic row shows the directory only
    const std::string whole = WithoutTrailingBlanks(path);
    if (pathCells >= 5 + int(kLongName.size()))
      EXPECT_TRUE(whole == "C:\\A\\" + kLongName || whole == "C:\\B\\" + kLongName) << path;
    else
      EXPECT_EQ(path, "~" + kLongName.substr(kLongName.size() - size_t(pathCells - 1)));
  });
}

TEST_P(WideSizes, HelpAndDialogsStandCentredAtTheirSize) {
  const SizeCase& c = GetParam();
  MakeTree();
  const int top = c.helpTop - 1, left = c.helpLeft - 1;
  Run(true, c.rows, c.cols, {kF1, kEsc, kEsc}, 2, [&] {
    EXPECT_EQ(harness::Span(c.helpTop, c.helpLeft, 1), "\u2552");
    EXPECT_EQ(harness::Span(c.helpTop, c.helpLeft + 77, 1), "\u2555");
    EXPECT_EQ(harness::Span(c.helpTop + 22, c.helpLeft, 1), "\u2558");
  });
  Run(true, c.rows, c.cols, {kF2, kEsc, kEsc}, 2, [&] {
    EXPECT_EQ(harness::Span(6 + top, 28 + left, 24), "Select Drives to Process");
    EXPECT_EQ(harness::Span(17 + top, 30 + left, 19), "Press Esc to cancel");
  });
}

INSTANTIATE_TEST_SUITE_P(Sizes, WideSizes,
                         ::testing::Values(SizeCase{"W80x25", 25, 80, 16, 44, 12, 1, 1, false},
                                           SizeCase{"W120x40", 40, 120, 31, 84, 52, 8, 21, true},
                                           SizeCase{"W200x60", 60, 200, 51, 164, 132, 18, 61, true},
                                           SizeCase{"W300x80", 80, 300, 71, 264, 232, 28, 111,
                                                    true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The folder view's lines and heads follow the wide list's columns.
TEST_F(WideLayout, TheFolderViewTakesTheWideColumns) {
  MakeTree();
  Run(true, 60, 200, {harness::kF4, harness::kF5, 'd', kEsc}, 1, [&] {
    EXPECT_EQ(harness::Span(7, 29, 6), "Folder");
    EXPECT_EQ(harness::Span(7, 193, 5), "Group");
    EXPECT_EQ(WithoutTrailingBlanks(harness::Span(8, 27, 8)), " C:\\A\\");
    EXPECT_EQ(harness::Span(8, 197, 1), "1");
    EXPECT_EQ(WithoutTrailingBlanks(harness::Span(9, 27, 8)), " C:\\B\\");
  });
}

// After a delete the shorter list fills every row of the window again.
TEST_F(WideLayout, ADeleteRedrawsEveryRow) {
  MakeTree();
  Run(true, 40, 120, {harness::kF5, 'T', harness::kF8, 'y', kEsc}, 1, [&] {
    for (int row = 8; row < 39; ++row)
      EXPECT_NE(harness::Span(row, 84, 5).find(':'), std::string::npos) << row;
  });
  EXPECT_EQ(tree_.Exists("A/f100.txt") + tree_.Exists("B/f100.txt"), 1);
}

// Back from the folder view, the file list fills every row of the window again.
TEST_F(WideLayout, TheFileListAfterTheFolderViewFillsEveryRow) {
  MakeTree();
  Run(true, 40, 120, {harness::kF4, harness::kF5, 'd', 'd', kEsc}, 1, [&] {
    for (int row = 8; row < 39; ++row)
      EXPECT_NE(harness::Span(row, 84, 5).find(':'), std::string::npos) << row;
  });
}

// ZUK_WIDE=1 asks for the wide layout as --wide does; any other value does not.
TEST_F(WideLayout, TheEnvironmentCanAskForIt) {
  MakeTree();
  for (const char* value : {"1", "0", "yes"}) {
    ::setenv("ZUK_WIDE", value, 1);
    Run(false, 40, 120, {kEsc}, 1,
        [&] { EXPECT_EQ(console::ScreenCols(), std::string(value) == "1" ? 120 : 80) << value; });
  }
  ::unsetenv("ZUK_WIDE");
}

TEST_F(WideLayout, AResizeLaysTheScreenOutAgainAndKeepsTheCursorLine) {
  MakeTree();
  std::vector<uint16_t> keys{harness::kF5};
  for (int i = 0; i < 40; ++i) keys.push_back(kDown);
  keys.insert(keys.end(), {'x', 'x', 'x', kEsc});
  harness::SetRunTerminalSize(60, 200);
  std::string pathAt200;
  int step = 0;
  auto result =
      harness::RunInProcess({"--subst", "C:", tree_.path(), "--wide"}, keys, [&](size_t left) {
        if (left > 4) return;
        if (left == 4) {
          pathAt200 = harness::Span(1, 14, 184);
          console::SimulateTerminalResize(30, 100);
          EXPECT_EQ(console::ScreenCols(), 100);
          EXPECT_EQ(harness::Span(29, 99, 1), "\u2518");
          // 21 rows now: the cursor line, line 41, is the window's last row.
          EXPECT_EQ(harness::At(28, 28).attr, 0x1E);
          EXPECT_EQ(harness::Span(1, 14, 84), pathAt200.substr(0, 84));
          // Five rows below the classic menu: the keys beyond it that they hold.
          EXPECT_EQ(harness::Span(24, 1, 24), " Kk - Keep one per group");
          EXPECT_EQ(harness::Span(28, 1, 21), " /  - Filter the list");
          EXPECT_EQ(harness::Span(29, 0, 1), "└");
          ++step;
        } else if (left == 3) {
          // Below 80 x 25 the screen keeps its last layout (the notice shows).
          console::SimulateTerminalResize(20, 70);
          EXPECT_EQ(console::ScreenCols(), 100);
          EXPECT_EQ(console::ScreenRows(), 30);
          ++step;
        } else if (left == 2) {
          console::SimulateTerminalResize(60, 200);
          EXPECT_EQ(console::ScreenCols(), 200);
          EXPECT_EQ(harness::Span(59, 199, 1), "\u2518");
          EXPECT_EQ(harness::Span(1, 14, 184), pathAt200);
          // The taller window shows the lines after the top line again.
          EXPECT_EQ(harness::At(28, 28).attr, 0x1E);
          EXPECT_NE(harness::Span(58, 164, 5).find(':'), std::string::npos);
          ++step;
        }
      });
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(step, 3);
}

TEST_F(WideLayout, TheViewerUsesTheWholeTerminal) {
  std::string text;
  for (int i = 1; i <= 200; ++i) text += "line " + std::to_string(i) + "\n";
  const std::string dir = "a folder with a name long enough to show the whole header ";
  tree_.File(dir + "1/lines.txt", text);
  tree_.File(dir + "2/lines.txt", text);
  const size_t cells = 3 + dir.size() + 1 + 10;  // C:\, the folder, 1 or 2, \lines.txt
  Run(true, 60, 200, {harness::kF5, kDown, kF10, kPgDn, kEsc, kEsc}, 3, [&] {
    EXPECT_EQ(harness::Span(0, 31, 6), "File :");
    const std::string header = harness::Span(0, 38, int(cells) + 1);
    EXPECT_EQ(header.substr(0, 3 + dir.size()), "C:\\" + dir);
    EXPECT_EQ(header.substr(3 + dir.size() + 1), "\\lines.txt ");
    for (int row = 1; row <= 58; ++row)
      EXPECT_EQ(harness::Span(row, 0, 9),
                "line " + std::to_string(row) + std::string(row < 10 ? 3 : 2, ' '))
          << row;
    EXPECT_EQ(harness::Span(59, 15, 2), "F1");
    EXPECT_EQ(harness::At(59, 199).attr, 0x70);
  });
  Run(true, 60, 200, {harness::kF5, kDown, kF10, kPgDn, kEsc, kEsc}, 2, [&] {
    EXPECT_EQ(harness::Span(0, 9, 9), "59       ");
    EXPECT_EQ(harness::Span(1, 0, 7), "line 59");
    EXPECT_EQ(harness::Span(58, 0, 8), "line 116");
  });
}

// Resized while it shows a file, the viewer redraws in the new size, pages by
// its new height, and gives the main screen back laid out for that size.
TEST_F(WideLayout, TheViewerFollowsAResize) {
  std::string text;
  for (int i = 1; i <= 200; ++i) text += "line " + std::to_string(i) + "\n";
  tree_.File("A/lines.txt", text);
  tree_.File("B/lines.txt", text);
  harness::SetRunTerminalSize(60, 200);
  int step = 0;
  auto result =
      harness::RunInProcess({"--subst", "C:", tree_.path(), "--wide"},
                            {harness::kF5, kF10, 'x', kPgDn, kEsc, kEsc}, [&](size_t left) {
                              if (left == 4) {
                                console::SimulateTerminalResize(30, 100);
                                EXPECT_EQ(console::ScreenCols(), 100);
                                EXPECT_EQ(harness::Span(29, 15, 2), "F1");
                                EXPECT_EQ(harness::Span(28, 0, 8), "line 28 ");
                                ++step;
                              } else if (left == 2) {
                                EXPECT_EQ(harness::Span(0, 9, 9), "29       ");
                                EXPECT_EQ(harness::Span(1, 0, 8), "line 29 ");
                                ++step;
                              } else if (left == 1) {
                                EXPECT_EQ(console::ScreenRows(), 30);
                                EXPECT_EQ(harness::Span(29, 99, 1), "\u2518");
                                EXPECT_EQ(harness::Span(8, 28, 9), "lines.txt");
                                ++step;
                              }
                            });
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(step, 3);
}

}  // namespace

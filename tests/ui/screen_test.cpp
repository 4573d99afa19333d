/*
 * Checks the text and colours of the main screen by reading single cells back from the console
 * after start-up. A fixture restarts the program state and builds the screen before each test, so
 * a test may change fields or show windows without leaving traces for the next. Expected rows are
 * char32_t strings in which one element stands for one screen cell, so indexes into them are
 * column numbers even where frames are drawn. Later tests show the hidden windows, read the help
 * window's own cells and redraw the mask, mode and path fields with new values.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app/run_testing.h"
#include "console/keyboard.h"
#include "console/winkit.h"
#include "scan/mask.h"
#include "scan/run_flags.h"
#include "tests/harness/harness.h"
#include "ui/help_text.h"
#include "ui/screen.h"

namespace {

// Takes absolute screen coordinates and reads columns col to col + len - 1. Joining the cells'
// characters as char32_t keeps a frame character at one element, where UTF-8 would spread it over
// several bytes.
std::u32string ScreenCells(int row, int col, int len) {
  std::u32string text;
  for (int c = col; c < col + len; ++c) text += console::GetScreenCell(row, c).ch;
  return text;
}

// Resizing also cuts: a text longer than `cells` loses its end, so the result has exactly that
// many elements.
std::u32string Pad(std::u32string text, size_t cells) {
  text.resize(cells, U' ');
  return text;
}

// Places label texts on a row of blanks.
std::u32string Place(size_t cells, std::initializer_list<std::pair<size_t, std::u32string>> parts) {
  std::u32string row(cells, U' ');
  // Each part replaces as many blanks as it has characters, so the row keeps its length as long as
  // the part ends inside it. A part that ran past the end would make the row longer, and the
  // comparison with the screen would fail.
  for (const auto& [col, text] : parts) row.replace(col, text.size(), text);
  return row;
}

class MainScreen : public ::testing::Test {
 protected:
  harness::ScreenCatalog catalog;
  void SetUp() override { Build(4); }
  void TearDown() override { app::StartAsANewProcess(); }

  // A test may call this again to get a screen for another adapter, as the state is reset first.
  // When the assertion fails during SetUp, the test body does not run.
  void Build(int adapter) {
    app::StartAsANewProcess();
    ASSERT_TRUE(harness::StartMainScreen(catalog, adapter));
  }
};

// Every row of the screen right after start-up, before the drive fields are filled.
std::vector<std::u32string> ExpectedMainScreen() {
  // The 23 rows inside the frame. Index 0 is screen row 1 and column 0 is screen column 1, so the
  // mask text placed at 67 here is found at screen column 68 by the colour and field tests.
  const std::u32string inner[23] = {
      Pad(U"Path       :", 78),
      Place(78, {{0, U"Directories:"}, {18, U"1"}, {22, U"Disk total :"}, {61, U"Disk:"}}),
      Place(
          78,
          {{0, U"Files      :"}, {18, U"0"}, {22, U"Disk free  :"}, {61, U"Mask:"}, {67, U"*.*"}}),
      Place(78, {{0, U"Duplicates :"},
                 {18, U"0"},
                 {22, U"Disk dups  :"},
                 {46, U"of"},
                 {61, U"Mode:"},
                 {67, U"NAME "}}),
      std::u32string(78, U'▀'),
      Pad(U"", 78),
      Place(78, {{26, U"  File Name       Time     Date       Size    Group"}}),
      Pad(U"════════ COMMANDS ════════", 78),
      Pad(U"   Home End PgUp PgDn ↕", 78),
      Pad(U" F1 - Detailed help info  ", 78),
      Pad(U" F2 - Select drive(s)     ", 78),
      Pad(U" F3 - Select scan mask    ", 78),
      Pad(U" F4 - Toggle scan mode    ", 78),
      Pad(U" F5 - Begin processing    ", 78),
      Pad(U" F6 - Mark first file     ", 78),
      Pad(U" F7 - Compare to first    ", 78),
      Pad(U" F8 - Delete file/tags    ", 78),
      Pad(U" F9 - Output list to file ", 78),
      Pad(U" F10- View current file   ", 78),
      Pad(U" Tt - Toggle file tag     ", 78),
      Pad(U" Uu - Untag all files     ", 78),
      Pad(U"^C-Z- Drive statistics    ", 78),
      Pad(U" Esc- Exit program        ", 78),
  };
  std::vector<std::u32string> rows;
  const std::u32string line31(31, U'─');
  // The title takes 16 cells: 31 + 16 + 31 gives 78, and the two corners make 80.
  rows.push_back(U"┌" + line31 + U" MERIDOX - V1.50" + line31 + U"┐");
  for (const auto& row : inner) rows.push_back(U"│" + row + U"│");
  rows.push_back(U"└" + std::u32string(78, U'─') + U"┘");
  return rows;
}

TEST_F(MainScreen, EveryCellTextAfterStartUp) {
  const auto expected = ExpectedMainScreen();
  // Must be fatal, because the loop below indexes `expected` up to 24.
  ASSERT_EQ(expected.size(), 25u);
  for (int row = 0; row < 25; ++row) {
    EXPECT_TRUE(ScreenCells(row, 0, 80) == expected[row]) << "screen row " << row;
  }
  EXPECT_EQ(ui::Screen.BannerText, " MERIDOX - V1.50");
}

TEST_F(MainScreen, EveryCellColourAfterStartUp) {
  struct Run {
    int row, col, len;
    uint8_t attr;
  };
  // The runs of a row meet without overlapping: row 4 is split into columns 1-67, 68-72 and 73-78,
  // which gives the five mode cells their own colour. Of the key menu from F1 to Esc, the first
  // row (10) and the last (23) stand for the ones between.
  const Run runs[] = {
      {0, 0, 80, 0x5F}, {24, 0, 80, 0x5F},                    // border and banner title
      {1, 1, 78, 0x5E}, {2, 1, 78, 0x5E},                     // labels and blank values
      {3, 1, 67, 0x5E}, {3, 68, 11, 0x5F},                    // mask value
      {4, 1, 67, 0x5E}, {4, 68, 5, 0x5F},  {4, 73, 6, 0x5E},  // mode value
      {5, 1, 78, 0x75}, {6, 1, 78, 0x70},  {7, 1, 78, 0x70},  // separator, row 5, header
      {8, 1, 26, 0x70}, {9, 1, 23, 0x71},  {9, 24, 3, 0x70},  // menu heading, scroll keys
      {10, 1, 5, 0x71}, {10, 6, 21, 0x70}, {23, 1, 5, 0x71}, {23, 6, 21, 0x70},
  };
  for (const Run& run : runs) {
    for (int c = run.col; c < run.col + run.len; ++c) {
      EXPECT_EQ(console::GetScreenCell(run.row, c).attr, run.attr) << run.row << "," << c;
    }
  }
  // The side borders between the corners, which the runs for rows 0 and 24 already cover.
  for (int row = 1; row < 24; ++row) {
    EXPECT_EQ(console::GetScreenCell(row, 0).attr, 0x5F);
    EXPECT_EQ(console::GetScreenCell(row, 79).attr, 0x5F);
  }
  for (int row = 8; row < 24; ++row) {  // the empty list window
    // The window has 16 rows of 52 cells. A fatal check stops at the first wrong cell, so a wrong
    // fill gives one message instead of 832.
    for (int c = 27; c < 79; ++c) ASSERT_EQ(console::GetScreenCell(row, c).attr, 0x57) << row;
  }
}

TEST_F(MainScreen, ColourTableForColourAndMonochromeDisplays) {
  struct Entry {
    int index;
    uint8_t mono, color;
  };
  const Entry table[] = {
      {1, 0x57, 0x57},  {2, 0x5F, 0x5F},  {3, 0x5F, 0x5F},  {4, 0x70, 0x70},  {5, 0x74, 0x74},
      {7, 0x60, 0x60},  {8, 0xF0, 0x9E},  {9, 0x4D, 0x4D},  {10, 0x5E, 0x5E}, {11, 0x70, 0x1E},
      {12, 0x4F, 0x4F}, {14, 0x0C, 0x0C}, {15, 0x71, 0x71}, {16, 0xDF, 0xDE}, {61, 0x5B, 0x5B},
      {62, 0x75, 0x75}, {63, 0x4E, 0x4E},
  };
  // The screen is built anew for each adapter, since the adapter is an argument of start-up.
  // Adapter 1 must give the mono column, 2 and 4 the colour one: index 8 is 0xF0 on adapter 1 and
  // 0x9E on the others. Just 8, 11 and 16 differ between the columns.
  for (int adapter : {1, 2, 4}) {
    Build(adapter);
    for (const Entry& e : table) {
      EXPECT_EQ(console::WinColorAttr(e.index), adapter == 1 ? e.mono : e.color)
          << "adapter " << adapter << " index " << e.index;
    }
  }
}

TEST_F(MainScreen, HiddenWindowsHaveTheirFramesAndTitles) {
  struct Frame {
    int* handle;
    int top, left, bottom, right;
    std::u32string corners;  // top-left, top-right, bottom-right, bottom-left
    uint8_t attr;
  };
  // Corners are inclusive screen positions, so ErrorBox covers 7 rows of 62 columns, and
  // HelpWindow exactly fills the inside of the main frame.
  const Frame frames[] = {
      {&ui::Screen.ErrorBox, 9, 9, 15, 70, U"╔╗╝╚", 0x4F},
      {&ui::Screen.ProgressWindow, 10, 13, 14, 64, U"┌┐┘└", 0x4F},
      {&ui::Screen.ReportFileWindow, 9, 9, 13, 70, U"┌┐┘└", 0x60},
      {&ui::Screen.HelpWindow, 1, 1, 23, 78, U"╒╕╛╘", 0x5F},
  };
  for (const Frame& f : frames) {
    EXPECT_FALSE(console::WinVisible(*f.handle));
    // Screen cells show a window's contents while it is visible, so each one is shown, read and
    // hidden again. Hiding matters because the areas overlap: ProgressWindow lies wholly inside
    // ErrorBox.
    console::WinShow(*f.handle, 1);
    EXPECT_EQ(console::GetScreenCell(f.top, f.left).ch, f.corners[0]);
    EXPECT_EQ(console::GetScreenCell(f.top, f.right).ch, f.corners[1]);
    EXPECT_EQ(console::GetScreenCell(f.bottom, f.right).ch, f.corners[2]);
    EXPECT_EQ(console::GetScreenCell(f.bottom, f.left).ch, f.corners[3]);
    EXPECT_EQ(console::GetScreenCell(f.top, f.left).attr, f.attr);
    console::WinShow(*f.handle, 0);
  }
  console::WinShow(ui::Screen.ErrorBox, 1);
  EXPECT_TRUE(ScreenCells(15, 9, 29) == U"╚[ Hit any key to continue ]═");
  EXPECT_EQ(console::GetScreenCell(12, 11).attr, 0x0C);
  console::WinShow(ui::Screen.ErrorBox, 0);

  console::WinShow(ui::Screen.ProgressWindow, 1);
  // Columns 13 to 64 are 52 cells. The 12-cell title leaves 19 line cells on each side, and the
  // 20-cell one at the bottom leaves 15, so both are centred, unlike the error box's title, which
  // starts right after its corner.
  EXPECT_TRUE(ScreenCells(10, 13, 52) ==
              U"┌" + std::u32string(19, U'─') + U"[ Progress ]" + std::u32string(19, U'─') + U"┐");
  EXPECT_TRUE(ScreenCells(14, 13, 52) == U"└" + std::u32string(15, U'─') + U"[ Hit Esc to abort ]" +
                                             std::u32string(15, U'─') + U"┘");
  EXPECT_TRUE(ScreenCells(13, 26, 17) == U"Time remaining - ");
  EXPECT_EQ(console::GetScreenCell(13, 26).attr, 0x4E);
  EXPECT_EQ(console::GetScreenCell(12, 14).attr, 0x4F);

  EXPECT_EQ(ui::Screen.HelpLineCount, static_cast<int>(ui::HelpText().size()));
}

TEST_F(MainScreen, HelpWindowHoldsOneRowPerHelpLine) {
  const auto lines = ui::HelpText();
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    int col = 0;
    // The column moves on by the glyph's width, since a glyph may fill more than one cell.
    // WinGetCell takes the window's own coordinates, so the text can be checked while the window
    // is hidden.
    for (const console::Glyph& glyph : console::DecodeText(lines[i])) {
      ASSERT_EQ(console::WinGetCell(ui::Screen.HelpWindow, i, col).ch, glyph.ch) << "line " << i;
      col += glyph.width;
    }
  }
}

TEST_F(MainScreen, MaskAndPathFieldsFitTheirCells) {
  catalog.Mask.ScanMask = "ABCDEFGH.TXT";  // twelve characters in an eleven-cell field
  ui::ShowMaskField(catalog);
  // Ten characters stay and "~" takes the eleventh cell. The twelfth cell read is the border at
  // column 79, which a field drawn too long would overwrite.
  EXPECT_TRUE(ScreenCells(3, 68, 12) == U"ABCDEFGH.T~│");
  // A shorter mask after a long one shows that the rest of the field is blanked.
  catalog.Mask.ScanMask = "*.C";
  ui::ShowMaskField(catalog);
  EXPECT_TRUE(ScreenCells(3, 68, 12) == U"*.C        │");

  catalog.Run.ScanMode = scan::ALIAS;
  ui::ShowModeField(catalog);
  EXPECT_TRUE(ScreenCells(4, 68, 5) == U"ALIAS");

  ui::ShowPathField("C:\\DOS\\");
  EXPECT_TRUE(ScreenCells(1, 14, 66) == Pad(U"C:\\DOS\\", 65) + U"│");
  EXPECT_EQ(console::GetScreenCell(1, 14).attr, 0x5B);
  std::string deep = "C:\\";
  // Ten names of 11 characters and two of 12 make a path of 137 with the drive, more than the
  // field holds. It is cut at the front, so the deepest directory stays readable: "~" stands at
  // column 14, and the last 12 of the 64 cells read are "DIRECTORY11\".
  for (int i = 0; i < 12; ++i) deep += "DIRECTORY" + std::to_string(i) + "\\";
  ui::ShowPathField(deep);
  const std::u32string shown = ScreenCells(1, 14, 64);
  EXPECT_EQ(shown[0], U'~');
  EXPECT_TRUE(shown.substr(shown.size() - 12) == U"DIRECTORY11\\");
  EXPECT_EQ(console::GetScreenCell(1, 79).ch, U'│');
}

}  // namespace

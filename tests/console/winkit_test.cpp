/*
 * Tests the window layer by its effect on the screen: a window has its own buffer of characters
 * and colour indexes, and showing it draws the visible part over the windows below. The fixture
 * sets the unit up anew for each test with ten windows at most and a known colour table, so an
 * attribute read from the screen tells which colour index was used. Most tests create a window,
 * write to its buffer, show it and compare screen cells, while some write after showing to check
 * that changes appear at once.
 */
#include "console/winkit.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cuchar>
#include <string>

#include "console/screen.h"

namespace {

using console::GetScreenCell;

// Horizontal line, vertical line, then the corners clockwise from the top left, as the border test
// shows.
constexpr std::string_view kSingle = "\xC4\xB3\xDA\xBF\xD9\xC0";

class WinKit : public ::testing::Test {
 protected:
  void SetUp() override {
    // c32rtomb in Cells converts to the encoding of the current locale. Without a UTF-8 one the
    // line characters could not be converted and would be left out of the result.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    console::WinUnitReset();
    ASSERT_EQ(console::WinUnitInit(-1, 3, 10, 1), 0);
    // Colour index i becomes attribute 0x10 + i, so 0x13 on the screen means index 3.
    for (int i = 1; i <= 64; ++i) console::WinSetColor(i, static_cast<uint8_t>(0x10 + i));
  }
  void TearDown() override { console::WinUnitReset(); }
  // The text of `len` screen cells (right halves of wide characters skipped).
  static std::string Cells(int row, int col, int len) {
    std::string out;
    for (int c = col; c < col + len; ++c) {
      const char32_t ch = GetScreenCell(row, c).ch;
      // The right half of a wide character holds 0 and has no text of its own, so the result can
      // have fewer characters than len.
      if (ch == 0) continue;
      std::mbstate_t state{};
      char bytes[8];
      const size_t n = std::c32rtomb(bytes, ch, &state);
      if (n != static_cast<size_t>(-1)) out.append(bytes, n);
    }
    return out;
  }
};

TEST_F(WinKit, CreatedHiddenShownWhenAskedAndFirstWindowHidesCursor) {
  console::SetCursorVisible(true);
  const int h = console::WinCreate(2, 5, 3);
  ASSERT_GE(h, 1);
  EXPECT_FALSE(console::CursorVisible());
  EXPECT_FALSE(console::WinVisible(h));
  console::WinPutText(h, 0, 0, -1, "abc");
  EXPECT_EQ(GetScreenCell(0, 0).ch, U' ') << "a hidden window draws nothing";
  EXPECT_EQ(console::WinGetCell(h, 0, 0).color, 3) << "-1 is the window's own colour";
  console::WinShow(h, 1);
  EXPECT_EQ(Cells(0, 0, 5), "abc  ");
  EXPECT_EQ(GetScreenCell(0, 0).attr, 0x13);
  EXPECT_EQ(GetScreenCell(1, 4).attr, 0x13) << "blanks in the fill colour";
}

TEST_F(WinKit, HideRedrawsWindowsBelowAndBlanksUncoveredInColourOne) {
  const int low = console::WinCreate(3, 10, 2);
  const int high = console::WinCreate(3, 4, 5);
  console::WinPutText(low, 1, 0, -1, "0123456789");
  console::WinSetPosition(high, 1, 8);  // hangs over the right edge of `low`
  console::WinShow(low, 1);
  console::WinShow(high, 1);
  // The upper window covers columns 8 to 11 from row 1 on, so its blanks hide the digits 8 and 9
  // of the lower one.
  EXPECT_EQ(Cells(1, 0, 12), "01234567    ");
  console::WinShow(low, 1);  // raising puts it on top again
  EXPECT_EQ(Cells(1, 0, 12), "0123456789  ");
  console::WinShow(high, 1);
  console::WinShow(high, 0);
  EXPECT_EQ(Cells(1, 0, 12), "0123456789  ");
  EXPECT_EQ(GetScreenCell(1, 8).attr, 0x12);
  // Column 10 lies beyond the lower window's ten columns. With nothing beneath, it gets colour 1
  // rather than the colour of the hidden window.
  EXPECT_EQ(GetScreenCell(1, 10).attr, 0x11) << "uncovered cell: colour index 1";
  EXPECT_EQ(GetScreenCell(3, 11).attr, 0x11);
}

TEST_F(WinKit, BorderAndTitlesReplaceTheLineCharacters) {
  const int h = console::WinCreate(1, 10, 4);
  const std::string top = "Top", bottom = "[B]";
  console::WinSetPosition(h, 0, 0);
  console::WinSetBorder(h, 7, kSingle);
  console::WinSetTitle(h, 1, -3, 8, top);
  console::WinSetTitle(h, 2, 0, 9, bottom);
  console::WinShow(h, 1);
  // The border moved the window from 0,0 to 1,1.
  EXPECT_EQ(Cells(0, 0, 13), "┌───Top────┐ ");
  EXPECT_EQ(Cells(1, 0, 13), "│          │ ");
  EXPECT_EQ(Cells(2, 0, 13), "└[B]───────┘ ");
  // Title, line and content each keep their own colour: index 8 for the top title, 7 for the line,
  // 9 for the bottom title and 4 inside. Of the ten cells between the corners Top leaves seven,
  // three before it and four after.
  EXPECT_EQ(GetScreenCell(0, 4).attr, 0x18);
  EXPECT_EQ(GetScreenCell(0, 3).attr, 0x17);
  EXPECT_EQ(GetScreenCell(2, 1).attr, 0x19);
  EXPECT_EQ(GetScreenCell(1, 1).attr, 0x14);
}

TEST_F(WinKit, WritePositionAdvancesWithoutWrapping) {
  const int h = console::WinCreate(2, 4, 1);
  console::WinShow(h, 1);
  console::WinPutText(h, 0, 1, -1, "ab");
  // A pair of -1 continues at the write position, here column 3. That is the last column, so c, d,
  // e and f each overwrite it and only f remains.
  console::WinPutText(h, -1, -1, -1, "cdef");
  EXPECT_EQ(Cells(0, 0, 4), " abf") << "the last cell takes every further character";
  EXPECT_EQ(Cells(1, 0, 4), "    ");
  console::WinPrintf(h, 1, 0, -1, "%02d", 7);
  console::WinPutCell(h, -1, -1, 2, U'x');
  EXPECT_EQ(Cells(1, 0, 4), "07x ");
  EXPECT_EQ(console::WinGetCell(h, 1, 2).color, 2);
}

TEST_F(WinKit, WritesOutsideTheBufferAreRefused) {
  const int h = console::WinCreate(2, 4, 1);
  console::WinShow(h, 1);
  console::WinPutText(h, 0, 0, -1, "ab");
  // A single -1 is refused as out of range; only the pair means the write position.
  for (auto [row, col] : {std::pair{0, 4}, {2, 0}, {-1, 0}, {0, -1}, {0, 65535}}) {
    console::WinPutText(h, row, col, -1, "zz");
    console::WinSetAttrRun(h, row, col, 5, "zz");
  }
  EXPECT_EQ(Cells(0, 0, 4), "ab  ");
  // The position still stands at column 2, behind "ab", so the c lands there.
  console::WinPutText(h, -1, -1, -1, "c");
  EXPECT_EQ(Cells(0, 0, 4), "abc ") << "a refused write keeps the write position";
}

TEST_F(WinKit, AttributeRunRecoloursAndColoursAreLookedUpWhenDrawn) {
  const int h = console::WinCreate(1, 6, 1);
  console::WinPutText(h, 0, 0, -1, "abcdef");
  // Only the length of the last argument counts: three characters recolour columns 1 to 3 and
  // leave the text alone.
  console::WinSetAttrRun(h, 0, 1, 6, "xyz");
  // Changed after the run was set but before the window is drawn. Seeing 0x4E shows that the
  // buffer stores the index, not the attribute.
  console::WinSetColor(6, 0x4E);
  console::WinShow(h, 1);
  EXPECT_EQ(Cells(0, 0, 6), "abcdef");
  EXPECT_EQ(GetScreenCell(0, 0).attr, 0x11);
  EXPECT_EQ(GetScreenCell(0, 1).attr, 0x4E);
  EXPECT_EQ(GetScreenCell(0, 3).attr, 0x4E);
  EXPECT_EQ(GetScreenCell(0, 4).attr, 0x11);
}

TEST_F(WinKit, ScrollingMovesTheBufferAndBlanksTheFreedRows) {
  const int h = console::WinCreate(3, 2, 1);
  console::WinSetPosition(h, 5, 0);
  console::WinShow(h, 1);
  for (int r = 0; r < 3; ++r) console::WinPutText(h, r, 0, 2, std::string(2, char('a' + r)));
  console::WinScrollUp(h, 1);
  EXPECT_EQ(Cells(5, 0, 2) + Cells(6, 0, 2) + Cells(7, 0, 2), "bbcc  ");
  EXPECT_EQ(GetScreenCell(7, 0).attr, 0x11) << "freed rows take the fill colour";
  // The rows were bb, cc and blank. Moving down by two pushes the last two out and leaves bb at
  // the bottom.
  console::WinScrollDown(h, 2);
  EXPECT_EQ(Cells(5, 0, 2) + Cells(6, 0, 2) + Cells(7, 0, 2), "    bb");
  // More rows than the window has: the result is an empty window.
  console::WinScrollUp(h, 9);
  EXPECT_EQ(Cells(7, 0, 2), "  ");
  console::WinPutText(h, 0, 0, -1, "q");
  console::WinClear(h);
  console::WinPutText(h, -1, -1, -1, "r");
  EXPECT_EQ(Cells(5, 0, 2), "r ") << "clear puts the write position back to 0,0";
}

TEST_F(WinKit, AResizeAfterScrollingKeepsEveryRowInItsPlace) {
  const int h = console::WinCreate(3, 2, 1);
  console::WinSetPosition(h, 5, 0);
  console::WinShow(h, 1);
  for (int r = 0; r < 3; ++r) console::WinPutText(h, r, 0, 2, std::string(2, char('a' + r)));
  // Leaves cc in row 0 and two blank rows. The dd written next must stay in row 1 when the buffer
  // grows, whatever the scrolling did to the way rows are stored.
  console::WinScrollUp(h, 2);
  console::WinPutText(h, 1, 0, 2, "dd");
  console::WinResize(h, 4, 3);
  std::string rows;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) rows += static_cast<char>(console::WinGetCell(h, r, c).ch);
    rows += '|';
  }
  EXPECT_EQ(rows, "cc |dd |   |   |");
  EXPECT_EQ(Cells(5, 0, 3) + Cells(6, 0, 3), "cc dd ");
}

TEST_F(WinKit, TallBufferScrollsItsViewportAndRedrawsAtOnce) {
  const int h = console::WinCreate(40, 3, 1);
  for (int r = 0; r < 40; ++r) console::WinPrintf(h, r, 0, -1, "%02d", r);
  // Shows 2 rows by 3 columns of the 40-row buffer, starting at its row 0, column 0.
  console::WinSetViewport(h, 2, 3, 0, 0);
  console::WinSetPosition(h, 0, 0);
  console::WinShow(h, 1);
  EXPECT_EQ(Cells(0, 0, 2) + Cells(1, 0, 2), "0001");
  EXPECT_EQ(Cells(2, 0, 2), "  ");
  console::WinScrollTo(h, 38, 0);
  EXPECT_EQ(Cells(0, 0, 2) + Cells(1, 0, 2), "3839");
  // The last useful start row is 40 - 2 = 38, so 50 is held there and the view stays the same.
  console::WinScrollTo(h, 50, 0);  // held inside the buffer
  EXPECT_EQ(Cells(0, 0, 2) + Cells(1, 0, 2), "3839");
}

TEST_F(WinKit, NewWindowViewportIsTheBufferCutToTheScreen) {
  const int h = console::WinCreate(30, 90, 1);
  // The last cell of a 25 by 80 screen. It appears without a WinSetViewport call, though the
  // buffer is larger both ways.
  console::WinPutText(h, 24, 79, 2, "E");
  console::WinShow(h, 1);
  EXPECT_EQ(GetScreenCell(24, 79).ch, U'E');
}

TEST_F(WinKit, WideCharactersTakeTwoCellsAndControlsAreVisible) {
  const int h = console::WinCreate(1, 5, 1);
  console::WinShow(h, 1);
  console::WinPutText(h, 0, 0, -1,
                      "\xE4\xB8\xAD"
                      "a\n");
  EXPECT_EQ(GetScreenCell(0, 0).ch, U'\u4E2D');
  EXPECT_EQ(GetScreenCell(0, 1).ch, 0u);
  EXPECT_EQ(GetScreenCell(0, 2).ch, U'a');
  EXPECT_EQ(GetScreenCell(0, 3).ch, U'\u240A');
  console::WinPutText(h, 0, 1, -1, "b");  // over the right half
  // Overwriting the right half blanks the left half as well, hence the leading space.
  EXPECT_EQ(Cells(0, 0, 5), " ba\u240A ");
  console::WinPutText(h, 0, 4, -1, "\xE4\xB8\xAD");  // no room at the last column
  EXPECT_EQ(GetScreenCell(0, 4).ch, U'~');
}

TEST_F(WinKit, CursorShowBringsBackTheShapeOfTheTakeOverAndRestoreGivesBack) {
  // Set after the fixture's WinUnitInit but before a window exists, so the shape must be picked up
  // when the first window takes the screen over, not at init.
  console::SetCursorShape(11, 12);
  const int h = console::WinCreate(1, 3, 1);
  console::WinShow(h, 1);
  // Spoils the current shape, so that getting 11 and 12 back proves CursorShow uses the remembered
  // one.
  console::SetCursorShape(0x20, 0x20);
  console::CursorShow();
  int start, end;
  console::GetCursorShape(start, end);
  EXPECT_EQ(start, 11);
  EXPECT_EQ(end, 12);
  EXPECT_TRUE(console::CursorVisible());
  console::CursorHide();
  EXPECT_FALSE(console::CursorVisible());
  console::WinRestoreScreen();
  EXPECT_EQ(GetScreenCell(0, 0), (console::Cell{U' ', 0x07}));
  EXPECT_TRUE(console::CursorVisible());
}

TEST_F(WinKit, HandlesRunOutAtTheMaximum) {
  // Starts the unit again with room for two windows. Handles count from 1, and the third request
  // gets a negative value.
  ASSERT_EQ(console::WinUnitInit(-1, 3, 2, 1), 0);
  EXPECT_EQ(console::WinCreate(1, 1, 1), 1);
  EXPECT_EQ(console::WinCreate(1, 1, 1), 2);
  EXPECT_LT(console::WinCreate(1, 1, 1), 0);
  // A maximum of 254 or of 0 is refused with a nonzero result.
  EXPECT_NE(console::WinUnitInit(-1, 3, 254, 1), 0);
  EXPECT_NE(console::WinUnitInit(-1, 3, 0, 1), 0);
}

}  // namespace

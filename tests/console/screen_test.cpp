/*
 * Checks the text and cell layer under the windows: code page 437 lookup, decoding of UTF-8 into
 * displayable glyphs, fitting text to a field, and the grid of screen cells. The first tests call
 * pure text functions and compare results, in one case against a slow reference computed from the
 * start of the text. The cell tests write to the one shared screen and read it back, so their
 * fixture resets it on both sides. Screen cells are addressed row first from zero, while the
 * Console calls take the column first and count from one.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/winkit.h"

namespace {

using console::Cell;
using console::GetScreenCell;

// Keeps only the characters of the decoded glyphs. Their widths are checked separately through
// TextCells.
std::u32string Chars(std::string_view utf8) {
  std::u32string out;
  for (const console::Glyph& g : console::DecodeText(utf8)) out += g.ch;
  return out;
}

TEST(Cp437, GraphicGlyphsOfEveryCode) {
  EXPECT_EQ(console::Cp437ToUnicode(0x12), U'\u2195');
  EXPECT_EQ(console::Cp437ToUnicode(0x01), U'\u263A');
  EXPECT_EQ(console::Cp437ToUnicode(0x1A), U'\u2192');
  EXPECT_EQ(console::Cp437ToUnicode(0x41), U'A');
  EXPECT_EQ(console::Cp437ToUnicode(0x7F), U'\u2302');
  EXPECT_EQ(console::Cp437ToUnicode(0x82), U'\u00E9');
  EXPECT_EQ(console::Cp437ToUnicode(0xB3), U'\u2502');
  EXPECT_EQ(console::Cp437ToUnicode(0xC9), U'\u2554');
  EXPECT_EQ(console::Cp437ToUnicode(0xDF), U'\u2580');
  EXPECT_EQ(console::Cp437ToUnicode(0xFA), U'\u00B7');
  EXPECT_EQ(console::Cp437ToUnicode(0xFF), U'\u00A0');
  EXPECT_EQ(console::Cp437(0xCD), "\xE2\x95\x90");
  EXPECT_EQ(console::Cp437Repeat(0xC4, 3), "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80");
  std::set<char32_t> distinct;
  // Code 0 is left out, so 255 codes must give 255 different characters, none of them a control
  // that a terminal would act on.
  for (int code = 1; code < 256; ++code) {
    const char32_t ch = console::Cp437ToUnicode(static_cast<uint8_t>(code));
    EXPECT_TRUE(ch >= 0x20 && !(ch >= 0x7F && ch < 0xA0)) << "code " << code;
    distinct.insert(ch);
  }
  EXPECT_EQ(distinct.size(), 255u) << "every code has its own glyph";
}

TEST(DecodeText, ControlsAndInvalidBytesBecomeVisibleAndWideCharsTakeTwoCells) {
  struct Case {
    std::string in;
    std::u32string out;
    int cells;
  };
  // The last value is the width in cells, not the number of characters: two wide characters make
  // 4. An invalid or cut-off sequence gives one replacement mark for each byte, so a three-byte
  // surrogate shows as three, whereas a well-formed but undisplayable character such as U+0085
  // gives a single mark.
  const std::vector<Case> cases = {
      {"ab", U"ab", 2},
      {"a\nb", U"a\u240Ab", 3},
      {"\x1b[31m", U"\u241B[31m", 5},
      {"\t\x7f", U"\u2409\u2421", 2},
      {"\xC2\x85", U"\uFFFD", 1},                  // C1 control
      {"\xFF\xFE", U"\uFFFD\uFFFD", 2},            // invalid bytes, one mark each
      {"\xE4\xB8", U"\uFFFD\uFFFD", 2},            // cut-off sequence
      {"\xC0\xAF", U"\uFFFD\uFFFD", 2},            // overlong "/"
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD", 3},  // surrogate
      {"\xC3\xA9", U"\u00E9", 1},
      {"\xE4\xB8\xAD\xE6\x96\x87", U"\u4E2D\u6587", 4},
      {"e\xCC\x81", U"e\uFFFD", 2},    // zero-width mark alone in a cell
      {"\xE2\x80\xAE", U"\uFFFD", 1},  // right-to-left override
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Chars(c.in), c.out) << c.in;
    EXPECT_EQ(console::TextCells(c.in), c.cells) << c.in;
  }
}

TEST(FitText, PadsCutsWithAMarkAndNeverSplitsWideCharacters) {
  EXPECT_EQ(console::FitText("abc", 5), "abc  ");
  // The cut mark takes a cell of the field itself, so only three letters fit before it.
  EXPECT_EQ(console::FitText("abcdef", 4), "abc~");
  EXPECT_EQ(console::FitText("abcd", 4), "abcd");
  // The text needs 5 cells and has 4. After the first wide character and the mark one cell is
  // left, too narrow for half of the next character, so it is padded with a space.
  EXPECT_EQ(console::FitText("\xE4\xB8\xAD\xE6\x96\x87x", 4), "\xE4\xB8\xAD~ ");
  EXPECT_EQ(console::FitText("abc", 0), "");
  EXPECT_EQ(console::FitTextTail("C:\\long\\path", 6), "~\\path");
  // Cutting from the left keeps the mark in front and puts the odd cell at the end: 1 for the
  // mark, 2 for the wide character, 1 space.
  EXPECT_EQ(console::FitTextTail("x\xE4\xB8\xAD\xE6\x96\x87", 4), "~\xE6\x96\x87 ");
  EXPECT_EQ(console::FitTextTail("ab", 4), "ab  ");
  // Measures the result, not the input: a cut through invalid bytes must still fill exactly the
  // width asked for.
  EXPECT_EQ(console::TextCells(console::FitText("\xFF\xFF\xFF\xFF", 3)), 3);
}

// The tail of a text far longer than the field is cut where decoding the
// whole text cuts it, whatever bytes lie before the tail: invalid and partial
// sequences, runs of continuation bytes, wide characters across the edge.
TEST(FitText, TheTailOfALongTextIsCutAsTheWholeTextDecodes) {
  const std::string bytes[] = {"a",    "\\",   "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80",
                               "\x80", "\xBF", "\xE4",     "\xF0\x9F",     "\xFF",
                               "\x01", "\xC2"};
  // A fixed seed makes the 400 trials the same on each run, so a reported trial number can be
  // reproduced.
  uint32_t seed = 12345;
  // A linear congruential generator. It returns bits 16 to 30 because the low bits of such a
  // sequence repeat after short periods.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int trial = 0; trial < 400; ++trial) {
    std::string text;
    const int pieces = 1 + static_cast<int>(next() % 400);
    for (int k = 0; k < pieces; ++k) text += bytes[next() % std::size(bytes)];
    const int cells = 1 + static_cast<int>(next() % 70);
    // Whole-text decoding, one glyph at a time from the start.
    std::vector<std::pair<size_t, size_t>> glyphs;
    for (size_t at = 0; at < text.size();) {
      char32_t ch;
      // Counts an undecodable byte as one glyph of length 1. Without the minimum, a length of 0
      // would keep the loop on the same byte forever.
      const size_t length = std::max<size_t>(1, console::DecodeUtf8(text, at, ch));
      glyphs.emplace_back(at, length);
      at += length;
    }
    std::string expected;
    if (console::TextCells(text) <= cells) {
      expected = text + std::string(cells - console::TextCells(text), ' ');
    } else {
      // Walks back from the end, keeping one cell for the mark, and stops at the first glyph that
      // does not fit. It must not skip that glyph for a narrower one further left, as the tail has
      // to stay one unbroken piece of the text.
      int used = 0;
      size_t begin = text.size();
      for (auto it = glyphs.rbegin(); it != glyphs.rend(); ++it) {
        const int width = console::TextCells(text.substr(it->first, it->second));
        if (used + width > cells - 1) break;
        used += width;
        begin = it->first;
      }
      // One space remains when a wide glyph was refused with a single cell left. Otherwise the
      // padding is empty.
      expected = "~" + text.substr(begin) + std::string(cells - 1 - used, ' ');
    }
    ASSERT_EQ(console::FitTextTail(text, cells), expected) << "trial " << trial;
  }
}

class ScreenCells : public ::testing::Test {
 protected:
  void SetUp() override { console::WinUnitReset(); }
  void TearDown() override { console::WinUnitReset(); }
};

TEST_F(ScreenCells, RawControlCodesShowAsTheirGlyphsAndOffScreenIsIgnored) {
  // A row-by-row copy of the untouched screen, later indexed as row * kScreenCols + column. The
  // final comparison starts at column 2 in row 0 to pass over the two cells written on purpose.
  std::vector<Cell> before;
  for (int r = 0; r < console::kScreenRows; ++r)
    for (int c = 0; c < console::kScreenCols; ++c) before.push_back(GetScreenCell(r, c));
  console::PutScreenCell(0, 0, 0x1B, 0x1E);
  console::PutScreenCell(0, 1, 0x85, 0x1E);
  // Each position lies just past an edge of the 25 by 80 grid. Unchecked, {0, 80} would land on
  // the first cell of row 1.
  for (const auto& [row, col] : {std::pair{0, 80}, {-1, 0}, {0, -1}, {25, 0}, {24, 80}})
    console::PutScreenCell(row, col, U'x', 0x1E);
  EXPECT_EQ(GetScreenCell(0, 0), (Cell{U'\u2190', 0x1E}));
  EXPECT_EQ(GetScreenCell(0, 1).ch, U'\uFFFD');
  // Off the screen nothing is written, nor wrapped onto a neighbouring row.
  for (int r = 0; r < console::kScreenRows; ++r)
    for (int c = r == 0 ? 2 : 0; c < console::kScreenCols; ++c)
      EXPECT_EQ(GetScreenCell(r, c), before[size_t(r * console::kScreenCols + c)]) << r << "," << c;
}

TEST_F(ScreenCells, OverwritingHalfAWideCharacterBlanksTheOtherHalf) {
  console::PutScreenCell(3, 10, U'\u4E2D', 0x07);
  // The right half of a wide character is stored as a cell with character 0. That is how later
  // writes know both halves belong together.
  EXPECT_EQ(GetScreenCell(3, 11).ch, 0u);
  console::PutScreenCell(3, 11, U'a', 0x07);
  EXPECT_EQ(GetScreenCell(3, 10).ch, U' ');
  console::PutScreenCell(3, 20, U'\u4E2D', 0x07);
  console::PutScreenCell(3, 20, U'b', 0x07);
  EXPECT_EQ(GetScreenCell(3, 21).ch, U' ');
  console::PutScreenCell(3, 79, U'\u4E2D', 0x07);
  EXPECT_EQ(GetScreenCell(3, 79).ch, U'~') << "no room for the right half";
}

TEST_F(ScreenCells, RectanglesAndTheWholeScreenComeBackExactly) {
  console::ConsoleSetAttr(0x4F);
  // Column 3, row 2 counted from one, which is row 1, column 2 in the cell calls below.
  console::ConsoleGotoXY(3, 2);
  console::ConsolePuts("hi");
  // The bounds are inclusive: 1 to 2 and 0 to 5 make 2 by 6, hence 12 cells.
  const console::Rect r{1, 0, 2, 5};
  const std::vector<Cell> saved = console::SaveRect(r);
  ASSERT_EQ(saved.size(), 12u);
  console::SetCursorPos(7, 8);
  console::SetCursorShape(1, 2);
  // Taken after the cursor position and shape are set, because the image carries them along with
  // the cells. All of it is then disturbed before RestoreScreen.
  const console::ScreenImage image = console::SaveScreen();
  console::ClearScreen(0x70);
  console::RestoreRect(r, saved);
  EXPECT_EQ(GetScreenCell(1, 2), (Cell{U'h', 0x4F}));
  // Outside the rectangle the cleared colour stays, so RestoreRect touched only its own cells.
  EXPECT_EQ(GetScreenCell(0, 0).attr, 0x70);
  console::SetCursorPos(0, 0);
  console::SetCursorShape(0x20, 0x20);
  console::SetCursorVisible(false);
  console::RestoreScreen(image);
  EXPECT_EQ(GetScreenCell(0, 0).attr, 0x07);
  EXPECT_EQ(GetScreenCell(1, 3), (Cell{U'i', 0x4F}));
  int row, col, start, end;
  console::GetCursorPos(row, col);
  console::GetCursorShape(start, end);
  EXPECT_EQ(std::vector<int>({row, col, start, end}), std::vector<int>({7, 8, 1, 2}));
  EXPECT_TRUE(console::CursorVisible());
}

TEST_F(ScreenCells, ConsoleCountsFromOneColumnFirstAndStopsAtTheRightEdge) {
  console::ConsoleSetAttr(0x70);
  // Starts at row 24, column 77 from zero. Three letters fill columns 77 to 79 and the d is
  // dropped.
  console::ConsoleGotoXY(78, 25);
  console::ConsolePuts("abcd\r");
  EXPECT_EQ(GetScreenCell(24, 77), (Cell{U'a', 0x70}));
  EXPECT_EQ(GetScreenCell(24, 79).ch, U'c');
  EXPECT_EQ(GetScreenCell(23, 0).ch, U' ') << "no wrap to another row";
  console::ConsolePutCell(1, 1, U'\u2502', 0x1E);
  EXPECT_EQ(GetScreenCell(0, 0), (Cell{U'\u2502', 0x1E}));
  // Four bytes but two cells: the line character takes three bytes in UTF-8 and the blank one.
  EXPECT_EQ(console::ScreenRowText(0).substr(0, 4), "\xE2\x94\x82 ");
}

}  // namespace

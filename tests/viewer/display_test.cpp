// The viewer's fixed images, how a line becomes a row, and the status fields.
#include "viewer/display.h"

#include "tests/viewer/viewer_fixture.h"

namespace viewertest {
namespace {

using viewer::kNoTabs;
using viewer::kShowHigh;

// Writes the one-, two- or three-byte UTF-8 form. Three bytes hold 16 bits, so the function covers
// characters up to U+FFFF: U+2502 becomes E2 94 82.
void AppendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += char(ch);
  } else if (ch < 0x800) {
    out += char(0xC0 | (ch >> 6));
    out += char(0x80 | (ch & 0x3F));
  } else {
    out += char(0xE0 | (ch >> 12));
    out += char(0x80 | ((ch >> 6) & 0x3F));
    out += char(0x80 | (ch & 0x3F));
  }
}

// Text of `len` cells from (row, col), as UTF-8.
std::string CellsText(int row, int col, int len) {
  // A cell holding 0 is the right half of a wide character and adds nothing, so the text can have
  // fewer characters than `len`. Because box glyphs take several bytes, positions in this string
  // are not columns.
  std::string out;
  for (int c = col; c < col + len; ++c) {
    const char32_t ch = console::GetScreenCell(row, c).ch;
    if (ch != 0) AppendUtf8(out, ch);
  }
  return out;
}

// One mark per cell: `markChar` where the attribute is `mark`, '.' elsewhere.
std::string Attrs(int row, int col, int len, uint8_t mark, char markChar = 'K') {
  // Gives exactly one mark per cell, even for the right half of a wide character, so unlike the
  // text an index here is a column offset from `col`.
  std::string out;
  for (int c = col; c < col + len; ++c)
    out += console::GetScreenCell(row, c).attr == mark ? markChar : '.';
  return out;
}

// Lets the expected rows name their glyphs by code page 437 code and still compare equal to the
// UTF-8 that CellsText builds.
std::string G(uint8_t code, int count = 1) { return console::Cp437Repeat(code, count); }

TEST_F(ViewerTest, ScreenImageHoldsTheStatusAndKeyLines) {
  viewer::CopyImage(viewer::ViewerScreenImage(), 0, 0);
  EXPECT_EQ(CellsText(0, 0, 80), "  Line : 1        Col : 1      File :" + std::string(43, ' '));
  // The marks begin at column 1, on the blank before "Line", and end on each label's colon. The
  // values at columns 9 and 24 keep another attribute.
  EXPECT_EQ(Attrs(0, 0, 80, 0x74),
            ".KKKKKKK..........KKKKK........KKKKKK...........................................");
  const std::string sep = G(0xFA);
  EXPECT_EQ(CellsText(24, 0, 80), std::string(15, ' ') + "F1" + sep + G(0x18) + G(0x19) + G(0x1B) +
                                      G(0x1A) + sep + "PgUp" + sep + "PgDn" + sep + "Home" + sep +
                                      "End" + sep + "Esc" + sep + "T" + sep + "W " + G(0xB3) +
                                      " Ctrl - PgUp" + sep + "PgDn" + sep + G(0x1B) + G(0x1A) +
                                      sep + "Home    ");
  // Columns 1 and 2 carry the highlight although both cells are blank, which the text comparison
  // above cannot show.
  EXPECT_EQ(Attrs(24, 0, 80, 0x74),
            ".KK............KK.KKKK.KKKK.KKKK.KKKK.KKK.KKK.K.K...KKKK...KKKK.KKKK.KK.KKKK....");
  for (int row = 1; row <= 23; ++row) {
    EXPECT_EQ(CellsText(row, 0, 80), std::string(80, ' '));
    EXPECT_EQ(Attrs(row, 0, 80, 0x1E, 'B'), std::string(80, 'B'));
  }
}

TEST_F(ViewerTest, HelpBoxListsTheKeys) {
  viewer::CopyImage(viewer::ViewerHelpImage(), 3, 18);
  const std::string v = G(0xB3), h = G(0xC4);
  // Pads to the 43 cells of the box: 1 + 1 + 15 + 1 + 1 + 23 + 1. A key text over 15 characters or
  // a function over 23 would wrap the unsigned padding count; "Ctrl Right/Left" fills its 15
  // exactly.
  auto row = [&](const std::string& keys, const std::string& function) {
    return v + " " + keys + std::string(15 - keys.size(), ' ') + v + " " + function +
           std::string(23 - function.size(), ' ') + v;
  };
  const std::vector<std::string> expected = {
      G(0xDA) + G(0xC4, 18) + " Help " + G(0xC4, 17) + G(0xBF),
      v + "     Keys              Function          " + v,
      G(0xC3) + G(0xC4, 16) + G(0xC2) + G(0xC4, 24) + G(0xB4),
      row("Esc", "Exit Viewer"),
      row("F1", "This screen"),
      row("Home", "Goto top of file"),
      row("End", "Goto bottom of file"),
      row("PgUp", "Page up one screen"),
      row("PgDn", "Page down one screen"),
      row("Arrow Keys", "Scroll one char"),
      row("Ctrl Home", "Jump to column 1"),
      row("Ctrl Right/Left", "Animated scroll"),
      row("Ctrl PgUp/PgDn", "Animated scroll"),
      row("W key", "Toggle bit 8"),
      row("T key", "Toggle 0/4/8 tab width"),
      G(0xC3) + G(0xC4, 16) + G(0xC1) + G(0xC4, 24) + G(0xB4),
      v + "   Lines over 256 characters are split   " + v,
      G(0xC0) + h + G(0xC4, 40) + G(0xD9),
  };
  for (int r = 0; r < 18; ++r) {
    // Reads 43 cells from column 18, so the last border is column 60 and the columns tested after
    // the loop, 17 and 61, lie just outside.
    EXPECT_EQ(CellsText(3 + r, 18, 43), expected[size_t(r)]) << "box row " << r;
    const std::string heads =
        r == 1 ? "......KKKK..............KKKKKKKK..........." : std::string(43, '.');
    EXPECT_EQ(Attrs(3 + r, 18, 43, 0x74), heads) << "box row " << r;
  }
  EXPECT_EQ(console::GetScreenCell(3, 17).attr, 0x07) << "nothing left of the box";
  EXPECT_EQ(console::GetScreenCell(3, 61).attr, 0x07) << "nothing right of the box";
}

TEST_F(ViewerTest, ProgressBoxIsRedWithItsBarMark) {
  viewer::CopyImage(viewer::ViewerProgressImage(), 11, 24);
  EXPECT_EQ(CellsText(11, 24, 32), G(0xDA) + G(0xC4, 9) + "[ Progress ]" + G(0xC4, 9) + G(0xBF));
  EXPECT_EQ(CellsText(12, 24, 32), G(0xB3) + G(0xB4) + G(0xFA, 29) + G(0xB3));
  EXPECT_EQ(CellsText(13, 24, 32), G(0xC0) + G(0xC4, 30) + G(0xD9));
  for (int r = 11; r <= 13; ++r) {
    EXPECT_EQ(console::GetScreenCell(r, 56).attr, 0x07);
    // The one cell with a different attribute is column 25 of the middle row, where the 0xB4 glyph
    // stands right after the left border.
    for (int c = 24; c <= 55; ++c) {
      EXPECT_EQ(console::GetScreenCell(r, c).attr, (r == 12 && c == 25) ? 0x4D : 0x4F)
          << r << "," << c;
    }
  }
}

// One call of LayoutLine and the row it must give. `name` also becomes the test's name suffix, so
// it has to be unique and made of letters and digits.
struct LayoutCase {
  const char* name;
  std::string bytes;
  // The kShowHigh and kNoTabs bits, combined with |; 0 sets neither.
  int modes;
  int tabWidth;
  // How many positions of the laid-out line are scrolled off to the left, counted after tabs are
  // expanded, not in bytes.
  int offset;
  std::u32string expected;  // the first cells; U'\0' marks a wide character's right half
};

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, PlacesEveryByteOnWholePositions) {
  const LayoutCase& c = GetParam();
  const auto* data = reinterpret_cast<const uint8_t*>(c.bytes.data());
  // The length is passed explicitly, so a NUL inside the bytes is laid out like the others and
  // does not end the line.
  const viewer::RowCells row =
      viewer::LayoutLine({data, c.bytes.size()}, c.modes, c.tabWidth, c.offset);
  std::u32string expected = c.expected;
  // Cases list only their leading cells; the rest of the 80 must be blanks, so stray output to the
  // right fails too.
  expected.resize(80, U' ');
  EXPECT_EQ(std::u32string(row.begin(), row.end()), expected);
}

constexpr int kHigh = kShowHigh;
constexpr int kHighNoTabs = kShowHigh | kNoTabs;

// Without kShowHigh bit 8 is dropped before the byte is interpreted: 0xE1 becomes 0x61, 'a', and
// 0x89 becomes 0x09, a tab. In LastColumnOffset 255 tabs of width 8 put Z at position 2040, and
// 2040 - 1967 leaves it in column 73. The "\xE1" "b" literals are split because a hex escape would
// otherwise take the b as another digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutTest,
    ::testing::Values(LayoutCase{"TabWidth8", "a\tb", kHigh, 8, 0, U"a       b"},
                      LayoutCase{"TabWidth4", "a\tb", kHigh, 4, 0, U"a   b"},
                      LayoutCase{"TabAtAStop", "abcd\tx", kHigh, 4, 0, U"abcd    x"},
                      LayoutCase{"NoTabsShowsTheTabGlyph", "a\tb", kHighNoTabs, 2, 0, U"a\u25CBb"},
                      LayoutCase{"NoHighStripsBit8",
                                 "\xE1"
                                 "b",
                                 0, 8, 0, U"ab"},
                      LayoutCase{"NoHighTurns89IntoATab", "x\x89y", 0, 8, 0, U"x       y"},
                      LayoutCase{"NoHighNoTabs", "x\x89y", kNoTabs, 2, 0, U"x\u25CBy"},
                      LayoutCase{"InvalidByteIsThePcGlyph",
                                 "\xE1"
                                 "b",
                                 kHigh, 8, 0, U"\u00DFb"},
                      LayoutCase{"Utf8IsOneCharacter", "caf\xC3\xA9!", kHigh, 8, 0, U"caf\u00E9!"},
                      LayoutCase{"ControlBytesArePcGlyphs", std::string("\x01\x7F\x00z", 4), kHigh,
                                 8, 0, U"\u263A\u2302 z"},
                      LayoutCase{"UnshowableCharacterIsASubstitute", "\xC2\x85\xE2\x80\xAEq", kHigh,
                                 8, 0, U"\uFFFD\uFFFDq"},
                      LayoutCase{"WideCharacterTakesTwoPositions", "\xE4\xB8\xADx", kHigh, 8, 0,
                                 std::u32string(U"\u4E2D") + U'\0' + U"x"},
                      LayoutCase{"WideCutOnTheLeftIsBlank", "\xE4\xB8\xADx", kHigh, 8, 1, U" x"},
                      LayoutCase{"WideCutOnTheRightIsBlank", std::string(79, 'a') + "\xE4\xB8\xAD",
                                 kHigh, 8, 0, std::u32string(79, U'a') + U" "},
                      LayoutCase{"SidewaysOffset", "abcdef", kHigh, 8, 2, U"cdef"},
                      LayoutCase{"OffsetPastTheLine", "abc", kHigh, 8, 3, U""},
                      LayoutCase{"TabSkipsTheOffset", "\tX", kHigh, 8, 4, U"    X"},
                      LayoutCase{"LastColumnOffset", std::string(255, '\t') + "Z", kHigh, 8, 1967,
                                 std::u32string(73, U' ') + U"Z"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ViewerFields, LineNumberKeepsItsNineCells) {
  EXPECT_EQ(viewer::LineNumberField(1), "1        ");
  EXPECT_EQ(viewer::LineNumberField(12345678), "12345678 ");
  EXPECT_EQ(viewer::LineNumberField(999999999), "999999999");
  // One more than nine digits can hold, so the number is shown in thousands with a k. The largest
  // 64-bit value needs units of 10^12 and then fills all nine cells.
  EXPECT_EQ(viewer::LineNumberField(1000000000), "1000000k ");
  EXPECT_EQ(viewer::LineNumberField(18446744073709551615ULL), "18446744T");
}

TEST(ViewerFields, LongPathKeepsItsEnd) {
  const std::string fits = "C:\\" + std::string(38, 'p');  // 41 characters
  EXPECT_EQ(viewer::PathField(fits), fits);
  const std::string longer = "C:\\X" + std::string(30, 'p') + "\\END.TXT";  // 42
  ASSERT_EQ(longer.size(), 42u);
  // One character too many costs four: the three dots take 3 of the 41 cells, leaving 38 for the
  // end of the path.
  EXPECT_EQ(viewer::PathField(longer), "..." + longer.substr(4));
  // Wide characters count two cells and are never split.
  const std::string wide = "C:\\" + std::string(36, 'w') + "\xE4\xB8\xAD\xE4\xB8\xAD";
  // The path takes 3 + 36 + 2 * 2 = 43 cells but 45 bytes, so counting bytes would cut too much.
  // The lower bound of 40 allows for a cell lost where a wide character does not fit whole.
  const std::string shown = viewer::PathField(wide);
  EXPECT_EQ(shown.substr(0, 3), "...");
  EXPECT_LE(console::TextCells(shown), 41);
  EXPECT_GE(console::TextCells(shown), 40);
}

}  // namespace
}  // namespace viewertest

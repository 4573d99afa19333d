/*
 * Runs the mask entry dialog on scripted keys and checks the picture, the beeps and the mask left
 * in the catalog. Edit opens the dialog once and takes a snapshot at each key wait, before the key
 * is handed over, so seen[n] shows the dialog after n keys. DialogRows holds the expected picture,
 * which the first test compares with a snapshot cell by cell. The last test calls ReadMaskEntry
 * directly, to see its return value and the text it hands back.
 */
#include "ui/mask_dialog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/run_testing.h"
#include "console/keyboard.h"
#include "console/keyboard_testing.h"
#include "console/process_testing.h"
#include "console/screen.h"
#include "console/winkit.h"
#include "scan/mask.h"
#include "scan/run_flags.h"
#include "tests/harness/harness.h"
#include "ui/screen.h"

namespace {

using console::Cell;
using harness::kBackspace, harness::kEnter, harness::kEsc, harness::kF1;

// What a key wait saw: the screen and the hardware cursor.
struct Seen {
  // The cells stand row after row, kScreenCols to a row, so cell (r, c) is at r * kScreenCols + c.
  std::vector<Cell> screen;
  int row = 0, col = 0;
  bool cursor = false;
};

std::u32string Cells(const std::vector<Cell>& screen, int row, int col, int len) {
  std::u32string text;
  for (int c = col; c < col + len; ++c) text += screen[row * console::kScreenCols + c].ch;
  return text;
}

// Widens byte by byte, which is right for ASCII only; frame characters have to go through G.
std::u32string U32(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }
char32_t G(uint8_t code) { return console::Cp437ToUnicode(code); }

class MaskDialog : public ::testing::Test {
 protected:
  harness::ScreenCatalog catalog;
  void SetUp() override {
    app::StartAsANewProcess();
    // A failure here is fatal, so gtest skips the test body but still runs TearDown.
    ASSERT_TRUE(harness::StartMainScreen(catalog));
    // Puts letters in varied colours on a quarter of the cells. On a plain background, a dialog
    // that failed to put the screen back could go unnoticed.
    for (int r = 0; r < console::kScreenRows; ++r)
      for (int c = 0; c < console::kScreenCols; ++c)
        if ((r * 3 + c) % 4 == 0)
          console::PutScreenCell(r, c, U'A' + (r + c) % 26, static_cast<uint8_t>(r * 11 + c));
  }
  void TearDown() override {
    console::SetKeyWaitHook({});
    app::StartAsANewProcess();
  }

  // The key list has to close the dialog itself, with Esc or with an Enter that is accepted. An
  // Enter on emptied text does not close it.
  std::vector<Seen> Edit(std::vector<uint16_t> keys) {
    std::vector<Seen> seen;
    console::SetKeyWaitHook([&seen](size_t) {
      Seen s;
      s.screen = console::SaveScreen().cells;
      console::GetCursorPos(s.row, s.col);
      s.cursor = console::CursorVisible();
      seen.push_back(std::move(s));
    });
    console::SetScriptedKeys(std::move(keys));
    ui::EditScanMask(catalog);
    // The hook holds a reference to the local vector, so it must be gone before this function
    // returns.
    console::SetKeyWaitHook({});
    return seen;
  }

  // The field starts 3 rows and 9 columns inside the dialog, whose corner is at row 6, column 24:
  // hence row 9, column 33.
  static std::u32string Field(const Seen& s) { return Cells(s.screen, 9, 33, 12); }
};

// One run of cells of the dialog image: text and its attribute.
struct Span {
  std::u32string text;
  // A PC text attribute: the low hex digit is the text colour, the high one the background. 0x1E
  // and 0x1B differ in text colour only.
  uint8_t attr;
};

// Ten rows of runs, from left to right, each adding up to 30 cells. In a key row that is 1 + 1 + 3
// + 3 + 20 + 1 + 1. A changed text needs its padding changed too, or every later cell in the row
// is compared one off.
std::vector<std::vector<Span>> DialogRows() {
  const std::u32string blank26(26, U' ');
  auto line = [](uint8_t l, uint8_t fill, uint8_t r) {
    return std::u32string(1, G(l)) + std::u32string(26, G(fill)) + G(r);
  };
  auto keyRow = [&](std::u32string key, std::u32string rest) {
    return std::vector<Span>{{{G(0xDE)}, 0x71}, {{G(0xB3)}, 0x1F}, {U"  <", 0x1E},   {key, 0x1B},
                             {rest, 0x1E},      {{G(0xB3)}, 0x1F}, {{G(0xDD)}, 0x51}};
  };
  const std::vector<Span> empty = {
      {{G(0xDE)}, 0x71}, {std::u32string(1, G(0xB3)) + blank26 + G(0xB3), 0x1F}, {{G(0xDD)}, 0x51}};
  return {
      {{U" " + std::u32string(28, G(0xDC)) + U" ", 0x71}},
      {{{G(0xDE)}, 0x71},
       {std::u32string{G(0xDA), G(0xC4), U'['}, 0x1F},
       {U" Enter file name mask ", 0x1E},
       {std::u32string{U']', G(0xC4), G(0xBF)}, 0x1F},
       {{G(0xDD)}, 0x71}},
      empty,
      {{{G(0xDE)}, 0x71},
       {std::u32string(1, G(0xB3)) + U"      ", 0x1F},
       {U"[", 0x0F},
       {std::u32string(12, U' '), 0x01},
       {U"]", 0x0F},
       {U"      " + std::u32string(1, G(0xB3)), 0x1F},
       {{G(0xDD)}, 0x51}},
      empty,
      keyRow(U"Ret", U"> - Accept entry    "),
      keyRow(U"Esc", U"> - Abort function  "),
      {{{G(0xDE)}, 0x71},
       {std::u32string(1, G(0xB3)) + U"  ", 0x1F},
       {U"<", 0x1E},
       {U"F1", 0x1B},
       {U" >", 0x1E},
       {U" ", 0x1F},
       {U"- Help", 0x1E},
       // Twelve blanks: "- Help" stands under "- Accept" and the row keeps its
       // 30 cells.
       {std::u32string(12, U' ') + G(0xB3), 0x1F},
       {{G(0xDD)}, 0x51}},
      {{{G(0xDE)}, 0x71}, {line(0xC0, 0xC4, 0xD9), 0x1F}, {{G(0xDD)}, 0x51}},
      {{U" " + std::u32string(2, G(0xDF)), 0x71}, {std::u32string(26, G(0xDF)) + U" ", 0x51}},
  };
}

TEST_F(MaskDialog, DialogImageCellForCell) {
  const auto seen = Edit({kEsc});
  ASSERT_EQ(seen.size(), 1u);
  const auto rows = DialogRows();
  for (int r = 0; r < 10; ++r) {
    int c = 0;
    for (const Span& run : rows[r]) {
      for (char32_t ch : run.text) {
        const Cell cell = seen[0].screen[(6 + r) * console::kScreenCols + 24 + c];
        // The twelve field cells are checked against the mask instead of the blanks in DialogRows,
        // which only keep the column count right there.
        const bool field = r == 3 && c >= 9 && c <= 20;
        SCOPED_TRACE(testing::Message() << "row " << r << " col " << c);
        // The field holds the current mask in bright white.
        EXPECT_EQ(cell.ch, field ? U32("*.*         ")[c - 9] : ch);
        EXPECT_EQ(cell.attr, field ? 0x0F : run.attr);
        ++c;
      }
    }
    EXPECT_EQ(c, 30) << "row " << r;
  }
  EXPECT_TRUE(seen[0].cursor);
  EXPECT_EQ(seen[0].row, 9);
  EXPECT_EQ(seen[0].col, 33);
}

TEST_F(MaskDialog, EscPutsTheScreenBackAndKeepsTheMask) {
  // Taken before the dialog opens, so the comparison covers the whole patterned screen and not
  // just the dialog's area.
  const auto before = console::SaveScreen().cells;
  Edit(harness::Keys({harness::Text("ab"), {kEsc}}));
  EXPECT_EQ(console::SaveScreen().cells, before);
  EXPECT_FALSE(console::CursorVisible());
  EXPECT_EQ(catalog.Mask.ScanMask, "*.*");
}

TEST_F(MaskDialog, TypedTextIsUpperCasedShownAndStored) {
  const auto seen = Edit(harness::Keys({harness::Text("readme.*"), {kEnter}}));
  // Eight characters and Enter make nine waits. seen[8] is the wait for Enter, with all eight
  // characters in the field and the cursor just behind them.
  ASSERT_EQ(seen.size(), 9u);
  EXPECT_EQ(Field(seen[1]), U32("R           "));  // the old mask is wiped at once
  EXPECT_EQ(Field(seen[8]), U32("README.*    "));
  EXPECT_EQ(seen[8].col, 33 + 8);
  EXPECT_EQ(catalog.Mask.ScanMask, "README.*");
  EXPECT_TRUE(console::BeepLog().empty());
}

TEST_F(MaskDialog, EnterAtOnceKeepsTheMask) {
  scan::SetScanMask(catalog.Mask, "A*.TXT");
  Edit({kEnter});
  EXPECT_EQ(catalog.Mask.ScanMask, "A*.TXT");
  EXPECT_TRUE(console::BeepLog().empty());
}

TEST_F(MaskDialog, TheThirteenthCharacterBeeps) {
  // The first 12 characters fill the field and the last X is the 13th. It is refused with one
  // beep, and Enter still accepts the 12 before it.
  const auto seen = Edit(harness::Keys({harness::Text("ABCDEFGH.TXTX"), {kEnter}}));
  EXPECT_EQ(console::BeepLog(), std::vector<int>{2000});
  EXPECT_EQ(Field(seen.back()), U32("ABCDEFGH.TXT"));
  EXPECT_EQ(catalog.Mask.ScanMask, "ABCDEFGH.TXT");
}

TEST_F(MaskDialog, BackspaceRules) {
  // Right after opening there is nothing typed to take back.
  auto seen = Edit({kBackspace, kEsc});
  EXPECT_EQ(console::BeepLog(), std::vector<int>{2000});
  EXPECT_EQ(Field(seen[1]), U32("*.*         "));

  // Backspace removes the last typed character from the field and the text.
  console::ClearBeepLog();
  // seen[3] is the state after A, B and Backspace: one character is left and the cursor is at 33 +
  // 1. The C then lands where the B was.
  seen = Edit(harness::Keys({harness::Text("AB"), {kBackspace}, harness::Text("C"), {kEnter}}));
  EXPECT_EQ(Field(seen[3]), U32("A           "));
  EXPECT_EQ(seen[3].col, 34);
  EXPECT_EQ(catalog.Mask.ScanMask, "AC");
  EXPECT_TRUE(console::BeepLog().empty());

  // A, Backspace, Enter hands over the empty text: refused, beep, and the field
  // shows the mask again for a new entry.
  seen = Edit({'A', kBackspace, kEnter, kEsc});
  EXPECT_EQ(console::BeepLog(), std::vector<int>{2000});
  EXPECT_EQ(Field(seen[3]), U32("AC          "));
  EXPECT_EQ(seen[3].col, 33);
  EXPECT_EQ(catalog.Mask.ScanMask, "AC");
}

TEST_F(MaskDialog, RefusedKeysBeepAndChangeNothing) {
  // Keys without a character, characters the field does not take, and codes outside printable
  // ASCII. None of them counts as the first typed character, so the old mask is not wiped and the
  // final Enter keeps it.
  const std::vector<uint16_t> refused = {0x4800, 0x5000, 0x3C00, 0x4400, '\\', ':', ' ',
                                         '+',    ',',    '"',    '/',    '[',  ']', '|',
                                         '<',    '=',    ';',    9,      127,  0xE9};
  std::vector<uint16_t> keys = refused;
  keys.push_back(kEnter);
  const auto seen = Edit(keys);
  EXPECT_EQ(console::BeepLog(), std::vector<int>(refused.size(), 2000));
  for (const Seen& s : seen) {
    EXPECT_EQ(Field(s), U32("*.*         "));
    EXPECT_EQ(s.col, 33);
  }
  EXPECT_EQ(catalog.Mask.ScanMask, "*.*");
}

TEST_F(MaskDialog, EveryAllowedCharacterIsTaken) {
  const std::string allowed = "!#$%&'()-0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ^_`{}~?.*";
  // The 55 characters do not fit the 12 cells at once, so they go in by groups of 12, the last one
  // holding 7. Closing with Esc keeps the stored mask at its start value between groups.
  for (size_t at = 0; at < allowed.size(); at += 12) {
    const std::string part = allowed.substr(at, 12);
    std::vector<uint16_t> keys = harness::Text(part);
    keys.push_back(kEsc);
    const auto seen = Edit(keys);
    std::string shown = part;
    shown.resize(12, ' ');
    EXPECT_EQ(Field(seen.back()), U32(shown));
  }
  EXPECT_TRUE(console::BeepLog().empty());
}

TEST_F(MaskDialog, F1ShowsTheHelpBoxAndTypingGoesOn) {
  // The 'x' only closes the help box. seen[1] is the dialog before F1, seen[2] the help box,
  // seen[3] the dialog after it and seen[4] the wait for Enter.
  const auto seen = Edit({'A', kF1, 'x', 'B', kEnter});
  ASSERT_EQ(seen.size(), 5u);
  const Seen& help = seen[2];  // waiting inside the help box
  EXPECT_FALSE(help.cursor);
  // Turns box coordinates into screen cells: the box is 12 rows by 61 columns with its corner at
  // row 5, column 8.
  const auto at = [&](int r, int c) { return help.screen[(5 + r) * console::kScreenCols + 8 + c]; };
  const std::u32string title = U"[ Scan mask help ]";
  for (int r = 0; r < 12; ++r) {
    for (int c = 0; c < 61; ++c) {
      SCOPED_TRACE(testing::Message() << "row " << r << " col " << c);
      const Cell cell = at(r, c);
      const bool edgeRow = r == 0 || r == 11, edgeCol = c == 0 || c == 60;
      if (r == 0 && c >= 20 && c < 20 + static_cast<int>(title.size())) {
        EXPECT_EQ(cell.ch, title[c - 20]);
        EXPECT_EQ(cell.attr, title[c - 20] == U' ' ? 0x0B : 0x0F);
      } else if (edgeRow || edgeCol) {
        const char32_t corner[4] = {G(0xD5), G(0xB8), G(0xD4), G(0xBE)};
        // The index counts 2 for the bottom row and 1 for the right column, so the bottom right
        // corner is 2 + 1 = 3, G(0xBE).
        const char32_t want = edgeRow && edgeCol ? corner[(r == 11) * 2 + (c == 60)]
                              : edgeRow          ? G(0xCD)
                                                 : G(0xB3);
        EXPECT_EQ(cell.ch, want);
        EXPECT_EQ(cell.attr, 0x0E);
      } else {
        EXPECT_EQ(cell.attr, 0x07);
        // Rows 1, 5 and 10 stay blank. Text keeps to columns 3 to 57 and must start exactly at
        // column 3.
        const bool textRow = (r >= 2 && r <= 4) || (r >= 6 && r <= 9);
        if (!textRow || c < 3 || c > 57) {
          EXPECT_EQ(cell.ch, U' ');
        }
        if (textRow && c == 3) {
          EXPECT_NE(cell.ch, U' ');
        }
      }
    }
  }
  std::u32string inside;
  // The rows are joined with their side borders, so a match cannot be made up from the end of one
  // row and the start of the next.
  for (int r = 1; r < 11; ++r) inside += Cells(help.screen, 5 + r, 8, 61);
  EXPECT_NE(inside.find(U"*.*"), std::u32string::npos);
  EXPECT_NE(inside.find(U"A*.*"), std::u32string::npos);

  // The key that closed the box is dropped; the dialog is back as it was and the
  // cursor stands where typing goes on.
  EXPECT_EQ(seen[3].screen, seen[1].screen);
  EXPECT_TRUE(seen[3].cursor);
  EXPECT_EQ(seen[3].col, 34);
  EXPECT_EQ(catalog.Mask.ScanMask, "AB");
}

TEST_F(MaskDialog, ReadMaskEntryHandsBackTheText) {
  std::string buffer;
  console::SetScriptedKeys({'x', '?', kEnter});
  EXPECT_EQ(ui::ReadMaskEntry(catalog, buffer), 1);
  EXPECT_EQ(buffer, "X?");
  console::SetScriptedKeys({kEsc});
  EXPECT_EQ(ui::ReadMaskEntry(catalog, buffer), 0);
  // Enter at once gives "*.*", not the "X?" accepted before: ReadMaskEntry fills the buffer but
  // leaves the catalog's mask as it was.
  console::SetScriptedKeys({kEnter});
  EXPECT_EQ(ui::ReadMaskEntry(catalog, buffer), 1);
  EXPECT_EQ(buffer, "*.*");
}

}  // namespace

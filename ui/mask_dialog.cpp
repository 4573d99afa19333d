/*
 * Lets the user type a new file mask in a small box over the main screen. EditScanMask saves the
 * cells underneath, draws the box and repeats ReadEntry until scan::SetScanMask accepts the text
 * or Esc ends it, then puts cells, cursor and attribute back. ReadEntry handles the field's keys
 * and opens ShowMaskHelp on F1. Both boxes are written cell by cell from constant tables and are
 * not kit windows, so the screen comes back only because its cells are saved before the drawing.
 */
#include "ui/mask_dialog.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/process.h"
#include "console/screen.h"
#include "console/winkit.h"
#include "scan/mask.h"
#include "ui/messages.h"
#include "ui/screen.h"

namespace ui {

namespace {

constexpr int kDialogRows = 10, kDialogCols = 30;
constexpr int kHelpRows = 12, kHelpCols = 61;
constexpr console::Rect kClassicHelpRect{5, 8, 5 + kHelpRows - 1, 8 + kHelpCols - 1};
// Room for a full DOS name: eight characters, the dot and three more.
constexpr int kFieldWidth = 12;
// The entry field's place inside the dialog (image row 3, columns 9 to 20).
constexpr int kFieldRow = 3, kFieldCol = 9;

using namespace console::key;

// Top-left cell of the dialog (0-based screen row and column); the entry routine
// places the cursor relative to it.
struct DialogPlace {
  int row = 6;
  int col = 24;
};

struct Glyph {
  char standIn;
  uint8_t cp437;
};

// An image is drawn from two tables of equal shape: the characters (frame glyphs
// as stand-ins, see the glyph table) and one attribute letter per cell.
struct Image {
  // The text span sets the size and attr is read at the same row and column, so an attr row must
  // be as long as its text row. The spans own nothing; they point into the tables.
  std::span<const std::string_view> text;
  std::span<const std::string_view> attr;
  std::span<const Glyph> glyphs;
  std::span<const std::pair<char, uint8_t>> attrs;
};

// clang-format off
constexpr std::string_view kDialogText[kDialogRows] = {
    " ____________________________ ",
    "({=[ Enter file name mask ]=})",
    "(|                          |)",
    "(|      [            ]      |)",
    "(|                          |)",
    "(|  <Ret> - Accept entry    |)",
    "(|  <Esc> - Abort function  |)",
    "(|  <F1 > - Help            |)",
    "(`==========================')",
    " ^^^^^^^^^^^^^^^^^^^^^^^^^^^^ ",
};
// clang-format on
// a 0x71 shadow on grey, b 0x1F frame, c 0x1E text, d 0x51 shadow on magenta,
// e 0x0F field brackets, f 0x01 entry field, g 0x1B key names.
// clang-format off
constexpr std::string_view kDialogAttr[kDialogRows] = {
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
    "abbbccccccccccccccccccccccbbba",
    "abbbbbbbbbbbbbbbbbbbbbbbbbbbbd",
    "abbbbbbbeffffffffffffebbbbbbbd",
    "abbbbbbbbbbbbbbbbbbbbbbbbbbbbd",
    "abcccgggccccccccccccccccccccbd",
    "abcccgggccccccccccccccccccccbd",
    "abbbcggccbccccccbbbbbbbbbbbbbd",
    "abbbbbbbbbbbbbbbbbbbbbbbbbbbbd",
    "aaaddddddddddddddddddddddddddd",
};
// clang-format on
constexpr Glyph kDialogGlyphs[] = {
    {'_', 0xDC}, {'^', 0xDF}, {'(', 0xDE},  {')', 0xDD}, {'{', 0xDA},
    {'}', 0xBF}, {'`', 0xC0}, {'\'', 0xD9}, {'=', 0xC4}, {'|', 0xB3},
};
constexpr std::pair<char, uint8_t> kDialogAttrs[] = {
    {'a', 0x71}, {'b', 0x1F}, {'c', 0x1E}, {'d', 0x51}, {'e', 0x0F}, {'f', 0x01}, {'g', 0x1B},
};

// clang-format off
constexpr std::string_view kHelpText[kHelpRows] = {
    "{===================[ Scan mask help ]======================}",
    "|                                                           |",
    "|  The scan mask determines which files ZUK remembers       |",
    "|  while it scans the disk(s); files whose names do not     |",
    "|  fit the mask are passed over.                            |",
    "|                                                           |",
    "|  The standard DOS file specification, including the       |",
    "|  wildcards * and ?, is accepted.  With *.* every file     |",
    "|  is considered during the duplicate search, with A*.*     |",
    "|  every file whose name begins with the letter A.          |",
    "|                                                           |",
    "`==========================================================='",
};
// clang-format on
// y 0x0E frame, w 0x0F title letters and brackets, c 0x0B title blanks, t 0x07.
// clang-format off
constexpr std::string_view kHelpAttr[kHelpRows] = {
    "yyyyyyyyyyyyyyyyyyyywcwwwwcwwwwcwwwwcwyyyyyyyyyyyyyyyyyyyyyyy",
    "yttttttttttttttttttttttttttttttttttttttttttttttttttttttttttty",
    "yttttttttttttttttttttttttttttttttttttttttttttttttttttttttttty",
    "yttttttttttttttttttttttttttttttttttttttttttttttttttttttttttty",
    "yttttttttttttttttttttttttttttttttttttttttttttttttttttttttttty",
    "yttttttttttttttttttttttttttttttttttttttttttttttttttttttttttty",
    "yttttttttttttttttttttttttttttttttttttttttttttttttttttttttttty",
    "yttttttttttttttttttttttttttttttttttttttttttttttttttttttttttty",
    "yttttttttttttttttttttttttttttttttttttttttttttttttttttttttttty",
    "yttttttttttttttttttttttttttttttttttttttttttttttttttttttttttty",
    "yttttttttttttttttttttttttttttttttttttttttttttttttttttttttttty",
    "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy",
};
// clang-format on
constexpr Glyph kHelpGlyphs[] = {
    {'{', 0xD5}, {'}', 0xB8}, {'`', 0xD4}, {'\'', 0xBE}, {'=', 0xCD}, {'|', 0xB3},
};
constexpr std::pair<char, uint8_t> kHelpAttrs[] = {
    {'y', 0x0E},
    {'w', 0x0F},
    {'c', 0x0B},
    {'t', 0x07},
};

constexpr Image kDialogImage{kDialogText, kDialogAttr, kDialogGlyphs, kDialogAttrs};
constexpr Image kHelpImage{kHelpText, kHelpAttr, kHelpGlyphs, kHelpAttrs};

// Characters a mask may hold besides the letters and digits.
constexpr std::string_view kMaskPunctuation = "!#$%&'()-@^_`{}~?.*";

// Takes 0-based coordinates and adds 1 to each for ConsolePutCell. A character without a glyph
// entry is drawn as itself, an unknown attribute letter gives 0x07.
void DrawImage(const Image& image, int top, int left) {
  for (size_t r = 0; r < image.text.size(); ++r) {
    for (size_t c = 0; c < image.text[r].size(); ++c) {
      const char ch = image.text[r][c];
      char32_t glyph = static_cast<unsigned char>(ch);
      for (const Glyph& g : image.glyphs)
        if (g.standIn == ch) glyph = console::Cp437ToUnicode(g.cp437);
      uint8_t attr = 0x07;
      for (const auto& [letter, value] : image.attrs)
        if (letter == image.attr[r][c]) attr = value;
      console::ConsolePutCell(left + static_cast<int>(c) + 1, top + static_cast<int>(r) + 1, glyph,
                              attr);
    }
  }
}

// Where the dialog stands in the screen's layout now.
DialogPlace PlaceInLayout() { return {6 + Screen.layout.top, 24 + Screen.layout.left}; }

// Bottom and right are inclusive: a dialog at 6, 24 covers rows 6 to 15 and columns 24 to 53.
console::Rect DialogRect(DialogPlace at) {
  return {at.row, at.col, at.row + kDialogRows - 1, at.col + kDialogCols - 1};
}

// Moves the console and the hardware cursor to a column of the entry field.
void GoToField(DialogPlace at, int column) {
  // The two calls count differently: ConsoleGotoXY takes column then row from 1, SetCursorPos row
  // then column from 0. With the dialog at 6, 24, field column 0 is passed as (34, 10) and (9,
  // 33).
  const int row = at.row + kFieldRow, col = at.col + kFieldCol + column;
  console::ConsoleGotoXY(col + 1, row + 1);
  console::SetCursorPos(row, col);
}

// Lower case is refused because ReadEntry has already raised it. Space, colon and backslash are
// refused too, so no drive or folder can be typed.
bool AllowedInMask(unsigned char ch) {
  if ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) return true;
  return ch != 0 && kMaskPunctuation.find(static_cast<char>(ch)) != std::string_view::npos;
}

// Padding to all twelve cells wipes what a longer text left behind, and an empty text clears the
// field. The cursor ends on the first cell.
void ShowField(DialogPlace at, const std::string& text) {
  std::string shown = text.substr(0, kFieldWidth);
  shown.resize(kFieldWidth, ' ');
  GoToField(at, 0);
  console::ConsolePuts(shown);
  GoToField(at, 0);
}

}  // namespace

// Stays up until the next key, queued or typed, which is used up here and never reaches the entry
// field.
void ShowMaskHelp() {
  const int top = Screen.layout.top, left = Screen.layout.left;
  const console::Rect place{kClassicHelpRect.top + top, kClassicHelpRect.left + left,
                            kClassicHelpRect.bottom + top, kClassicHelpRect.right + left};
  const std::vector<console::Cell> saved = console::SaveRect(place);
  DrawImage(kHelpImage, place.top, place.left);
  ui::GetKey();
  console::RestoreRect(place, saved);
}

namespace {

// Returns 1 on Enter and 0 on Esc. The buffer starts as the current mask, so Enter without typing
// hands that mask back; after Esc it may hold a half-typed text.
int ReadEntry(const scan::Catalog& catalog, DialogPlace at, std::string& buffer) {
  int typed = 0;
  buffer = catalog.Mask.ScanMask;
  console::ConsoleSetAttr(0x0F);
  ShowField(at, buffer);
  for (;;) {
    uint16_t key = ui::GetKey();
    const bool hasChar = key != 0 && key < 0x100;
    if (hasChar && key >= 'a' && key <= 'z') key = static_cast<uint16_t>(key - 'a' + 'A');
    if (key == kEnter) return 1;
    if (key == kEsc) return 0;
    if (key == kF1) {
      console::CursorHide();
      ShowMaskHelp();
      console::CursorShow();
      GoToField(at, typed);
    } else if (key == kBackspace) {
      if (typed == 0) {
        console::Beep(2000);
        continue;
      }
      // With "AB" typed, the count falls to 1 and B's cell is blanked; the cursor is set again
      // because writing the blank moved it on. Taking back the only character leaves an empty
      // buffer, not the offered mask.
      --typed;
      GoToField(at, typed);
      console::ConsolePuts(" ");
      GoToField(at, typed);
      buffer.resize(typed);
    } else if (!hasChar || typed == kFieldWidth ||
               !AllowedInMask(static_cast<unsigned char>(key))) {
      console::Beep(2000);
    } else {
      // The first character replaces the offered mask: with "*.*" offered, typing A clears the
      // field, and the resize to 0 below leaves just "A" in the buffer.
      if (typed == 0) ShowField(at, "");
      console::ConsolePuts(std::string(1, static_cast<char>(key)));
      buffer.resize(typed);
      buffer.push_back(static_cast<char>(key));
      ++typed;
      GoToField(at, typed);
    }
  }
}

}  // namespace

// Runs the entry field alone: it draws no box, saves no cells and leaves the catalog unchanged.
// The attribute 0x0F that ReadEntry sets stays in force afterwards.
int ReadMaskEntry(const scan::Catalog& catalog, std::string& buffer) {
  return ReadEntry(catalog, PlaceInLayout(), buffer);
}

void EditScanMask(scan::Catalog& catalog) {
  const uint8_t oldAttr = console::ConsoleAttr();
  console::CursorShow();
  const DialogPlace at = PlaceInLayout();
  const std::vector<console::Cell> saved = console::SaveRect(DialogRect(at));
  DrawImage(kDialogImage, at.row, at.col);

  std::string buffer;
  // After a refusal ReadEntry starts again from catalog.Mask, not from the refused text. Esc ends
  // the loop before SetScanMask is called, so nothing is stored.
  while (ReadEntry(catalog, at, buffer)) {
    if (scan::SetScanMask(catalog.Mask, buffer)) break;
    console::Beep(2000);
  }

  console::RestoreRect(DialogRect(at), saved);
  console::CursorHide();
  console::ConsoleSetAttr(oldAttr);
}

}  // namespace ui

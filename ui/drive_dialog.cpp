/*
 * Shows a modal box in which the user marks the drives to process. SelectDrives gathers the
 * available drives into slots, saves the screen under the box, paints a fixed image and loops on
 * keys, redrawing the four drive rows after a move or a toggle. Marks are kept in the catalog's
 * DriveTable itself, not in a copy, so a toggle counts at once and the rows are rebuilt from it.
 * The covered area and the console attribute are put back before it returns.
 */
#include "ui/drive_dialog.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/process.h"
#include "console/screen.h"
#include "host/drives.h"
#include "scan/drives.h"
#include "scan/run_flags.h"
#include "ui/messages.h"
#include "ui/screen.h"

namespace ui {

namespace {

constexpr int kImageRows = 16;
constexpr int kImageCols = 35;
// Edges are 0-based and inclusive, hence the - 1: rows 4 to 19 and columns 22 to 56.
constexpr console::Rect kClassicRect{4, 22, 4 + kImageRows - 1, 22 + kImageCols - 1};
constexpr int kDriveRows = 4;
constexpr int kDriveRowScreenRow = 10;  // 0-based screen row of drive row 0
// These follow the image: column 26 is 22 plus the margin and frame, row 10 is image row 6, the
// first of the four empty ones. Moving the rows in the image means changing them too.
constexpr int kDriveRowScreenCol = 26;
constexpr int kDriveRowWidth = 27;

using namespace console::dialog_key;

// The dialog as it stands on screen. Frame glyphs are written with stand-in
// characters that the texts never use; kGlyphs gives their code page 437 codes.
// clang-format off
constexpr std::array<std::string_view, kImageRows> kImageText = {
    "                                   ",
    "   {===========================}   ",
    "   |  Select Drives to Process |   ",
    "   <===========================>   ",
    "   |  Use?    Drive     Size   |   ",
    "   (---------------------------)   ",
    "   |                           |   ",
    "   |                           |   ",
    "   |                           |   ",
    "   |                           |   ",
    "   (---------------------------)   ",
    "   | Press Space Bar to select |   ",
    "   |   Press Enter when done   |   ",
    "   |    Press Esc to cancel    |   ",
    "   [===========================]   ",
    "                                   ",
};
// clang-format on

// '.' bright white on cyan, 'Y' yellow on cyan (the words the user must find).
// clang-format off
constexpr std::array<std::string_view, kImageRows> kImageAttr = {
    "...................................",
    "...................................",
    "...................................",
    "...................................",
    "......YYYYYYYYYYYYY...YYYYYY.......",
    "...................................",
    "...................................",
    "...................................",
    "...................................",
    "...................................",
    "...................................",
    "...........YYYYYYYYY...............",
    ".............YYYYY.................",
    "..............YYY..................",
    "...................................",
    "...................................",
};
// clang-format on

struct Glyph {
  char standIn;
  uint8_t cp437;
};
constexpr std::array<Glyph, 11> kGlyphs = {{
    {'{', 0xC9},
    {'}', 0xBB},
    {'[', 0xC8},
    {']', 0xBC},
    {'=', 0xCD},
    {'|', 0xBA},
    {'<', 0xCC},
    {'>', 0xB9},
    {'(', 0xC7},
    {')', 0xB6},
    {'-', 0xC4},
}};

char32_t ImageChar(char c) {
  for (const Glyph& g : kGlyphs)
    if (g.standIn == c) return console::Cp437ToUnicode(g.cp437);
  // Going through unsigned char keeps a character above 0x7F from being sign-extended into a huge
  // code.
  return static_cast<char32_t>(static_cast<unsigned char>(c));
}

uint8_t ImageAttr(char c) { return c == 'Y' ? 0x3E : 0x3F; }

// Drives C: to Z: that answered at start-up, in letter order; -1 in unused slots.
using DriveSlots = std::array<int16_t, host::kDriveCount>;

}  // namespace

// Uses decimal units and moves to the next one until the number and its letter fit in 7
// characters. 500,000,000,000 bytes is too long as 500000.0M and becomes " 500.0G". The printed
// length is tested, so rounding counts: 9999.96 prints as 10000.0 and moves on to "  10.0G".
std::string DriveSizeText(uint64_t bytes) {
  static constexpr char kUnits[] = {'M', 'G', 'T', 'P', 'E'};
  double value = static_cast<double>(bytes) / 1e6;
  char text[32] = "";
  for (char unit : kUnits) {
    // Even 2^64 bytes is only 18.4E, so the last unit always fits.
    if (std::snprintf(text, sizeof text, "%6.1f%c", value, unit) <= 7) break;
    value /= 1000.0;
  }
  return text;
}

namespace {

// Packs the drives to the front, so slots 0 to n - 1 are valid and a slot number is not a drive
// number. Starting at 2 leaves out A: and B:.
int FillAvailableDrives(const scan::Catalog& catalog, DriveSlots& slots) {
  int n = 0;
  for (int drive = 2; drive < host::kDriveCount; ++drive)
    if (catalog.Drives.DriveTable[drive] & scan::kDriveAvailable)
      slots[n++] = static_cast<int16_t>(drive);
  for (int slot = n; slot < host::kDriveCount; ++slot) slots[slot] = -1;
  return n;
}

// The dialog's place: centred on the screen, as on the classic one.
console::Rect DialogRect() {
  const int top = Screen.layout.top, left = Screen.layout.left;
  return {kClassicRect.top + top, kClassicRect.left + left, kClassicRect.bottom + top,
          kClassicRect.right + left};
}

// The + 1 turns the 0-based rectangle into the 1-based column and row that the console takes,
// column first.
void DrawImage() {
  const console::Rect place = DialogRect();
  for (int r = 0; r < kImageRows; ++r)
    for (int c = 0; c < kImageCols; ++c)
      console::ConsolePutCell(place.left + c + 1, place.top + r + 1, ImageChar(kImageText[r][c]),
                              ImageAttr(kImageAttr[r][c]));
}

std::string DriveRowText(const scan::Catalog& catalog, const DriveSlots& slots, int slot) {
  // Blank rows have the full width, so they wipe what stood there. The range check is needed: with
  // all drives from C: up available, scrolling to the last one makes the fourth row ask for slot
  // kDriveCount.
  if (slot < 0 || slot >= host::kDriveCount || slots[slot] < 0)
    return std::string(kDriveRowWidth, ' ');
  const int drive = slots[slot];
  const bool selected = catalog.Drives.DriveTable[drive] & scan::kDriveSelected;
  // The pieces add up to kDriveRowWidth, 27, provided the size takes exactly 7 characters.
  char text[64];
  std::snprintf(text, sizeof text, "  %3s       %c:   %s   ", selected ? "Yes" : "No ", 'A' + drive,
                DriveSizeText(catalog.Drives.DriveTotalBytes[drive]).c_str());
  return text;
}

// Here cursor is a row of the box, not a slot; the slot under it is first + cursor. All four rows
// are redrawn so that the old highlight disappears.
void DrawDriveRows(const scan::Catalog& catalog, const DriveSlots& slots, int first, int cursor) {
  const bool mono = catalog.Run.VideoAdapter == 1;
  for (int i = 0; i < kDriveRows; ++i) {
    const uint8_t attr = i == cursor ? (mono ? 0x70 : 0x1E) : (mono ? 0x11 : 0x3F);
    console::ConsoleSetAttr(attr);
    console::ConsoleGotoXY(kDriveRowScreenCol + Screen.layout.left + 1,
                           kDriveRowScreenRow + Screen.layout.top + i + 1);
    console::ConsolePuts(DriveRowText(catalog, slots, first + i));
  }
}

}  // namespace

int SelectDrives(scan::Catalog& catalog) {
  DriveSlots slots{};
  const int n = FillAvailableDrives(catalog, slots);
  const console::Rect place = DialogRect();
  // Has to come before DrawImage, which overwrites this area.
  const std::vector<console::Cell> saved = console::SaveRect(place);
  DrawImage();
  // Read before the first DrawDriveRows, which changes the console attribute.
  const uint8_t oldAttr = console::ConsoleAttr();

  int first = 0, cursor = 0, changed = 0;
  DrawDriveRows(catalog, slots, first, cursor);
  for (;;) {
    const int key = ui::ReadKey() & 0xFFFF;
    if (key == kEnter) {
      changed = 1;
      break;
    }
    if (key == kEsc) break;
    if (key == kSpace) {
      // The cursor can stand on a blank row, for instance on the third row with two drives, and
      // there Space only beeps.
      if (first + cursor < n) {
        // The exclusive or flips the selected bit alone and leaves the available bit as it was.
        catalog.Drives.DriveTable[slots[first + cursor]] ^= scan::kDriveSelected;
        changed = 1;
      } else {
        console::Beep(2000);
      }
    } else if (key == kUp) {
      if (cursor > 0)
        --cursor;
      else if (first > 0)
        --first;
      else
        continue;
    } else if (key == kDown) {
      // The cursor goes down to the bottom row first, then the list scrolls until the last drive
      // is in the top row: with six drives, first stops at 5. A key that moves nothing skips the
      // redraw.
      if (cursor < kDriveRows - 1)
        ++cursor;
      else if (first + 1 < n)
        ++first;
      else
        continue;
    } else {
      console::Beep(2000);
      continue;
    }
    DrawDriveRows(catalog, slots, first, cursor);
  }

  console::RestoreRect(place, saved);
  console::ConsoleSetAttr(oldAttr);
  // 1 after Enter or once Space has toggled a drive, otherwise 0.
  return changed;
}

}  // namespace ui

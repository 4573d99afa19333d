/*
 * Drives the drive selection dialog with scripted keys and checks what it draws, what it returns
 * and which drive flags it leaves behind. The fixture starts a fresh main screen, lays a pattern
 * over it and empties the drive tables; a test then adds drives and runs the dialog. A hook copies
 * the dialog area before each key is taken, so snapshot k shows the effect of the first k keys.
 * Expected pictures are rebuilt cell by cell, and the size text is also tested by itself, without
 * a screen.
 */
#include "ui/drive_dialog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/run_testing.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "console/keyboard_testing.h"
#include "console/process_testing.h"
#include "console/screen.h"
#include "console/winkit.h"
#include "scan/drives.h"
#include "scan/run_flags.h"
#include "tests/harness/harness.h"
#include "ui/screen.h"

namespace {

using console::Cell;

// The arrows carry a scan code in the high byte and zero in the low byte, so they cannot be
// mistaken for a character such as Space.
constexpr uint16_t kSpace = 32, kUp = 0x4800, kDown = 0x5000;
constexpr int kTop = 4, kLeft = 22, kRows = 16, kCols = 35;

// The dialog area as the screen shows it.
std::vector<Cell> DialogCells() {
  std::vector<Cell> cells;
  // Cells are stored row after row, so the cell at dialog row r and column c has index r * kCols +
  // c. The tests below rely on this order.
  for (int r = kTop; r < kTop + kRows; ++r)
    for (int c = kLeft; c < kLeft + kCols; ++c) cells.push_back(console::GetScreenCell(r, c));
  return cells;
}

// Each test begins and ends with a new process state, so beeps, keys and screen contents do not
// leak from one test to the next.
class DriveDialog : public ::testing::Test {
 protected:
  harness::ScreenCatalog catalog;
  void SetUp() override {
    app::StartAsANewProcess();
    ASSERT_TRUE(harness::StartMainScreen(catalog));
    // A pattern under the dialog, so that any cell not put back shows.
    for (int r = 0; r < console::kScreenRows; ++r)
      for (int c = 0; c < console::kScreenCols; ++c)
        if ((r + c) % 3 == 0)
          console::PutScreenCell(r, c, U'a' + (r * 7 + c) % 26, static_cast<uint8_t>(r * 9 + c));
    // Both tables are emptied so that the dialog lists just the drives a test adds, whatever the
    // host has.
    for (auto& entry : catalog.Drives.DriveTable) entry = 0;
    for (auto& bytes : catalog.Drives.DriveTotalBytes) bytes = 0;
  }
  void TearDown() override {
    // The hook may still point to a vector local to the finished test, so it is removed before
    // anything else can wait for a key.
    console::SetKeyWaitHook({});
    app::StartAsANewProcess();
  }

  // The drive number counts letters from A: as 0, so 2 is C: and 4 is E:.
  void AddDrive(int drive, uint64_t bytes, bool selected) {
    catalog.Drives.DriveTable[drive] =
        scan::kDriveAvailable | (selected ? scan::kDriveSelected : 0);
    catalog.Drives.DriveTotalBytes[drive] = bytes;
  }

  // Runs the dialog with the keys; `seen[k]` is the dialog area before key k.
  int Run(std::vector<uint16_t> keys, std::vector<std::vector<Cell>>* seen = nullptr) {
    // The hook stays installed after the run, until the next run or TearDown replaces it. A vector
    // passed as `seen` must therefore outlive the call. Snapshots are appended, so a reused vector
    // has to be cleared first.
    console::SetKeyWaitHook([seen](size_t) {
      if (seen) seen->push_back(DialogCells());
    });
    console::SetScriptedKeys(std::move(keys));
    return ui::SelectDrives(catalog);
  }
};

// The stored image, rebuilt from its row description: frame pieces, texts and
// the yellow words.
std::vector<Cell> ExpectedImage(const std::vector<std::u32string>& driveRows,
                                const std::vector<uint8_t>& driveAttrs) {
  const char32_t dh = console::Cp437ToUnicode(0xCD);
  const char32_t sh = console::Cp437ToUnicode(0xC4);
  struct Row {
    uint8_t left;
    std::u32string middle;
    uint8_t right;
  };
  auto fill = [](char32_t ch) { return std::u32string(27, ch); };
  // One entry for each of the 16 dialog rows. The side pieces are code page 437 bytes and each
  // middle must be exactly 27 characters: with the two sides and three blanks at either end that
  // makes 3 + 1 + 27 + 1 + 3 = 35 columns.
  const std::vector<Row> rows = {
      {' ', fill(' '), ' '},
      {0xC9, fill(dh), 0xBB},
      {0xBA, U"  Select Drives to Process ", 0xBA},
      {0xCC, fill(dh), 0xB9},
      {0xBA, U"  Use?    Drive     Size   ", 0xBA},
      {0xC7, fill(sh), 0xB6},
      {0xBA, driveRows[0], 0xBA},
      {0xBA, driveRows[1], 0xBA},
      {0xBA, driveRows[2], 0xBA},
      {0xBA, driveRows[3], 0xBA},
      {0xC7, fill(sh), 0xB6},
      {0xBA, U" Press Space Bar to select ", 0xBA},
      {0xBA, U"   Press Enter when done   ", 0xBA},
      {0xBA, U"    Press Esc to cancel    ", 0xBA},
      {0xC8, fill(dh), 0xBC},
      {' ', fill(' '), ' '},
  };
  struct Span {
    int row, from, to;
  };
  // Both ends are inclusive and count from the dialog's left edge, where the middle text starts at
  // column 4. In row 12, columns 13 to 17 are characters 9 to 13 of the middle, the word "Enter".
  const Span yellow[] = {{4, 6, 18}, {4, 22, 27}, {11, 11, 19}, {12, 13, 17}, {13, 14, 16}};
  std::vector<Cell> cells;
  for (int r = 0; r < kRows; ++r) {
    std::u32string text = U"   ";
    text += console::Cp437ToUnicode(rows[r].left);
    text += rows[r].middle;
    text += console::Cp437ToUnicode(rows[r].right);
    text += U"   ";
    for (int c = 0; c < kCols; ++c) {
      uint8_t attr = 0x3F;
      for (const Span& s : yellow)
        if (s.row == r && c >= s.from && c <= s.to) attr = 0x3E;
      // Drive rows take their colour from the caller, and only between the frame pieces: columns 4
      // to 30 are the 27 middle characters. This comes after the yellow spans and would override
      // them.
      if (r >= 6 && r <= 9 && c >= 4 && c <= 30) attr = driveAttrs[r - 6];
      cells.push_back({text[c], attr});
    }
  }
  return cells;
}

TEST_F(DriveDialog, ImageAndDriveRowsCellForCell) {
  AddDrive(2, 40'000'000, true);
  AddDrive(3, 21'300'000, false);
  // The same picture is expected with both adapter values; only the colours of the drive rows
  // differ. Esc alone changes no flag, so the second pass starts from the same drives.
  for (int adapter : {4, 1}) {
    SCOPED_TRACE(adapter);
    catalog.Run.VideoAdapter = adapter;
    std::vector<std::vector<Cell>> seen;
    Run({27}, &seen);
    ASSERT_EQ(seen.size(), 1u);
    const uint8_t bar = adapter == 1 ? 0x70 : 0x1E, other = adapter == 1 ? 0x11 : 0x3F;
    const std::u32string blank(27, U' ');
    const auto expected = ExpectedImage(
        {U"  Yes       C:     40.0M   ", U"  No        D:     21.3M   ", blank, blank},
        {bar, other, other, other});
    // The checks stop at the first wrong cell, since one shifted row would otherwise report
    // hundreds of the 560 cells.
    for (int i = 0; i < kRows * kCols; ++i) {
      ASSERT_EQ(seen[0][i].ch, expected[i].ch) << "row " << i / kCols << " col " << i % kCols;
      ASSERT_EQ(seen[0][i].attr, expected[i].attr) << "row " << i / kCols << " col " << i % kCols;
    }
  }
}

TEST_F(DriveDialog, SpaceThenEscFlipsTheDriveAndPutsTheScreenBack) {
  AddDrive(2, 40'000'000, true);
  // Taken after SetUp has drawn its pattern, so the comparison after the run covers the cells
  // beneath the dialog as well as those around it.
  const auto before = console::SaveScreen().cells;
  std::vector<std::vector<Cell>> seen;
  // Esc closes the dialog but does not undo the Space: the result is 1 and the selected flag stays
  // cleared.
  EXPECT_EQ(Run({kSpace, 27}, &seen), 1);
  EXPECT_EQ(catalog.Drives.DriveTable[2], scan::kDriveAvailable);
  EXPECT_EQ(console::SaveScreen().cells, before);
  ASSERT_EQ(seen.size(), 2u);
  // The row was redrawn at once: "No " while the dialog is still open.
  EXPECT_EQ(seen[0][6 * kCols + 4 + 2].ch, U'Y');
  // Dialog row 6 is the first drive row, column 4 starts its text and offset 2 is the first letter
  // of "Yes" or "No".
  EXPECT_EQ(seen[1][6 * kCols + 4 + 2].ch, U'N');
  EXPECT_TRUE(console::BeepLog().empty());
}

TEST_F(DriveDialog, ResultOfEachWayOut) {
  AddDrive(2, 1'000'000, true);
  AddDrive(4, 1'000'000, false);
  struct Case {
    const char* name;
    std::vector<uint16_t> keys;
    int result;
    uint16_t c, e;
  };
  // Enter gives 1 even when nothing was toggled, while Esc gives 1 only after a Space has toggled
  // a drive. Two Spaces restore the flag and still give 1, so the result tells that a toggle
  // happened, not that the flags differ. The last two columns are the flags of C: and E:, where 3
  // is available and selected and 1 is available only.
  const Case cases[] = {
      {"Enter alone", {13}, 1, 3, 1},
      {"Esc alone", {27}, 0, 3, 1},
      {"Space twice, Esc", {kSpace, kSpace, 27}, 1, 3, 1},
      {"Down, Space, Esc", {kDown, kSpace, 27}, 1, 3, 3},
      {"moves only, Esc", {kDown, kUp, kUp, 27}, 0, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Earlier cases may have toggled the drives, so both flags are set again before every run.
    catalog.Drives.DriveTable[2] = 3;
    catalog.Drives.DriveTable[4] = 1;
    EXPECT_EQ(Run(c.keys), c.result);
    EXPECT_EQ(catalog.Drives.DriveTable[2], c.c);
    EXPECT_EQ(catalog.Drives.DriveTable[4], c.e);
  }
}

TEST_F(DriveDialog, SixDrivesScrollAndBlankRowsBeep) {
  // Six drives, C: to H:, against four visible rows, so the list has to scroll.
  for (int d = 2; d < 8; ++d) AddDrive(d, 1'000'000u * d, false);
  // 5 Downs, 3 Ups, Up, Space, Esc; then the last drive on top.
  std::vector<std::vector<Cell>> seen;
  const std::vector<uint16_t> keys = {kDown, kDown, kDown, kDown,  kDown, kUp,
                                      kUp,   kUp,   kUp,   kSpace, 27};
  EXPECT_EQ(Run(keys, &seen), 1);
  ASSERT_EQ(seen.size(), keys.size());
  // Both helpers take a step, the number of keys already handled, and a drive row from 0 to 3.
  // Offset 12 is the drive letter. They read `seen` by reference, so they also serve the second
  // run below.
  auto letter = [&](size_t step, int i) { return seen[step][(6 + i) * kCols + 4 + 12].ch; };
  auto attr = [&](size_t step, int i) { return seen[step][(6 + i) * kCols + 4].attr; };
  // After five Downs: slot 2 (E:) on top, the bar on row 3 (H:).
  EXPECT_EQ(letter(5, 0), U'E');
  EXPECT_EQ(letter(5, 3), U'H');
  EXPECT_EQ(attr(5, 3), 0x1E);
  EXPECT_EQ(attr(5, 0), 0x3F);
  // Three Ups bring the bar to row 0 without scrolling; the fourth scrolls one.
  EXPECT_EQ(letter(8, 0), U'E');
  EXPECT_EQ(attr(8, 0), 0x1E);
  EXPECT_EQ(letter(9, 0), U'D');
  EXPECT_EQ(catalog.Drives.DriveTable[3], 3);  // Space hit D:
  EXPECT_TRUE(console::BeepLog().empty());

  // Without this the second run's snapshots would follow those of the first and the step numbers
  // would be wrong.
  seen.clear();
  // Three Downs take the bar to row 3 and five more scroll H: to the top; the ninth has nowhere
  // left to go.
  std::vector<uint16_t> down(9, kDown);
  down.push_back(kSpace);
  down.push_back(27);
  EXPECT_EQ(Run(down, &seen), 0);
  // The last drive ends on the top row with blank rows below; the bar is on a
  // blank row, where Space only beeps.
  EXPECT_EQ(letter(9, 0), U'H');
  EXPECT_EQ(letter(9, 1), U' ');
  EXPECT_EQ(attr(9, 3), 0x1E);
  EXPECT_EQ(console::BeepLog(), std::vector<int>{2000});
  // D: keeps the 3 it got in the first run, which shows that the Space on a blank row touched no
  // drive.
  for (int d = 2; d < 8; ++d) EXPECT_EQ(catalog.Drives.DriveTable[d], d == 3 ? 3 : 1);
}

TEST_F(DriveDialog, OtherKeysBeepAndChangeNothing) {
  AddDrive(2, 1'000'000, true);
  std::vector<std::vector<Cell>> seen;
  EXPECT_EQ(Run({0x3B00, 'x', 0x4B00, kUp, 27}, &seen), 0);
  // Four keys come before Esc but only three beep: Up on the first row is a known key that has
  // nothing to do, so it stays silent.
  EXPECT_EQ(console::BeepLog(), (std::vector<int>{2000, 2000, 2000}));
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i], seen[0]);
}

TEST(DriveSizeText, FitsSevenCharacters) {
  // Units are decimal, and the next one is taken when the rounded number would need more than
  // seven characters: 16'000'000'000'000 would be "16000.0G", eight characters, so it becomes "
  // 16.0T".
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "   0.0M"},
      {40'000'000, "  40.0M"},
      {21'300'000, "  21.3M"},
      {9'999'940'000, "9999.9M"},
      {9'999'960'000, "  10.0G"},  // would round to "10000.0M"
      {2'000'000'000'000, "2000.0G"},
      {16'000'000'000'000, "  16.0T"},
      {UINT64_MAX, "  18.4E"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(ui::DriveSizeText(bytes), text) << bytes;
}

TEST_F(DriveDialog, ListsSubstitutedDrives) {
  harness::TempTree a, b;
  ASSERT_EQ(harness::MapDrives({"--subst", "D:", a.path(), "--subst", "F:", b.path()}), "");
  // The table is filled from the mapping just made. E: is not mapped, and the dialog closes the
  // gap by listing F: directly below D:.
  scan::BuildDriveTable(catalog.Drives);
  std::vector<std::vector<Cell>> seen;
  Run({27}, &seen);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0][6 * kCols + 4 + 12].ch, U'D');
  EXPECT_EQ(seen[0][7 * kCols + 4 + 12].ch, U'F');
  EXPECT_EQ(seen[0][8 * kCols + 4 + 12].ch, U' ');
}

}  // namespace

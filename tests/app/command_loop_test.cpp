/*
 * Feeds scripted keys to the command loop and checks the screen cells, beeps and catalog flags
 * that come of them. The fixture maps a temporary tree as C:, then sets up the drive table, main
 * screen, pool and tables, so most tests run the loop by itself on an empty list. Its Run records
 * the screen at each wait for a key, so record n shows what the keys before key n did. Tests that
 * need scanned files run the program in-process instead and look at the screen from a callback,
 * which gets the number of keys left.
 */
#include "app/command_loop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/run_testing.h"
#include "console/keyboard.h"
#include "console/keyboard_testing.h"
#include "console/process_testing.h"
#include "console/screen.h"
#include "console/winkit.h"
#include "scan/drives.h"
#include "scan/run_flags.h"
#include "scan/tables.h"
#include "tests/harness/harness.h"
#include "ui/key_queue.h"
#include "ui/list_window.h"
#include "ui/screen.h"

namespace {

constexpr uint16_t kF4 = 0x3E00, kF5 = 0x3F00, kF7 = 0x4100, kF8 = 0x4200, kF10 = 0x4400, kEsc = 27;
constexpr const char* kEmptyList = "No duplicate files in list.  Function cancelled.";

// A cell outside ASCII becomes a single '?', so the text holds one byte per cell and an offset in
// it is a column distance.
std::string ScreenText(int row, int col, int len) {
  std::string text;
  for (int c = col; c < col + len; ++c) {
    const char32_t ch = console::GetScreenCell(row, c).ch;
    text += ch < 0x80 ? static_cast<char>(ch) : '?';
  }
  return text;
}

std::string MessageLineText() {
  std::string text = ScreenText(6, 1, 78);
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A hidden box gives "", because row 12 would otherwise be read from whatever else is drawn there.
// Blanks at both ends are trimmed, so a test of the text's position has to read the cells itself.
std::string ErrorBoxText() {
  if (!console::WinVisible(ui::Screen.ErrorBox)) return "";
  std::string text = ScreenText(12, 10, 60);
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// What the user sees before a key is taken.
struct Seen {
  std::string message, error, mode, listRow0;
  int listRow0Attr;
};

class CommandLoopTest : public ::testing::Test {
 protected:
  // A failed ASSERT here makes gtest skip the test body, so no test runs on a half-built screen or
  // pool.
  void SetUp() override {
    app::StartAsANewProcess();
    ASSERT_EQ(harness::MapDrives({"--subst", "C:", tree_.path()}), "");
    scan::BuildDriveTable(catalog.Drives);
    ASSERT_TRUE(harness::StartMainScreen(catalog));
    ASSERT_TRUE(scan::AllocatePool(catalog));
    scan::ResetTables(catalog);
  }
  void TearDown() override {
    console::SetKeyWaitHook({});
    console::SetScriptedKeys({});
    app::StartAsANewProcess();
  }

  // Gives one record per key awaited, the first taken before any key. The keys must end with one
  // that leaves the loop, such as Esc.
  std::vector<Seen> Run(std::vector<uint16_t> keys) {
    std::vector<Seen> seen;
    console::SetKeyWaitHook([&](size_t) {
      // Column 41 is 27 + 14: the first letter of the text centred in the empty list's row.
      seen.push_back({MessageLineText(), ErrorBoxText(), ScreenText(4, 68, 5),
                      ScreenText(8, 27, 52), console::GetScreenCell(8, 41).attr});
    });
    console::SetScriptedKeys(std::move(keys));
    app::CommandLoop(run_);
    // The hook refers to the local record list, so it must be gone before this returns.
    console::SetKeyWaitHook({});
    return seen;
  }

  harness::TempTree tree_;
  app::RunState run_;
  // Bound to a member of run_, which therefore has to be declared first.
  scan::Catalog& catalog = run_.catalog;
};

TEST_F(CommandLoopTest, FirstEntryInvitesLaterEntriesShowTheEmptyList) {
  auto seen = Run({kEsc});
  EXPECT_EQ(seen[0].message, "Select mode and drives to begin");
  EXPECT_EQ(seen[0].listRow0, std::string(52, ' '));
  EXPECT_EQ(catalog.Run.KeepRunning, 0);

  // Esc left this 0; it is set back for the second entry into the loop.
  catalog.Run.KeepRunning = 1;
  seen = Run({kEsc});
  EXPECT_EQ(seen[0].message, "");
  EXPECT_EQ(seen[0].listRow0,
            std::string(14, ' ') + "NO DUPLICATE FILES FOUND" + std::string(14, ' '));
  EXPECT_EQ(seen[0].listRow0Attr, 0x9E);
}

TEST_F(CommandLoopTest, F4TwiceLeavesModeAndListAsTheyWere) {
  // Cleared first, so that a rescan request left behind by the two switches would show.
  catalog.Run.RescanNeeded = 0;
  const auto seen = Run({kF4, kF4, kEsc});
  EXPECT_EQ(seen[0].mode, "NAME ");
  EXPECT_EQ(seen[1].mode, "ALIAS");
  EXPECT_EQ(seen[2].mode, "NAME ");
  EXPECT_EQ(catalog.Run.ScanMode, scan::NAME);
  EXPECT_EQ(catalog.Run.RescanNeeded, 0);
  EXPECT_TRUE(console::BeepLog().empty());
}

// The table is indexed by drive letter from A: = 0. Each of the two drives has one of the needed
// flags, so neither will do.
TEST_F(CommandLoopTest, F5WithoutAnAvailableSelectedDriveRefuses) {
  catalog.Drives.DriveTable[2] = scan::kDriveAvailable;  // C: there, but not selected
  catalog.Drives.DriveTable[3] = scan::kDriveSelected;   // D: selected, not there
  const auto seen = Run({kF5, 'x', kEsc});
  EXPECT_EQ(seen[1].error, "A disk drive must be selected to begin processing");
  EXPECT_EQ(seen[2].error, "");
  // One beep for three keys: 'x' beeps when it is taken as a command, so here it only closed the
  // error box.
  EXPECT_EQ(console::BeepLog(), std::vector<int>{2000});
  EXPECT_EQ(catalog.Run.KeepRunning, 0);
}

TEST_F(CommandLoopTest, F5WithASelectedDriveReturnsForAPass) {
  ASSERT_EQ(catalog.Drives.DriveTable[2], 3);
  console::SetScriptedKeys({kF5, kEsc});
  app::CommandLoop(run_);
  EXPECT_EQ(catalog.Run.KeepRunning, 1);
  // Esc is still waiting, since F5 itself ended the loop; KeepRunning at 1 tells this return from
  // the one by Esc.
  EXPECT_EQ(console::ScriptedKeysLeft(), 1u);
  EXPECT_EQ(scan::NextSelectedDrive(catalog.Drives), 2);  // the iteration starts afresh
}

// Five keys, five beeps. Ctrl-A and Ctrl-B (1 and 2) only beep too, without the error box that
// Ctrl-D gets for a missing drive.
TEST_F(CommandLoopTest, KeysWithoutACommandBeep) {
  const auto seen = Run({1, 2, 'x', 0x3B00 + 0x100 * 0x30, 0x8500, kEsc});
  EXPECT_EQ(console::BeepLog(), std::vector<int>(5, 2000));
  for (const Seen& s : seen) EXPECT_EQ(s.error, "");
  EXPECT_EQ(catalog.Run.KeepRunning, 0);
}

// 'x' and 'y' only close the error boxes. The message outlives its box: it is still there in
// record 3, after 'x', and gone in record 6, after F4.
TEST_F(CommandLoopTest, CtrlLetterShowsThatDrivesStatisticsOrRefusesAMissingOne) {
  // Ctrl-D: no such drive. Enter is Ctrl-M, drive M:, which is not there either.
  const auto seen = Run({3, 4, 'x', 13, 'y', kF4, kEsc});
  EXPECT_EQ(ScreenText(2, 68, 1), "C");
  EXPECT_EQ(seen[2].message, "Disk not available, unable to proceed");
  EXPECT_EQ(seen[2].error, "Can't log to drive.");
  EXPECT_EQ(seen[3].message, "Disk not available, unable to proceed");  // stays until a key
  EXPECT_EQ(seen[4].error, "Can't log to drive.");
  EXPECT_EQ(seen[6].message, "");  // the next key cleared it
  // Still C:, chosen by the first key; the two refused drives did not replace it.
  EXPECT_EQ(catalog.Run.CurrentDrive, 2);
  EXPECT_EQ(console::BeepLog(), std::vector<int>(2, 2000));
}

TEST_F(CommandLoopTest, CommandsNeedingLinesRefuseAnEmptyList) {
  for (uint16_t key : {kF7, kF8, kF10, uint16_t{0x4000}, uint16_t{'T'}, uint16_t{'u'}}) {
    // The Esc of the round before left this 0.
    catalog.Run.KeepRunning = 1;
    const auto seen = Run({key, 'x', kEsc});
    EXPECT_EQ(seen[1].error, kEmptyList) << std::hex << key;
  }
}

TEST_F(CommandLoopTest, QueuedKeysRunTheLoopBeforeTheKeyboard) {
  ui::QueueKey(kF4);
  ui::QueueKey(kEsc);
  console::SetScriptedKeys({'x'});
  app::CommandLoop(run_);
  EXPECT_EQ(catalog.Run.ScanMode, scan::ALIAS);
  EXPECT_EQ(catalog.Run.KeepRunning, 0);
  // The queued Esc ended the loop before the scripted key was asked for.
  EXPECT_EQ(console::ScriptedKeysLeft(), 1u);
}

TEST_F(CommandLoopTest, AScannedListIsShownWithTheBarAndPathField) {
  tree_.File("ONE/README.TXT", "one");
  tree_.File("TWO/README.TXT", "two");
  tree_.File("TWO/OTHER.TXT", "x");
  // Shows that the callback did reach the wait for Esc; without it, a run that ended early would
  // pass with nothing checked.
  bool checked = false;
  auto result =
      harness::RunInProcess({"--subst", "C:", tree_.path()}, {kF5, 0x5000, kEsc}, [&](size_t left) {
        if (left != 1) return;
        checked = true;
        EXPECT_NE(harness::Span(8, 27, 52).find("README.TXT"), std::string::npos);
        EXPECT_EQ(harness::At(9, 27).attr, 0x1E);
        EXPECT_EQ(harness::At(8, 27).attr, 0x57);
        // The seven characters of the path and one blank. Which copy is listed second depends on
        // the order the directories are read in, so either is accepted.
        const std::string path = harness::Span(1, 14, 8);
        EXPECT_TRUE(path == "C:\\ONE\\ " || path == "C:\\TWO\\ ") << harness::Row(1);
      });
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(checked);
}

// B.TXT sorts before README.TXT, so 'T' tags a line of that pair without moving the cursor.
// Deleting it takes both B.TXT lines away: five lines become three, in rows 8 to 10, and row 11
// must be blanked.
TEST_F(CommandLoopTest, DeletingTaggedFilesRedrawsFromTheFirstLineEvenAtTheTop) {
  tree_.File("X/B.TXT", "b");
  tree_.File("Y/B.TXT", "b");
  tree_.File("ONE/README.TXT", "1");
  tree_.File("TWO/README.TXT", "2");
  tree_.File("THREE/README.TXT", "3");
  bool checked = false;
  auto result = harness::RunInProcess(
      {"--subst", "C:", tree_.path()}, {kF5, 'T', kF8, 'y', kEsc}, [&](size_t left) {
        if (left != 1) return;
        checked = true;
        for (int row = 8; row < 11; ++row) {
          EXPECT_NE(harness::Span(row, 27, 52).find("README.TXT"), std::string::npos) << row;
          EXPECT_EQ(harness::At(row, 27).attr, row == 8 ? 0x1E : 0x57) << row;
        }
        EXPECT_EQ(harness::Span(11, 27, 52), std::string(52, ' '));
      });
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(checked);
  // The tagged B.TXT is gone; its copy left the list but stays on the disk.
  EXPECT_EQ(tree_.Exists("X/B.TXT") + tree_.Exists("Y/B.TXT"), 1);
  EXPECT_TRUE(tree_.Exists("ONE/README.TXT") && tree_.Exists("TWO/README.TXT") &&
              tree_.Exists("THREE/README.TXT"));
}

TEST_F(CommandLoopTest, ViewerRefusalIsShownWithItsLeadingBlanks) {
  tree_.File("A/EMPTY.TXT", "");
  tree_.File("B/EMPTY.TXT", "");
  std::string shown;
  auto result = harness::RunInProcess({"--subst", "C:", tree_.path()}, {kF5, kF10, 'x', kEsc},
                                      [&](size_t left) {
                                        // With two keys left the box is still waiting for 'x'. The
                                        // cells are read untrimmed, because the leading blanks are
                                        // what is tested.
                                        if (left == 2) shown = harness::Span(12, 10, 60);
                                      });
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // Eleven blanks and 29 characters: 40 cells from box column 10.
  EXPECT_EQ(shown, std::string(21, ' ') + "Why view a file of 0 length ?" + std::string(10, ' '));
}

}  // namespace

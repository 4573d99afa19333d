/*
 * Checks the message line, the error box and the functions that read keys. Messages are read back
 * from the screen after the call, but the error box is gone when ShowError returns, so it is
 * looked at from the key wait hook while it waits. Keys come from two places, the program's own
 * queue and the scripted keyboard, and the later tests pin down which reader takes from which and
 * in what form.
 */
#include "ui/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/run_testing.h"
#include "console/keyboard.h"
#include "console/keyboard_testing.h"
#include "console/process_testing.h"
#include "console/screen.h"
#include "console/winkit.h"
#include "scan/run_flags.h"
#include "tests/harness/harness.h"
#include "ui/key_queue.h"
#include "ui/screen.h"

namespace {

std::u32string ScreenCells(int row, int col, int len) {
  std::u32string text;
  for (int c = col; c < col + len; ++c) text += console::GetScreenCell(row, c).ch;
  return text;
}

std::u32string Ascii(const std::string& text) { return std::u32string(text.begin(), text.end()); }

class Messages : public ::testing::Test {
 protected:
  harness::ScreenCatalog catalog;
  void SetUp() override {
    app::StartAsANewProcess();
    ASSERT_TRUE(harness::StartMainScreen(catalog));
  }
  void TearDown() override {
    // The hooks set in these tests refer to local variables of the test body, which no longer
    // exist at this point.
    console::SetKeyWaitHook({});
    console::SetScriptedKeys({});
    app::StartAsANewProcess();
  }
};

TEST_F(Messages, MessageIsCentredWithTheRemainderDroppedAndRaised) {
  const std::string text(31, 'm');  // (78 - 31) / 2 = 23
  ui::ShowMessage(text);
  // 23 blanks, 31 characters and 24 blanks fill the 78 columns, so the odd blank goes to the
  // right.
  EXPECT_TRUE(ScreenCells(6, 1, 78) ==
              std::u32string(23, U' ') + Ascii(text) + std::u32string(24, U' '));
  for (int c = 1; c < 79; ++c) EXPECT_EQ(console::GetScreenCell(6, c).attr, 0x74);

  // (78 - 22) / 2 = 28, and the two blanks put the L at 30. If they were stripped, 20 cells would
  // start at 29 and the L would stand there.
  ui::ShowMessage("  Leading blanks count");  // 22 cells: column 28
  EXPECT_EQ(console::GetScreenCell(6, 1 + 30).ch, U'L');

  ui::ShowMessage("");
  EXPECT_TRUE(ScreenCells(6, 1, 78) == std::u32string(78, U' '));
  EXPECT_EQ(console::GetScreenCell(6, 1).attr, 0x74);  // the line is on top, not row 5
}

TEST_F(Messages, TooLongTextsAreCutToTheWindowNotDropped) {
  ui::ShowMessage(std::string(100, 'x'));
  // The last of the 78 cells becomes '~' to mark the cut, and the frame in column 79 must stay
  // whole.
  EXPECT_TRUE(ScreenCells(6, 1, 77) == std::u32string(77, U'x'));
  EXPECT_EQ(console::GetScreenCell(6, 78).ch, U'~');
  EXPECT_EQ(console::GetScreenCell(6, 79).ch, U'│');

  bool seen = false;
  console::SetScriptedKeys({'k'});
  console::SetKeyWaitHook(
      [&](size_t) { seen = ScreenCells(12, 10, 60) == std::u32string(59, U'e') + U"~"; });
  // One character more than the 60 cells of the box: 59 are shown, followed by the mark.
  ui::ShowError(std::string(61, 'e'));
  EXPECT_TRUE(seen);
}

TEST_F(Messages, ErrorBoxBeepsShowsCentredTextAndAnyKeyClosesIt) {
  const std::string text(48, 'E');  // (60 - 48) / 2 = 6
  // Saved before the first box opens and compared after each one, so a box that leaves traces
  // fails in its own round.
  const std::vector<console::Cell> under = console::SaveRect({9, 9, 15, 70});
  for (uint16_t key : {uint16_t{0x3B00}, uint16_t{'z'}, uint16_t{27}}) {
    console::ClearBeepLog();
    bool shown = false;
    console::SetScriptedKeys({key});
    console::SetKeyWaitHook([&](size_t) {
      shown = ScreenCells(12, 10, 60) ==
                  std::u32string(6, U' ') + Ascii(text) + std::u32string(6, U' ') &&
              console::GetScreenCell(12, 16).attr == 0x0C &&
              console::WinVisible(ui::Screen.ErrorBox);
    });
    ui::ShowError(text);
    EXPECT_TRUE(shown) << "key " << key;
    EXPECT_EQ(console::BeepLog(), std::vector<int>{2000});
    EXPECT_FALSE(console::WinVisible(ui::Screen.ErrorBox));
    EXPECT_EQ(console::ScriptedKeysLeft(), 0u);
    EXPECT_TRUE(console::SaveRect({9, 9, 15, 70}) == under) << "screen under the box is back";
  }
}

TEST_F(Messages, ErrorBoxTakesAQueuedKeyBeforeTheKeyboard) {
  ui::QueueKey('a');
  console::SetScriptedKeys({'k'});
  ui::ShowError("Queued");
  EXPECT_EQ(ui::QueuedKeyCount(), 0);
  // The queued 'a' closed the box, so the scripted 'k' must still be there.
  EXPECT_EQ(console::ScriptedKeysLeft(), 1u);
}

TEST_F(Messages, GetKeyTakesQueuedKeysFirstThenTheKeyboard) {
  ui::QueueKey(0x3F00);
  ui::QueueKey('W');
  console::SetScriptedKeys({0x1E61, 0x3B00});
  EXPECT_EQ(ui::GetKey(), 0x3F00);
  EXPECT_EQ(ui::GetKey(), 'W');
  EXPECT_EQ(ui::QueuedKeyCount(), 0);
  EXPECT_EQ(ui::GetKey(), 'a');
  EXPECT_EQ(ui::GetKey(), 0x3B00);
}

// A BIOS key value has the scan code in the high byte and the character in the low byte. With a
// character, both readers return just that: 0x1C0D gives 13. Without one, GetKey returns the value
// unchanged and ReadKey puts 0xFF above the scan code, so 0x3B00 becomes 0xFF3B.
TEST_F(Messages, KeyReadersTranslateTheBiosValue) {
  struct Case {
    uint16_t bios;
    uint16_t getKey;
    int readKey;
  };
  const Case cases[] = {
      {0x1C0D, 13, 13},         {0x011B, 27, 27},         {0x2E03, 3, 3},
      {0x3B00, 0x3B00, 0xFF3B}, {0x4800, 0x4800, 0xFF48}, {0x8400, 0x8400, 0xFF84},
      {0x0000, 0, 0xFF00},      {0x0061, 'a', 'a'},
  };
  for (const Case& c : cases) {
    // Scripted twice because each of the two readers uses up one key.
    console::SetScriptedKeys({c.bios, c.bios});
    EXPECT_EQ(ui::GetKey(), c.getKey) << std::hex << c.bios;
    EXPECT_EQ(ui::ReadKey(), c.readKey) << std::hex << c.bios;
  }
}

TEST_F(Messages, DirectReadersLeaveTheQueueAlone) {
  ui::QueueKey('q');
  console::SetScriptedKeys({0x3B00, 0x4800});
  EXPECT_EQ(ui::ReadKey(), 0xFF3B);
  // The value comes back whole, where ReadKey would give 0xFF48 for the same key.
  EXPECT_EQ(ui::ReadKeyboardDirect(), 0x4800);
  EXPECT_EQ(ui::QueuedKeyCount(), 1);
  EXPECT_EQ(ui::KeyWaiting(), 0);  // no terminal: never any type-ahead
}

}  // namespace

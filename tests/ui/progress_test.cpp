/*
 * Checks the progress window: its reset, bar, remaining time and the Esc key that aborts a run.
 * Update feeds in the work done and a fake clock, then calls ProgressUpdate, and Bar and Time read
 * the result back from the window. TypeAhead replaces the source of waiting keys, so a test can
 * tell both which key was found and whether anyone looked. ProgressStart sets the total to 0, so a
 * test has to set ProgressTotal after that call.
 */
#include <gtest/gtest.h>

#include "console/process_testing.h"
#include "host/testing.h"
#include "scan/run_flags.h"
#include "tests/dups/dups_fixture.h"
#include "ui/key_queue.h"
#include "ui/progress_testing.h"

namespace dupstest {
namespace {

class Progress : public DupsTest {
 public:
  void TearDown() override {
    // The key source set by TypeAhead holds a pointer to this fixture, so it is taken out while
    // the fixture still exists.
    ui::SetProgressKeySource(harness::ScreenView().progress, {});
    DupsTest::TearDown();
  }
  // Keys the poll finds waiting, one per call; counts the polls.
  void TypeAhead(std::vector<uint16_t> keys) {
    pending_ = std::move(keys);
    polls = 0;
    ui::SetProgressKeySource(harness::ScreenView().progress, [this]() -> std::optional<uint16_t> {
      // Counted before the empty check, so a poll that finds no key counts too.
      ++polls;
      if (pending_.empty()) return std::nullopt;
      const uint16_t key = pending_.front();
      pending_.erase(pending_.begin());
      return key;
    });
  }
  // Turns the 50 cells of the bar into plain characters. The right character in the wrong colour
  // becomes '?', so one string comparison checks both.
  static std::string Bar() {
    std::string bar;
    for (int col = 0; col < 50; ++col) {
      const console::WinCell cell = console::WinGetCell(ui::Screen.ProgressWindow, 0, col);
      bar += cell.ch == console::Cp437ToUnicode(0xFA)   ? (cell.color == 12 ? '.' : '?')
             : cell.ch == console::Cp437ToUnicode(0xC4) ? (cell.color == 9 ? '-' : '?')
             : cell.ch == console::Cp437ToUnicode(0xB4) ? (cell.color == 9 ? '|' : '?')
                                                        : '?';
    }
    return bar;
  }
  static std::string Time() { return WindowText(ui::Screen.ProgressWindow, 2, 29, 8); }
  void Update(int32_t done, int64_t ticks) {
    // ProgressUpdate is given neither the time nor the count as an argument, so both must be set
    // before the call.
    host::SetFakeTicks(ticks);
    harness::ScreenView().progress.ProgressDone = done;
    ui::ProgressUpdate(catalog.Run, harness::ScreenView().progress);
  }
  int polls = 0;

 private:
  std::vector<uint16_t> pending_;
};

// For a bar of length L, pass L - 1 twice: the head stands in the last of the L cells. It must be
// below 50.
std::string BarOf(int filled, int head) {
  std::string bar(50, '.');
  for (int k = 0; k < filled; ++k) bar[k] = '-';
  bar[head] = '|';
  return bar;
}

TEST_F(Progress, StartDrawsTheEmptyWindow) {
  // The old text and the odd field values below show that ProgressStart really clears them, as a
  // fresh window might look right anyway.
  console::WinPutText(ui::Screen.ProgressWindow, 1, 12, 9, "leftover text from before");
  harness::ScreenView().progress.ProgressDone = harness::ScreenView().progress.ProgressTotal = 7;
  harness::ScreenView().progress.BarLength = 3;
  ui::ProgressStart(harness::ScreenView().progress);
  EXPECT_EQ(Bar(), std::string(50, '.'));
  EXPECT_EQ(Time(), "--:--:--");
  EXPECT_EQ(console::WinGetCell(ui::Screen.ProgressWindow, 2, 29).color, 63);
  EXPECT_EQ(WindowText(ui::Screen.ProgressWindow, 1, 12, 25), std::string(25, ' '));
  EXPECT_EQ(console::WinGetCell(ui::Screen.ProgressWindow, 1, 20).color, 12);
  EXPECT_TRUE(console::WinVisible(ui::Screen.ProgressWindow));
  EXPECT_EQ(harness::ScreenView().progress.ProgressDone, 0);
  EXPECT_EQ(harness::ScreenView().progress.ProgressTotal, 0);
  EXPECT_EQ(harness::ScreenView().progress.BarLength, -1);
  EXPECT_EQ(harness::ScreenView().progress.SmoothedEstimate, 0);
}

TEST_F(Progress, WithoutATotalNothingIsDrawnAndNoKeyIsRead) {
  ui::ProgressStart(harness::ScreenView().progress);
  TypeAhead({27});
  Update(5, 100);
  // Even a waiting Esc is not picked up while the total is 0, so it cannot abort.
  EXPECT_EQ(polls, 0);
  EXPECT_EQ(Bar(), std::string(50, '.'));
  EXPECT_EQ(Time(), "--:--:--");
  EXPECT_EQ(catalog.Run.AbortRequested, 0);
}

TEST_F(Progress, TheWorkedEstimateAndTheBar) {
  ui::ProgressStart(harness::ScreenView().progress);
  harness::ScreenView().progress.ProgressTotal = 4;
  Update(0, 0);  // no work done: head cell only, time untouched
  EXPECT_EQ(Bar(), BarOf(0, 0));
  EXPECT_EQ(Time(), "--:--:--");
  // 91 ticks for 1 of 4 makes 364 in all, so 273 are left; at about 18.2 ticks a second that is 15
  // seconds.
  Update(1, 91);
  EXPECT_EQ(Time(), "00:00:15");
  EXPECT_EQ(Bar(), BarOf(12, 12));  // L = 1 * 50 / 4 + 1 = 13
  Update(2, 150);
  // The new estimate is 150 * 4 / 2 = 300, smoothed to (3 * 364 + 300) / 4 = 348. That leaves 198
  // ticks, or 10 full seconds.
  EXPECT_EQ(harness::ScreenView().progress.SmoothedEstimate, 348);
  EXPECT_EQ(Time(), "00:00:10");
  EXPECT_EQ(Bar(), BarOf(25, 25));
  Update(4, 300);  // all done: 51 cells asked for, 50 shown
  EXPECT_EQ(Bar(), BarOf(49, 49));
  EXPECT_EQ(harness::ScreenView().progress.BarLength, 50);
}

TEST_F(Progress, AShorterBarMovesTheHeadBackAndLeavesTheRest) {
  ui::ProgressStart(harness::ScreenView().progress);
  harness::ScreenView().progress.ProgressTotal = 100;
  Update(50, 10);  // L = 26
  // 24 * 50 / 100 + 1 = 13, so the head goes to cell 12. Cells 13 to 24 and the old head in cell
  // 25 are not cleared.
  Update(24, 11);  // L = 13
  std::string expected = BarOf(25, 25);
  expected[12] = '|';
  EXPECT_EQ(Bar(), expected);
  EXPECT_EQ(harness::ScreenView().progress.BarLength, 13);
}

TEST_F(Progress, EscAbortsAndDropsTheQueuedKeys) {
  ui::QueueKey(0x3F00);
  ui::QueueKey(0x4300);
  ui::ProgressStart(harness::ScreenView().progress);
  harness::ScreenView().progress.ProgressTotal = 4;
  // One key is taken per update: 'x' only beeps, 27 aborts, and 'y' is never read because the
  // third update returns before polling.
  TypeAhead({'x', 27, 'y'});
  Update(1, 91);
  EXPECT_EQ(catalog.Run.AbortRequested, 0);
  EXPECT_EQ(console::BeepLog().back(), 2000);
  EXPECT_EQ(ui::QueuedKeyCount(), 2);  // the queue is neither taken nor looked at
  Update(2, 150);
  EXPECT_EQ(catalog.Run.AbortRequested, 1);
  EXPECT_EQ(ui::QueuedKeyCount(), 0);
  EXPECT_EQ(Time(), "00:00:10");  // the same call still draws
  EXPECT_EQ(polls, 2);
  const size_t beeps = console::BeepLog().size();
  Update(3, 200);  // returns at once while the abort stands
  EXPECT_EQ(polls, 2);
  EXPECT_EQ(Time(), "00:00:10");
  EXPECT_EQ(console::BeepLog().size(), beeps);
}

}  // namespace
}  // namespace dupstest

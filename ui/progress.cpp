/*
 * Shows how far a long phase has come, estimates the time left and lets Esc abort it.
 * ProgressStart resets the window, the counters and the tick count; the phase then sets
 * ProgressTotal, raises ProgressDone and calls ProgressUpdate, which polls the keyboard, smooths
 * the estimate and draws what changed. An abort is only a flag in RunFlags, which the phase has to
 * look at itself.
 */
#include "ui/progress.h"

#include <chrono>
#include <cstdio>

#include "console/keyboard.h"
#include "console/process.h"
#include "console/screen.h"
#include "console/winkit.h"
#include "host/system.h"
#include "scan/run_flags.h"
#include "ui/key_queue.h"
#include "ui/messages.h"
#include "ui/progress_testing.h"
#include "ui/screen.h"

namespace ui {

namespace {

constexpr int kBarCells = 50;
constexpr int kTimeRow = 2;
constexpr int kTimeCol = 29;
constexpr int kEmptyColor = 12;
constexpr int kBarColor = 9;
constexpr int kTimeColor = 63;
constexpr uint8_t kEmptyCell = 0xFA;
constexpr uint8_t kFilledCell = 0xC4;
constexpr uint8_t kHeadCell = 0xB4;
// The three tick constants belong together: 18.2 x 60 = 1092 and 1092 x 60 = 65520.
constexpr int32_t kTicksPerHour = 65520;
constexpr int32_t kTicksPerMinute = 1092;
constexpr double kTicksPerSecond = 18.2;
constexpr const char* kNoTime = "--:--:--";
constexpr int kWrongKeyTone = 2000;

// The phases call ProgressUpdate once per file; the keyboard test and the
// presenter are system calls, so they run at most once a millisecond. The time
// text and the bar are worked out on every call (a few arithmetic operations)
// and written only when they change, so the window always shows what each call
// computed.
constexpr auto kPollInterval = std::chrono::milliseconds(1);

using Clock = std::chrono::steady_clock;

// Keeps the low 32 bits, so a sum that is too large wraps instead of overflowing: 3000000000
// becomes -1294967296.
int32_t Wrap32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// The estimate drops its fraction; one too large for 32 bits stays at the top of
// the range, which reads as "--:--:--".
int32_t TruncateEstimate(double value) {
  // Both limits are tested before the cast, which is undefined for a value out of range. A NaN
  // fails the first comparison and gives 0.
  if (!(value < 2147483647.0)) return value != value ? 0 : 2147483647;
  if (value <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(value);
}

// The flag forces the first poll after ProgressStart, whatever lastPoll says. A refused poll
// leaves lastPoll alone, so frequent calls cannot put the next one off.
bool PollDue(ProgressState& progress, Clock::time_point now) {
  if (!progress.pollDue && now - progress.lastPoll < kPollInterval) return false;
  progress.pollDue = false;
  progress.lastPoll = now;
  return true;
}

std::optional<uint16_t> WaitingKey(const ProgressState& progress) {
  if (progress.keySource) return progress.keySource();
  if (!ui::KeyWaiting()) return std::nullopt;
  return ui::ReadKeyboardDirect();
}

// Takes at most one key. Only the low byte is compared, so a scan code in the high byte does not
// hide Esc. Esc also empties the key queue; another key is used up with a beep.
void PollKeyboard(scan::RunFlags& run, const ProgressState& progress) {
  const std::optional<uint16_t> waiting = WaitingKey(progress);
  if (!waiting) return;
  const uint16_t key = *waiting;
  if ((key & 0x00FF) == console::key::kEsc) {
    run.AbortRequested = 1;
    ui::EmptyKeyQueue();
  } else {
    console::Beep(kWrongKeyTone);
  }
}

// Scales the ticks so far to the whole work, then takes a quarter of the new value and three
// quarters of the old; smoothed 0 means no old value. With total 200, done 50 and 200 ticks the
// estimate is 800, leaving 600 ticks or 32 seconds. If the next raw value is 1200, the estimate
// becomes 300 + 600 = 900.
Remaining EstimateRemaining(int32_t total, int32_t done, uint32_t ticks, int32_t& smoothed) {
  int32_t estimate = TruncateEstimate(static_cast<double>(total) / done * ticks);
  if (smoothed != 0) {
    estimate = estimate / 4 + Wrap32(static_cast<int64_t>(smoothed) * 3) / 4;
  }
  smoothed = estimate;
  int32_t remaining = Wrap32(static_cast<int64_t>(estimate) - ticks);
  const int32_t hours = remaining / kTicksPerHour;
  remaining -= hours * kTicksPerHour;
  const int32_t minutes = remaining / kTicksPerMinute;
  remaining -= minutes * kTicksPerMinute;
  const int32_t seconds = static_cast<int32_t>(remaining / kTicksPerSecond);
  Remaining left{true, static_cast<uint16_t>(hours), static_cast<uint16_t>(minutes),
                 static_cast<uint16_t>(seconds)};
  // A negative rest is caught here as well: -40 ticks give -2 seconds, which is 65534 as uint16_t,
  // so the result is invalid and shows "--:--:--".
  if (left.hours > 59 || left.minutes > 59 || left.seconds > 59) return {};
  return left;
}

std::string TimeText(const Remaining& left) {
  if (!left.valid) return kNoTime;
  char text[24];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", left.hours, left.minutes, left.seconds);
  return text;
}

// Formatted and written only when it changes: the phases call this per file.
void ShowTime(ProgressState& progress, const Remaining& left) {
  // ProgressStart writes "--:--:--" and resets shownTime to match, so this comparison holds from
  // the first call.
  if (left == progress.shownTime) return;
  progress.shownTime = left;
  const std::string text = TimeText(left);
  console::WinPutText(ui::Screen.ProgressWindow, kTimeRow, kTimeCol, kTimeColor, text);
}

// ProgressTotal must not be 0. The added 1 is the head cell: 25 of 100 gives 13, twelve filled
// cells and the head, and 100 of 100 gives 51, cut to 50.
void DrawBar(ProgressState& progress) {
  int64_t length =
      static_cast<int64_t>(progress.ProgressDone) * kBarCells / progress.ProgressTotal + 1;
  if (length > kBarCells) length = kBarCells;
  if (length < 1) length = 1;
  if (length == progress.BarLength) return;
  const int cells = static_cast<int>(length);
  for (int col = 0; col < cells - 1; ++col) {
    console::WinPutCell(ui::Screen.ProgressWindow, 0, col, kBarColor,
                        console::Cp437ToUnicode(kFilledCell));
  }
  console::WinPutCell(ui::Screen.ProgressWindow, 0, cells - 1, kBarColor,
                      console::Cp437ToUnicode(kHeadCell));
  progress.BarLength = cells;
}

}  // namespace

std::string ProgressTimeText(int32_t total, int32_t done, uint32_t ticks, int32_t& smoothed) {
  return TimeText(EstimateRemaining(total, done, ticks, smoothed));
}

void ProgressStart(ProgressState& progress) {
  for (int col = 0; col < kBarCells; ++col) {
    console::WinPutCell(ui::Screen.ProgressWindow, 0, col, kEmptyColor,
                        console::Cp437ToUnicode(kEmptyCell));
  }
  console::WinPutText(ui::Screen.ProgressWindow, kTimeRow, kTimeCol, kTimeColor, kNoTime);
  console::WinPutText(ui::Screen.ProgressWindow, 1, 12, kEmptyColor, std::string(25, ' '));
  console::WinShow(ui::Screen.ProgressWindow, 1);
  // The total is 0 from here on, and ProgressUpdate does nothing until the phase sets it.
  // BarLength -1 matches no length, so the first bar is drawn.
  progress.ProgressDone = 0;
  progress.ProgressTotal = 0;
  progress.BarLength = -1;
  progress.SmoothedEstimate = 0;
  host::ResetTickCount();
  progress.shownTime = {};
  progress.pollDue = true;
}

void SetProgressKeySource(ProgressState& progress,
                          std::function<std::optional<uint16_t>()> source) {
  progress.keySource = std::move(source);
}

void ProgressUpdate(scan::RunFlags& run, ProgressState& progress) {
  if (progress.ProgressTotal == 0 || run.AbortRequested) return;
  // One clock reading serves the poll's interval and the tick count.
  const Clock::time_point now = Clock::now();
  // A key source is asked on every call, without the millisecond limit.
  if (progress.keySource || PollDue(progress, now)) {
    PollKeyboard(run, progress);
    console::PresentMaybe();
  }
  // The estimate divides by ProgressDone; before the first file is done only the bar's head is
  // drawn.
  if (progress.ProgressDone > 0) {
    const int64_t nowNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    ShowTime(progress, EstimateRemaining(progress.ProgressTotal, progress.ProgressDone,
                                         host::TickCountAt(nowNs), progress.SmoothedEstimate));
  }
  DrawBar(progress);
}

}  // namespace ui

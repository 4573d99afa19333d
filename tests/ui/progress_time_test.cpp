/*
 * Checks the remaining-time formula on its own, without window or clock. The whole work is
 * estimated as ticks * total / done and smoothed with the estimate passed in, and the ticks left
 * become the text. The smoothed value is written back through the reference, so both results are
 * checked.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ui/progress.h"

namespace {

struct TimeCase {
  const char* what;
  int32_t total, done;
  uint32_t ticks;
  int32_t smoothedBefore;
  const char* text;
  int32_t smoothedAfter;
};

TEST(ProgressTimeText, FormulaCases) {
  // An old estimate of 0 means there is none, and the new one is taken as it is. Otherwise (3 * 80
  // + 100) / 4 = 85 lies 15 ticks back, which still rounds to 0 seconds, while (3 * 60 + 100) / 4
  // = 70 lies 30 back and shows no time.
  const TimeCase cases[] = {
      {"first estimate, 1 of 4 after 91 ticks", 4, 1, 91, 0, "00:00:15", 364},
      {"smoothed, 2 of 4 after 150 ticks", 4, 2, 150, 364, "00:00:10", 348},
      {"before the first tick the estimate is 0", 4, 1, 0, 0, "00:00:00", 0},
      {"a zero estimate does not start the smoothing", 4, 2, 10, 0, "00:00:00", 20},
      {"estimate just run out", 1, 1, 100, 0, "00:00:00", 100},
      {"18 ticks past the estimate still reads 0", 1, 1, 100, 80, "00:00:00", 85},
      {"more than 18 ticks past reads as no time", 1, 1, 100, 60, "--:--:--", 70},
      {"just under 60 hours", 3931200, 1, 1, 0, "59:59:59", 3931200},
      {"60 hours", 3931201, 1, 1, 0, "--:--:--", 3931201},
      {"hours, minutes and seconds", 2, 1, 152553, 0, "02:19:42", 2 * 152553},
      {"an estimate beyond 32 bits", 2147483647, 1, 1000, 0, "--:--:--", 2147483647},
  };
  for (const TimeCase& c : cases) {
    int32_t smoothed = c.smoothedBefore;
    EXPECT_EQ(ui::ProgressTimeText(c.total, c.done, c.ticks, smoothed), c.text) << c.what;
    EXPECT_EQ(smoothed, c.smoothedAfter) << c.what;
  }
}

TEST(ProgressTimeText, SmoothingKeepsThirtyTwoBitsWhenTheOldEstimateIsLarge) {
  // 3 x 1,000,000,000 passes 2^31: the product wraps as 32-bit arithmetic does.
  int32_t smoothed = 1000000000;
  // With 0 ticks the new estimate is 0, so the result is the wrapped product alone: -1294967296 /
  // 4 = -323741824.
  ui::ProgressTimeText(4, 1, 0, smoothed);
  EXPECT_EQ(smoothed, static_cast<int32_t>(static_cast<uint32_t>(3000000000u)) / 4);
}

}  // namespace

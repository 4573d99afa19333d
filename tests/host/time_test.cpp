/*
 * Checks how nanosecond counts since 1970 become packed DOS fields, local calendar fields and ISO
 * text with an offset. The expected values hold only in a known zone, so the fixture sets TZ
 * before each test and puts it back afterwards. TZ is state of the whole process, and each change
 * to it is followed by tzset() so that the C library takes it up.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <string>

#include "host/iso_time.h"
#include "host/system.h"

namespace {

// Runs the tests in UTC so that the packed fields are known; the zone is put back.
class DosTime : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    hadZone_ = tz != nullptr;
    // Copied into a string, since the setenv below may invalidate the pointer getenv returned.
    if (hadZone_) oldZone_ = tz;
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  void TearDown() override {
    if (hadZone_) {
      setenv("TZ", oldZone_.c_str(), 1);
    } else {
      // TZ that was unset is removed again, as an empty value would not mean the same.
      unsetenv("TZ");
    }
    tzset();
  }
  static int64_t Ns(int64_t seconds, int64_t ns = 0) { return seconds * 1000000000 + ns; }

 private:
  bool hadZone_ = false;
  std::string oldZone_;
};

// Seconds are stored halved, so 14:05:08 packs to 28672 + 160 + 4 = 28836 and 14:05:09 gives the
// same value.
uint16_t PackTime(int h, int m, int s) { return uint16_t(h << 11 | m << 5 | s / 2); }
// Years count from 1980 in seven bits, so 2107 (127) is the last that fits.
uint16_t PackDate(int y, int mo, int d) { return uint16_t((y - 1980) << 9 | mo << 5 | d); }

TEST_F(DosTime, PacksLocalTimeAndClampsToTheDosRange) {
  struct Case {
    int64_t ns;
    uint16_t time, date;
  } cases[] = {
      {Ns(315532800), 0, PackDate(1980, 1, 1)},                              // 1980-01-01 00:00:00
      {Ns(315532799), 0, PackDate(1980, 1, 1)},                              // a second before
      {Ns(0), 0, PackDate(1980, 1, 1)},                                      // 1970
      {Ns(-1, 999999999), 0, PackDate(1980, 1, 1)},                          // before 1970
      {Ns(647013908), PackTime(14, 5, 8), PackDate(1990, 7, 3)},             // 1990-07-03 14:05:08
      {Ns(647013909, 900000000), PackTime(14, 5, 8), PackDate(1990, 7, 3)},  // odd second
      {Ns(4354819199), PackTime(23, 59, 58), PackDate(2107, 12, 31)},        // 2107-12-31 23:59:59
      {Ns(4354819200), PackTime(23, 59, 58), PackDate(2107, 12, 31)},        // 2108
      {INT64_MAX, PackTime(23, 59, 58), PackDate(2107, 12, 31)},
  };
  for (const Case& c : cases) {
    // Starting at 1 shows that an expected time of 0 was really written.
    uint16_t time = 1, date = 1;
    host::DosTimeDate(c.ns, time, date);
    EXPECT_EQ(time, c.time) << c.ns;
    EXPECT_EQ(date, c.date) << c.ns;
  }
}

TEST_F(DosTime, LocalTimeFollowsTheZone) {
  host::LocalTime t = host::ToLocalTime(Ns(647013908));
  EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second}),
            (std::vector<int>{1990, 7, 3, 14, 5, 8}));
  // POSIX offsets count westward, so CET-1 is an hour ahead of UTC and 14:05 becomes 15:05.
  setenv("TZ", "CET-1", 1);
  tzset();
  EXPECT_EQ(host::ToLocalTime(Ns(647013908)).hour, 15);
  host::LocalTime now = host::LocalNow();
  EXPECT_GE(now.year, 2024);
}

}  // namespace

namespace {

// Times whose seconds share a slot of the recent-seconds texts, in turn: each
// shows its own second (the zone is UTC here).
TEST_F(DosTime, IsoTimesSharingASlotEachShowTheirOwnSecond) {
  constexpr int64_t kSecond = 1'000'000'000;
  struct Case {
    int64_t ns;
    const char* text;
  };
  // Seconds 0, 256, -256 and 512 are equal modulo 256, as are -1 and 255. The entry of -1 ns must
  // round down to 23:59:59, not towards zero.
  const Case cases[] = {
      {0, "1970-01-01T00:00:00+00:00"},
      {256 * kSecond, "1970-01-01T00:04:16+00:00"},
      {1, "1970-01-01T00:00:00+00:00"},
      {-1, "1969-12-31T23:59:59+00:00"},
      {-256 * kSecond, "1969-12-31T23:55:44+00:00"},
      {255 * kSecond, "1970-01-01T00:04:15+00:00"},
      {-1, "1969-12-31T23:59:59+00:00"},
      {512 * kSecond, "1970-01-01T00:08:32+00:00"},
      {0, "1970-01-01T00:00:00+00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(host::IsoLocalTime(c.ns), c.text) << c.ns;
}

}  // namespace

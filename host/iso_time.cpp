#include "host/iso_time.h"

#include <time.h>

#include <array>
#include <cstdio>

namespace host {

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;

// The text of a few recent seconds: the files of a tree mostly share their
// seconds with many others, and the time zone is read once for the run.
struct SecondText {
  int64_t second = 0;
  bool filled = false;
  std::string text;
};
constexpr size_t kSecondSlots = 256;

std::string Format(time_t seconds) {
  struct tm tm {};
  if (localtime_r(&seconds, &tm) == nullptr) return {};
  const long offset = tm.tm_gmtoff;
  const long magnitude = offset < 0 ? -offset : offset;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, offset < 0 ? '-' : '+',
                magnitude / 3600, magnitude / 60 % 60);
  return text;
}

}  // namespace

std::string IsoLocalTime(int64_t ns) {
  static const bool zoneRead = (tzset(), true);
  (void)zoneRead;
  int64_t whole = ns / kNsPerSecond;
  if (ns % kNsPerSecond < 0) --whole;
  thread_local std::array<SecondText, kSecondSlots> slots;
  SecondText& slot = slots[static_cast<uint64_t>(whole) % kSecondSlots];
  if (!slot.filled || slot.second != whole) {
    slot.text = Format(time_t(whole));
    slot.second = whole;
    slot.filled = true;
  }
  return slot.text;
}

std::string IsoLocalNow() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return IsoLocalTime(int64_t(now.tv_sec) * kNsPerSecond + now.tv_nsec);
}

}  // namespace host

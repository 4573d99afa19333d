#include <time.h>

#include "host/system.h"

namespace host {

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;

// Whole seconds, rounded down also before 1970.
time_t SecondsOf(int64_t ns) {
  int64_t s = ns / kNsPerSecond;
  if (ns % kNsPerSecond < 0) --s;
  return time_t(s);
}

}  // namespace

LocalTime ToLocalTime(int64_t ns) {
  static const bool zoneRead = (tzset(), true);  // localtime_r need not read TZ itself
  (void)zoneRead;
  time_t seconds = SecondsOf(ns);
  struct tm tm {};
  if (localtime_r(&seconds, &tm) == nullptr) {
    return ns < 0 ? LocalTime{1970, 1, 1, 0, 0, 0} : LocalTime{9999, 12, 31, 23, 59, 59};
  }
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

LocalTime LocalNow() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return ToLocalTime(int64_t(now.tv_sec) * kNsPerSecond + now.tv_nsec);
}

void DosTimeDate(int64_t ns, uint16_t& time, uint16_t& date) {
  LocalTime t = ToLocalTime(ns);
  if (t.year < 1980) t = {1980, 1, 1, 0, 0, 0};
  if (t.year > 2107) t = {2107, 12, 31, 23, 59, 58};
  // A leap second (60) still packs into the 5-bit field as 30.
  time = uint16_t(t.hour << 11 | t.minute << 5 | t.second / 2);
  date = uint16_t((t.year - 1980) << 9 | t.month << 5 | t.day);
}

}  // namespace host

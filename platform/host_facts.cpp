/*
 * Gets a file's link count after checking its device and inode, and turns nanosecond times into
 * local ISO text. LinkCountIfSame tries one fstatat on the whole path and falls back to
 * StatByChain only when the path is too long for that call. IsoLocalNow reads the realtime clock
 * and leaves the formatting to IsoLocalTime.
 */
#include "platform/host_facts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/host_internal.h"

namespace platform {

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;

// A path too long for one call is reached a step at a time from "/".
bool StatByChain(const std::string& hostPath, struct stat& st) {
  std::vector<std::string_view> names;
  std::string_view rest(hostPath);
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    // Empty pieces are dropped, so "/a//b/" yields "a" and "b".
    if (slash != 0) names.push_back(rest.substr(0, slash));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  if (names.empty()) return false;
  const std::string last(names.back());
  names.pop_back();
  const DirHandle root(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const DirHandle dir = OpenDirectoryBelow(root, names);
  return dir.valid() && fstatat(dir.fd(), last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

std::optional<uint64_t> LinkCountIfSame(const std::string& hostPath, uint64_t device,
                                        uint64_t inode) {
  struct stat st {};
  bool found = fstatat(AT_FDCWD, hostPath.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!found && errno == ENAMETOOLONG) found = StatByChain(hostPath, st);
  if (!found || !S_ISREG(st.st_mode) || uint64_t(st.st_dev) != device ||
      uint64_t(st.st_ino) != inode)
    return std::nullopt;
  return uint64_t(st.st_nlink);
}

std::string IsoLocalTime(int64_t ns) {
  // localtime_r need not read the zone settings itself, so tzset runs once, on the first call.
  static const bool zoneRead = (tzset(), true);
  (void)zoneRead;
  int64_t whole = ns / kNsPerSecond;
  // Division truncates toward zero, so times before the epoch are rounded down: -1 ns gives second
  // -1, not 0.
  if (ns % kNsPerSecond < 0) --whole;
  const time_t seconds = time_t(whole);
  struct tm tm {};
  if (localtime_r(&seconds, &tm) == nullptr) return {};
  const long offset = tm.tm_gmtoff;
  const long magnitude = offset < 0 ? -offset : offset;
  char text[64];
  // The sign is printed apart from the magnitude: an offset of -12600 gives "-03:30".
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, offset < 0 ? '-' : '+',
                magnitude / 3600, magnitude / 60 % 60);
  return text;
}

std::string IsoLocalNow() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return IsoLocalTime(int64_t(now.tv_sec) * kNsPerSecond + now.tv_nsec);
}

}  // namespace platform

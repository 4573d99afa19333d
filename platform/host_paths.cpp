/*
 * Turns one lstat of a host path into DOS attribute bits, and tests readability by briefly opening
 * the file; in both, an injected fault ends the call before the host is asked.
 */
#include "platform/host_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host_internal.h"

namespace platform {

namespace {

// Trailing slashes go first, so "/a/.b/" gives ".b"; "/" keeps its slash and gives an empty name,
// hence the caller's empty check.
std::string_view LastName(std::string_view hostPath) {
  while (hostPath.size() > 1 && hostPath.back() == '/') hostPath.remove_suffix(1);
  size_t slash = hostPath.rfind('/');
  return slash == std::string_view::npos ? hostPath : hostPath.substr(slash + 1);
}

}  // namespace

std::optional<FoundEntry> FindUserEntry(const std::string& hostPath) {
  if (InjectedFault()) return std::nullopt;
  struct stat st;
  if (lstat(hostPath.c_str(), &st) != 0) {
    HostFail(errno);
    return std::nullopt;
  }
  FoundEntry found;
  if (S_ISLNK(st.st_mode)) {
    found.link = true;  // dangling or not: a report is never written through it
  } else if (S_ISDIR(st.st_mode)) {
    found.attributes = 0x10;
  } else if (!S_ISREG(st.st_mode)) {
    found.attributes = 0x04;  // a device, FIFO or socket: refused as a system file
  } else {
    struct statvfs vfs;
    // If statvfs fails, UserCanWrite alone decides.
    bool readOnlyFs = statvfs(hostPath.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY);
    if (readOnlyFs || !UserCanWrite(st)) found.attributes |= 0x01;
  }
  std::string_view name = LastName(hostPath);
  if (!name.empty() && name.front() == '.') found.attributes |= 0x02;
  return found;
}

bool CanOpenForReading(const std::string& hostPath) {
  if (InjectedFault()) return false;
  // O_NONBLOCK keeps a FIFO without a writer from blocking the open; O_NOCTTY keeps a terminal
  // from becoming the controlling one.
  int fd = open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return HostFail(errno);
  close(fd);
  return true;
}

}  // namespace platform

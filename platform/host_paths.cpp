#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host_internal.h"

namespace platform {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Applies the components of a typed path to `parts`: "." stays, ".." climbs
// but never above the drive's root.
void ApplyComponents(std::string_view text, DirParts& parts) {
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = at;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    std::string_view part = text.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    at = end + 1;
  }
}

std::string_view LastName(std::string_view hostPath) {
  while (hostPath.size() > 1 && hostPath.back() == '/') hostPath.remove_suffix(1);
  size_t slash = hostPath.rfind('/');
  return slash == std::string_view::npos ? hostPath : hostPath.substr(slash + 1);
}

}  // namespace

std::optional<std::string> ResolveUserPath(std::string_view dosPath) {
  int drive = GetCurrentDrive();
  if (dosPath.size() >= 2 && dosPath[1] == ':') {
    char letter = char(dosPath[0] & ~0x20);
    if (letter < 'A' || letter > 'Z') return std::nullopt;
    drive = letter - 'A';
    dosPath.remove_prefix(2);
  }
  if (!DriveExists(drive)) return std::nullopt;
  DirParts parts;
  if (dosPath.empty() || !IsSeparator(dosPath.front())) parts = GetCurrentDirParts(drive);
  ApplyComponents(dosPath, parts);
  std::string host = DriveHostRoot(drive);
  for (const std::string& part : parts) {
    if (host.back() != '/') host += '/';
    host += part;
  }
  return host;
}

std::optional<FoundEntry> FindUserEntry(const std::string& hostPath) {
  if (InjectedFault()) return std::nullopt;
  // A typed name follows links as the shell would: a link to a report is that report.
  struct stat st;
  if (stat(hostPath.c_str(), &st) != 0) {
    HostFail(errno);
    return std::nullopt;
  }
  FoundEntry found;
  if (S_ISDIR(st.st_mode)) {
    found.attributes = 0x10;
  } else if (!S_ISREG(st.st_mode)) {
    found.attributes = 0x04;  // a device, FIFO or socket: refused as a system file
  } else {
    struct statvfs vfs;
    bool readOnlyFs = statvfs(hostPath.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY);
    if (readOnlyFs || !UserCanWrite(st)) found.attributes |= 0x01;
  }
  std::string_view name = LastName(hostPath);
  if (!name.empty() && name.front() == '.') found.attributes |= 0x02;
  return found;
}

bool CanOpenForReading(const std::string& hostPath) {
  if (InjectedFault()) return false;
  int fd = open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return HostFail(errno);
  close(fd);
  return true;
}

}  // namespace platform

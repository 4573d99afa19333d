/*
 * Answers questions about host paths and makes small changes to names, keeping no state between
 * calls. The lookups that use lstat or O_NOFOLLOW judge a symbolic link as itself, while
 * FindRealDirectory resolves links to the directory behind them. Failures come back as an empty
 * optional, a bool, an enum value or an errno number, and FindUserEntry and CanOpenForReading also
 * pass errno to HostFail.
 */
#include "host/paths.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "host/internal.h"

namespace host {

namespace {

// "/a/b//" gives "b". The root keeps its one slash in the loop and so gives an empty name, which
// FindUserEntry checks for before it calls front().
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
    bool readOnlyFs = statvfs(hostPath.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY);
    if (readOnlyFs || !UserCanWrite(st)) found.attributes |= 0x01;
  }
  std::string_view name = LastName(hostPath);
  if (!name.empty() && name.front() == '.') found.attributes |= 0x02;
  return found;
}

bool CanOpenForReading(const std::string& hostPath) {
  if (InjectedFault()) return false;
  // O_NONBLOCK keeps the open of a FIFO without a writer from waiting.
  int fd = open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return HostFail(errno);
  close(fd);
  return true;
}

std::string AbsoluteHostPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.string();
}

RealDirectory FindRealDirectory(const std::string& path, std::string& real) {
  std::error_code error;
  const std::filesystem::path found = std::filesystem::canonical(path, error);
  // A dangling link ends here too; other errors, such as a denied search, count as NotADirectory.
  // `real` is set only on Found.
  if (error == std::errc::no_such_file_or_directory) return RealDirectory::Absent;
  if (error || !std::filesystem::is_directory(found, error)) return RealDirectory::NotADirectory;
  real = found.string();
  return RealDirectory::Found;
}

bool HostNameTaken(const std::string& path) {
  struct stat st;
  // Only ENOENT proves the name free: a dangling link or a failed lookup counts as taken.
  return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

bool MakeParentDirectories(const std::string& path) {
  std::error_code error;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A parent that already exists keeps its mode.
  if (parent.empty() || std::filesystem::is_directory(parent, error)) return true;
  std::filesystem::create_directories(parent, error);
  if (error) return false;
  chmod(parent.c_str(), 0700);
  return true;
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // link fails with EEXIST when `to` exists, so the fallback does not replace either; for a moment
  // the file has both names.
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  unlink(from.c_str());
  return 0;
}

// `pattern` must end in "XXXXXX", which mkstemp overwrites with the name chosen. The empty file
// stays, holding that name.
int MakeUniqueFile(std::string& pattern) {
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return errno;
  close(fd);
  return 0;
}

void RemoveHostName(const std::string& path) { unlink(path.c_str()); }

HeadRead ReadFileHead(const std::string& path, std::span<char> buffer, size_t& got) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? HeadRead::Absent : HeadRead::Unreadable;
  struct stat st;
  ssize_t read = -1;
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // One read from offset 0: a file shorter than the buffer gives a smaller `got`, an empty one
  // gives 0 and still Read.
  if (regular) read = pread(fd, buffer.data(), buffer.size(), 0);
  close(fd);
  if (!regular) return HeadRead::NotRegular;
  if (read < 0) return HeadRead::Unreadable;
  got = static_cast<size_t>(read);
  return HeadRead::Read;
}

}  // namespace host

/*
 * Reaches files by opening their parent directory through OpenChain and then working on the last
 * name relative to that handle. Reading goes through File, which owns one descriptor and keeps the
 * identity taken at opening. Checking and deleting compare a fresh stat of the name with the
 * identity the caller recorded; DeleteChecked does so through ReachScannedFile just before the
 * unlink. Most failures go through HostFail, so the caller finds the reason in LastHostError.
 */
#include "host/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "host/dirs.h"
#include "host/drives.h"
#include "host/errors.h"
#include "host/internal.h"

namespace host {

namespace {

FileIdentity IdentityOf(const struct stat& st) {
  return {uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size), MtimeNs(st), CtimeNs(st)};
}

// The change time is compared too: a file rewritten with its old modification
// time put back has still changed.
bool SameFile(const struct stat& st, const FileIdentity& expected) {
  FileIdentity now = IdentityOf(st);
  return now.device == expected.device && now.inode == expected.inode &&
         now.size == expected.size && now.mtimeNs == expected.mtimeNs &&
         now.ctimeNs == expected.ctimeNs;
}

// The directory holding the last name of the chain; invalid when unreachable.
DirHandle OpenParent(const HostPath& path) {
  // OpenChain is given only the names before the last, so the last is checked here. With parts
  // {"A", "B", "F"} it is asked for two levels and "F" is left to the caller.
  if (path.parts.empty() || !IsPlainName(path.parts.back())) {
    HostFail(EINVAL);
    return {};
  }
  return OpenChain(path.drive, path.parts, path.parts.size() - 1);
}

}  // namespace

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), position_(other.position_), identity_(other.identity_) {}

// Swapping hands this object's old descriptor to the other one, which closes it when it is closed
// or destroyed. Self-assignment changes nothing.
File& File::operator=(File&& other) noexcept {
  std::swap(fd_, other.fd_);
  std::swap(position_, other.position_);
  std::swap(identity_, other.identity_);
  return *this;
}

File::~File() { Close(); }

long File::Read(std::span<uint8_t> buffer) {
  if (fd_ < 0) return HostFail(EBADF), -1;
  if (InjectedFault()) return -1;
  size_t done = 0;
  while (done < buffer.size()) {
    ssize_t n = read(fd_, buffer.data() + done, buffer.size() - done);
    // A signal that arrives before any data was read is no failure, so the call is repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The kernel offset has already moved past the bytes read before the error, so position_
      // moves with it and Tell stays in step.
      position_ += done;
      return HostFail(errno), -1;
    }
    if (n == 0) break;
    done += size_t(n);
  }
  position_ += done;
  return long(done);
}

long File::ReadAt(std::span<uint8_t> buffer, uint64_t position) {
  return ReadAtLeast(buffer, position, buffer.size());
}

long File::ReadAtLeast(std::span<uint8_t> buffer, uint64_t position, size_t enough) {
  if (fd_ < 0) return HostFail(EBADF), -1;
  if (InjectedFault()) return -1;
  size_t done = 0;
  // A short read is continued until `enough` bytes are there, and at least one read is tried even
  // when `enough` is 0. With a buffer of 101 and `enough` 100, a first read of 60 is followed by
  // one for 41 at position + 60; once that brings 40, the loop ends without a call that only finds
  // the end.
  while (done < buffer.size() && (done < enough || done == 0)) {
    ssize_t n = pread(fd_, buffer.data() + done, buffer.size() - done, off_t(position + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return HostFail(errno), -1;
    if (n == 0) break;
    done += size_t(n);
  }
  return long(done);
}

bool File::Seek(uint64_t position) {
  if (fd_ < 0) return HostFail(EBADF);
  if (lseek(fd_, off_t(position), SEEK_SET) < 0) return HostFail(errno);
  position_ = position;
  return true;
}

uint64_t File::Tell() const { return position_; }

// 0 stands for an empty file as well as for a failure; only a failure records a host error.
uint64_t File::Length() const {
  struct stat st;
  if (fd_ < 0) return HostFail(EBADF), 0;
  if (fstat(fd_, &st) != 0) return HostFail(errno), 0;
  return uint64_t(st.st_size);
}

FileIdentity File::Identity() const { return identity_; }

// Asks the descriptor, not the name, so a rename or a new file under the old name does not matter.
// A failure leaves `now` and the last host error as they were.
bool File::IdentityNow(FileIdentity& now) const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return false;
  now = IdentityOf(st);
  return true;
}

void File::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  position_ = 0;
  identity_ = {};
}

bool OpenDirectoryFile(const DirHandle& dir, std::string_view name, File& file) {
  // Closed before any check, so after a failure the caller holds a closed File and not the
  // previous one.
  file.Close();
  if (!dir.valid()) return HostFail(EBADF);
  if (!IsPlainName(name)) return HostFail(EINVAL);
  if (InjectedOpenFault(true)) return false;
  // Non-blocking so that a FIFO put in the file's place cannot hold the open.
  int fd = openat(dir.fd(), std::string(name).c_str(),
                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return HostFail(errno);
  struct stat st;
  // errno is copied before close below can overwrite it. Anything but a regular file is reported
  // as EINVAL.
  int err = fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
  if (err != 0) {
    close(fd);
    return HostFail(err);
  }
  // O_NONBLOCK stays: it changes nothing for a regular file, and clearing it
  // would cost two calls for every file an ALIAS run reads.
  file.fd_ = fd;
  file.position_ = 0;
  // Taken from the open descriptor, so it describes the file that will be read even if the name is
  // replaced meanwhile.
  file.identity_ = IdentityOf(st);
  return true;
}

bool OpenForReading(const HostPath& path, File& file) {
  file.Close();
  DirHandle dir = OpenParent(path);
  return dir.valid() && OpenDirectoryFile(dir, path.parts.back(), file);
}

int FileAttributesOf(const HostPath& path) {
  DirHandle dir = OpenParent(path);
  if (!dir.valid()) return -1;
  if (InjectedFault()) return -1;
  const std::string& name = path.parts.back();
  struct stat st;
  if (fstatat(dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return HostFail(errno), -1;
  return AttributesOf(st, name, ReadOnlyFileSystem(dir.fd()));
}

bool StillSameFile(const HostPath& path, const FileIdentity& expected) {
  DirHandle dir = OpenParent(path);
  if (!dir.valid()) return false;
  struct stat st;
  if (fstatat(dir.fd(), path.parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return HostFail(errno);
  return S_ISREG(st.st_mode) && SameFile(st, expected);
}

bool FiguresAfterOwnChange(const HostPath& path, const FileIdentity& recorded, int64_t& ctimeNs,
                           uint32_t& links) {
  DirHandle dir = OpenParent(path);
  if (!dir.valid()) return false;
  struct stat st;
  if (fstatat(dir.fd(), path.parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return HostFail(errno);
  FileIdentity expected = recorded;
  // Taking over the current change time makes that one comparison in SameFile succeed, while
  // device, inode, size and modification time must still match.
  expected.ctimeNs = CtimeNs(st);
  if (!S_ISREG(st.st_mode) || !SameFile(st, expected)) return false;
  ctimeNs = CtimeNs(st);
  links = uint32_t(st.st_nlink);
  return true;
}

DeleteOutcome DeleteChecked(const HostPath& path, const FileIdentity& expected) {
  DirHandle dir;
  struct stat st;
  if (const auto refused = ReachScannedFile(path, expected, dir, st)) return *refused;
  // Unlinking needs write permission on the directory, not on the file, so a write-protected file
  // would go without this test.
  if (ReadOnlyFileSystem(dir.fd()) || !UserCanWrite(st)) return DeleteOutcome::Protected;
  if (unlinkat(dir.fd(), path.parts.back().c_str(), 0) != 0) {
    HostFail(errno);
    return DeleteOutcome::Failed;
  }
  return DeleteOutcome::Deleted;
}

std::string DosPathText(const HostPath& path) {
  if (path.drive < 0 || path.drive >= kDriveCount) return {};
  std::string text{char('A' + path.drive), ':', '\\'};
  for (size_t i = 0; i < path.parts.size(); ++i) {
    if (i > 0) text += '\\';
    text += path.parts[i];
  }
  return text;
}

// Returns nothing when the file is still the scanned one; `dir` and `st` are then filled for the
// caller's next step. Otherwise it returns the outcome to report: a name that vanished is Failed,
// one that now stands for something else is Changed.
std::optional<DeleteOutcome> ReachScannedFile(const HostPath& path, const FileIdentity& expected,
                                              DirHandle& dir, struct stat& st) {
  dir = OpenParent(path);
  if (!dir.valid()) {
    // A directory of the chain replaced by a link or a file is not the one scanned.
    int err = LastHostError();
    return err == ELOOP || err == ENOTDIR ? DeleteOutcome::Changed : DeleteOutcome::Failed;
  }
  if (fstatat(dir.fd(), path.parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    HostFail(errno);
    return DeleteOutcome::Failed;
  }
  if (!S_ISREG(st.st_mode) || !SameFile(st, expected)) return DeleteOutcome::Changed;
  return std::nullopt;
}

bool StillScannedFile(const struct stat& st, const FileIdentity& expected) {
  return SameFile(st, expected);
}

}  // namespace host

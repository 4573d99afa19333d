#include "platform/host_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/host_internal.h"

namespace platform {

namespace {

constexpr size_t kWriteBufferBytes = 64 * 1024;
constexpr size_t kWritebackBytes = 8 * 1024 * 1024;
// Room kept for the temporary name's prefix and suffix within NAME_MAX.
constexpr size_t kTempBaseMax = 200;

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t NewFileMode() {
  mode_t mask = umask(0);  // umask can only be read by setting it
  umask(mask);
  return 0666 & ~mask;
}

void SyncDirectory(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);  // best effort: the rename is durable on most file systems without it
  close(fd);
}

}  // namespace

OutputFile::~OutputFile() { Rollback(); }

bool OutputFile::Fail(const std::string& what, int err) {
  error_ = what + ": " + std::strerror(err);
  HostFail(err);
  Rollback();
  failed_ = true;
  return false;
}

void OutputFile::Rollback() {
  if (fd_ >= 0 && append_) {
    if (created_) {
      unlink(target_.c_str());
    } else {
      [[maybe_unused]] int ignored = ftruncate(fd_, off_t(oldLength_));
    }
  }
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
  pending_.clear();
}

bool OutputFile::Open(const std::string& hostPath, bool append, std::string& error) {
  Rollback();
  failed_ = created_ = inPlace_ = false;
  oldLength_ = 0;
  error_.clear();
  append_ = append;
  target_ = hostPath;
  struct stat st;
  if (lstat(hostPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    error = error_ = hostPath + " is a symbolic link; a report is never written through one";
    HostFail(ELOOP);
    failed_ = true;
    return false;
  }
  if (const int err = InjectedShortage(true); err != 0) {
    Fail("cannot open " + hostPath, err);
    error = error_;
    return false;
  }
  bool opened = append ? OpenAppend(error) : OpenTemporary(error);
  if (opened) pending_.reserve(kWriteBufferBytes);
  return opened;
}

bool OutputFile::OpenTemporary(std::string& error) {
  struct stat st;
  bool exists = lstat(target_.c_str(), &st) == 0;
  if (exists && (!S_ISREG(st.st_mode) || !UserCanWrite(st))) {
    Fail("cannot write " + target_, S_ISREG(st.st_mode) ? EACCES : EISDIR);
    error = error_;
    return false;
  }
  // A rename would part the other names of the file from the new report.
  if (exists && st.st_nlink > 1) return OpenInPlace(error);
  std::string dir = DirectoryOf(target_);
  std::string pattern =
      dir + (dir.back() == '/' ? "." : "/.") + BaseOf(target_).substr(0, kTempBaseMax) + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    // A directory that takes no new file may still hold a writable report.
    if (exists) return OpenInPlace(error);
    Fail("cannot create a file in " + dir, errno);
    error = error_;
    return false;
  }
  fd_ = fd;
  temp_ = name.data();
  if (!exists) {
    if (fchmod(fd_, NewFileMode()) == 0) return true;
    Fail("cannot set the mode of " + temp_, errno);
    error = error_;
    return false;
  }
  // The new report keeps the old one's owner, group and mode; when it cannot
  // (another user's file), the old file is rewritten in place.
  struct stat made;
  bool same = fstat(fd_, &made) == 0 && made.st_uid == st.st_uid && made.st_gid == st.st_gid;
  if ((same || fchown(fd_, st.st_uid, st.st_gid) == 0) && fchmod(fd_, st.st_mode & 07777) == 0)
    return true;
  close(fd_);
  fd_ = -1;
  unlink(temp_.c_str());
  temp_.clear();
  return OpenInPlace(error);
}

bool OutputFile::TakeTarget(int fd, int writeFlags, const std::string& what, std::string& error) {
  if (fd < 0) {
    Fail(what, errno);
    error = error_;
    return false;
  }
  fd_ = fd;
  struct stat st;
  int err = fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
  if (err != 0) {
    created_ = false;  // never unlink what is not a file we made
    Fail(what, err);
    error = error_;
    return false;
  }
  fcntl(fd, F_SETFL, writeFlags);  // blocking writes again
  oldLength_ = uint64_t(st.st_size);
  return true;
}

bool OutputFile::OpenInPlace(std::string& error) {
  const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
  inPlace_ = TakeTarget(open(target_.c_str(), flags), 0, "cannot write " + target_, error);
  return inPlace_;
}

bool OutputFile::OpenAppend(std::string& error) {
  int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
  int fd = open(target_.c_str(), flags);
  if (fd < 0 && errno == ENOENT) {
    fd = open(target_.c_str(), flags | O_CREAT | O_EXCL, 0666);
    created_ = fd >= 0;
  }
  return TakeTarget(fd, O_APPEND, (fd < 0 ? "cannot open " : "cannot append to ") + target_, error);
}

bool OutputFile::Write(std::string_view bytes) {
  if (fd_ < 0 || failed_) return false;
  pending_.append(bytes);
  return pending_.size() < kWriteBufferBytes || Flush();
}

bool OutputFile::Flush() {
  size_t done = 0;
  while (done < pending_.size() && !failed_) {
    ssize_t n = write(fd_, pending_.data() + done, pending_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      error_ = std::string("cannot write ") + target_ + ": " + std::strerror(err);
      HostFail(err);
      failed_ = true;
    } else {
      done += size_t(n);
    }
  }
  pending_.clear();
  // A long report goes to the disk while the rest is written, so that the sync
  // at the end waits only for its tail (best effort: the sync reports errors).
  unsynced_ += done;
  if (!failed_ && unsynced_ >= kWritebackBytes) {
    sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    unsynced_ = 0;
  }
  return !failed_;
}

bool OutputFile::Commit(std::string& error) {
  if (fd_ < 0) {
    error = error_.empty() ? "no file open" : error_;
    return false;
  }
  // A rewrite in place ends where the new report ends.
  off_t length = 0;
  if (!Flush() ||
      (inPlace_ && ((length = lseek(fd_, 0, SEEK_CUR)) < 0 || ftruncate(fd_, length) != 0)) ||
      fsync(fd_) != 0) {
    if (!failed_) error_ = std::string("cannot write ") + target_ + ": " + std::strerror(errno);
    failed_ = true;
    Rollback();
    error = error_;
    return false;
  }
  int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) {
    int err = errno;
    // The descriptor is gone: undo the append by name.
    if (append_ && created_) {
      unlink(target_.c_str());
    } else if (append_) {
      [[maybe_unused]] int ignored = truncate(target_.c_str(), off_t(oldLength_));
    }
    Fail("cannot write " + target_, err);
    error = error_;
    return false;
  }
  if (!append_ && !inPlace_) {
    if (rename(temp_.c_str(), target_.c_str()) != 0) {
      Fail("cannot replace " + target_, errno);
      error = error_;
      return false;
    }
    temp_.clear();
    SyncDirectory(DirectoryOf(target_));
  }
  return true;
}

}  // namespace platform

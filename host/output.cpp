#include "host/output.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "host/internal.h"

namespace host {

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

// The temporary of a report is ".NAME.zuk-PID-XXXXXX" beside it: the pid of the
// writer, which holds a lock on it while it writes, tells a temporary left by a
// writer that was killed from one still being written. It is reached from the
// directory, so that a report path as long as the host allows still has one.
std::string TemporaryPrefix(const std::string& target) {
  return "." + BaseOf(target).substr(0, kTempBaseMax) + ".zuk-";
}

constexpr char kNameCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// A new temporary in `dir` (opened with O_PATH) named `prefix`, the pid and six
// random characters; -1 and errno when none can be made. `name` is its name.
int CreateTemporary(int dir, const std::string& prefix, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) return -1;
    name = prefix + std::to_string(getpid()) + "-";
    for (const unsigned char r : random) name += kNameCharacters[r % (sizeof kNameCharacters - 1)];
    const int fd =
        openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The writer's pid when `name` (an entry of the report's directory) has the
// form of the report's temporary, after `prefix` (TemporaryPrefix).
std::optional<pid_t> TemporaryWriter(std::string_view name, std::string_view prefix) {
  constexpr size_t kSuffix = 7;  // "-XXXXXX"
  if (name.size() < prefix.size() + 1 + kSuffix || name.substr(0, prefix.size()) != prefix)
    return std::nullopt;
  const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - kSuffix);
  const std::string_view suffix = name.substr(name.size() - kSuffix);
  if (digits.size() > 9 || suffix[0] != '-') return std::nullopt;
  pid_t pid = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    pid = pid * 10 + (c - '0');
  }
  for (const char c : suffix.substr(1))
    if (!std::isalnum(static_cast<unsigned char>(c))) return std::nullopt;
  return pid > 0 ? std::optional<pid_t>(pid) : std::nullopt;
}

// A temporary that a killed writer left beside the report goes: only one of
// the report's own form, a plain file of this user with no other name, whose
// writer's pid is no live process and which nobody holds locked (a writer with
// a pid of another namespace still holds its lock).
void RemoveStaleTemporaries(const std::string& target) {
  const std::string prefix = TemporaryPrefix(target);
  const int dir = open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  DIR* listing = fdopendir(dir);
  if (listing == nullptr) {
    close(dir);
    return;
  }
  while (const dirent* entry = readdir(listing)) {
    const std::optional<pid_t> writer = TemporaryWriter(entry->d_name, prefix);
    if (!writer || kill(*writer, 0) == 0 || errno != ESRCH) continue;
    struct stat st;
    if (fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != geteuid() || st.st_nlink != 1)
      continue;
    const int fd =
        openat(dir, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) continue;
    struct stat opened;
    if (fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino &&
        flock(fd, LOCK_EX | LOCK_NB) == 0)
      unlinkat(dir, entry->d_name, 0);
    close(fd);
  }
  closedir(listing);  // closes `dir` too
}

mode_t NewFileMode() {
  mode_t mask = umask(0);  // umask can only be read by setting it
  umask(mask);
  return 0666 & ~mask;
}

std::string TemporaryDirectory() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && dir[0] == '/' ? dir : "/tmp";
}

// Copies `length` bytes from the start of `from` to the start of `to`; 0 or the
// error.
int CopyBytes(int from, int to, uint64_t length) {
  std::vector<char> buffer(kWriteBufferBytes);
  for (uint64_t at = 0; at < length;) {
    const ssize_t got =
        pread(from, buffer.data(), std::min<uint64_t>(buffer.size(), length - at), off_t(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got < 0 ? errno : EIO;  // shorter than it was
    for (ssize_t put = 0; put < got;) {
      const ssize_t n = pwrite(to, buffer.data() + put, size_t(got - put), off_t(at) + put);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      put += n;
    }
    at += uint64_t(got);
  }
  return 0;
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
  if (fd_ >= 0 && inPlace_ && touched_) RestoreOldBytes(fd_);
  if (saved_ >= 0) close(saved_);
  saved_ = -1;
  if (fd_ >= 0 && append_) {
    if (created_) {
      unlink(target_.c_str());
    } else {
      [[maybe_unused]] int ignored = ftruncate(fd_, off_t(oldLength_));
    }
  }
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temp_.empty()) unlinkat(dirFd_, temp_.c_str(), 0);
  temp_.clear();
  if (dirFd_ >= 0) close(dirFd_);
  dirFd_ = -1;
  pending_.clear();
}

bool OutputFile::Open(const std::string& hostPath, bool append, std::string& error) {
  Rollback();
  failed_ = created_ = inPlace_ = touched_ = false;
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
  RemoveStaleTemporaries(hostPath);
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
  dirFd_ = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::string name;
  int fd = dirFd_ < 0 ? -1 : CreateTemporary(dirFd_, TemporaryPrefix(target_), name);
  if (fd >= 0) flock(fd, LOCK_EX | LOCK_NB);  // a new file: nobody else holds it
  if (fd < 0) {
    // A directory that takes no new file may still hold a writable report.
    if (exists) return OpenInPlace(error);
    Fail("cannot create a file in " + dir, errno);
    error = error_;
    return false;
  }
  fd_ = fd;
  temp_ = name;
  if (!exists) {
    if (fchmod(fd_, NewFileMode()) == 0) return true;
    Fail("cannot set the mode of " + dir + "/" + temp_, errno);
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
  unlinkat(dirFd_, temp_.c_str(), 0);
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

// Read as well as written: the old bytes are copied aside first, so that a
// failed rewrite (a full disk, a write error) can put them back.
bool OutputFile::OpenInPlace(std::string& error) {
  const int flags = O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
  const int fd = open(target_.c_str(), flags);
  std::string what = "cannot write " + target_;
  if (fd < 0 && errno == EACCES && access(target_.c_str(), W_OK) == 0) {
    what = "cannot read " + target_ + ", so its old bytes could not be kept while it is rewritten";
    errno = EACCES;
  }
  if (!TakeTarget(fd, 0, what, error)) return false;
  if (!SaveOldBytes(error)) return false;
  inPlace_ = true;
  return true;
}

// The copy lives in an unnamed file in TMPDIR, else in memory: nothing is left
// behind whatever way the program ends.
bool OutputFile::SaveOldBytes(std::string& error) {
  saved_ = open(TemporaryDirectory().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  int err = saved_ >= 0 ? CopyBytes(fd_, saved_, oldLength_) : errno;
  if (err != 0) {
    if (saved_ >= 0) close(saved_);
    saved_ = memfd_create("zuk-old-report", MFD_CLOEXEC);
    err = saved_ >= 0 ? CopyBytes(fd_, saved_, oldLength_) : errno;
  }
  if (err == 0) return true;
  Fail("cannot keep a copy of " + target_ + " while it is rewritten", err);
  error = error_;
  return false;
}

void OutputFile::RestoreOldBytes(int fd) {
  // The file held these bytes before: they fit where they were.
  int err = fd < 0 ? errno : CopyBytes(saved_, fd, oldLength_);
  if (err == 0 && ftruncate(fd, off_t(oldLength_)) != 0) err = errno;
  if (err == 0 && fsync(fd) != 0) err = errno;
  touched_ = false;
  if (err == 0) {
    error_ += "; the old report is kept";
    return;
  }
  error_ += std::string("; the old report could not be put back (") + std::strerror(err) + ")";
  std::string name =
      TemporaryDirectory() + "/zuk-old-" + BaseOf(target_).substr(0, kTempBaseMax) + "-XXXXXX";
  const int keep = mkostemp(name.data(), O_CLOEXEC);
  if (keep >= 0 && CopyBytes(saved_, keep, oldLength_) == 0 && fsync(keep) == 0)
    error_ += ", its bytes are in " + name;
  else if (keep >= 0)
    unlink(name.c_str());
  if (keep >= 0) close(keep);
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
    touched_ = true;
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
    // The descriptor is gone: undo the append, or put the old bytes back, by name.
    error_ = std::string("cannot write ") + target_ + ": " + std::strerror(err);
    if (append_ && created_) {
      unlink(target_.c_str());
    } else if (append_) {
      [[maybe_unused]] int ignored = truncate(target_.c_str(), off_t(oldLength_));
    } else if (inPlace_) {
      const int again = open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
      RestoreOldBytes(again);
      if (again >= 0) close(again);
    }
    const std::string why = error_;
    HostFail(err);
    Rollback();
    failed_ = true;
    error = error_ = why;
    return false;
  }
  if (saved_ >= 0) close(saved_);
  saved_ = -1;
  if (!append_ && !inPlace_) {
    if (renameat(dirFd_, temp_.c_str(), dirFd_, BaseOf(target_).c_str()) != 0) {
      Fail("cannot replace " + target_, errno);
      error = error_;
      return false;
    }
    temp_.clear();
    close(dirFd_);
    dirFd_ = -1;
    SyncDirectory(DirectoryOf(target_));
  }
  return true;
}

}  // namespace host

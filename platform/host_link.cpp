#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/host_dirs.h"
#include "platform/host_files.h"
#include "platform/host_internal.h"
#include "platform/reclaim.h"

namespace platform {
namespace {

std::atomic<unsigned> temporaryCounter{0};

// A short name of our own beside the target: never a user's name, whatever its length.
std::string TemporaryName() {
  return ".zuk-link-" + std::to_string(getpid()) + "-" + std::to_string(temporaryCounter++);
}

// A second name for the open file. AT_EMPTY_PATH needs a capability; the
// descriptor's /proc entry does the same for everyone else.
bool LinkOpenFile(int fd, int dirFd, const std::string& name) {
  if (linkat(fd, "", dirFd, name.c_str(), AT_EMPTY_PATH) == 0) return true;
  if (errno == EEXIST) return false;
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, proc.c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool CloneUnsupported(int err) {
  return err == EOPNOTSUPP || err == EINVAL || err == EXDEV || err == ENOTTY || err == EBADF;
}

// A clone of the open file that looks like the target: its mode, owner and times.
LinkOutcome CloneOpenFile(int fd, int dirFd, const std::string& name, const struct stat& like,
                          bool& nameTaken) {
  const int clone =
      openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
             like.st_mode & 07777);
  if (clone < 0) {
    const int err = errno;
    nameTaken = err == EEXIST;
    return HostFail(err), LinkOutcome::Failed;
  }
  LinkOutcome outcome = LinkOutcome::Linked;
  if (ioctl(clone, FICLONE, fd) != 0) {
    const int err = errno;
    outcome = CloneUnsupported(err) ? LinkOutcome::Unsupported : LinkOutcome::Failed;
    HostFail(err);
  } else {
    // Only root may give the clone another owner; anyone may keep the target's mode and times.
    if (fchown(clone, like.st_uid, like.st_gid) != 0 && errno != EPERM)
      outcome = LinkOutcome::Failed;
    const struct timespec times[2] = {like.st_atim, like.st_mtim};
    if (fchmod(clone, like.st_mode & 07777) != 0 || futimens(clone, times) != 0)
      outcome = LinkOutcome::Failed;
  }
  close(clone);
  if (outcome != LinkOutcome::Linked) unlinkat(dirFd, name.c_str(), 0);
  return outcome;
}

// Makes the temporary name: a hard link or a clone. Tries a few names when one is taken.
LinkOutcome MakeTemporary(const File& kept, int dirFd, const struct stat& target, LinkKind kind,
                          std::string& name) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    name = TemporaryName();
    if (kind == LinkKind::Clone) {
      bool nameTaken = false;
      const LinkOutcome outcome = CloneOpenFile(kept.fd(), dirFd, name, target, nameTaken);
      if (nameTaken) continue;
      return outcome;
    }
    if (LinkOpenFile(kept.fd(), dirFd, name)) return LinkOutcome::Linked;
    const int err = errno;
    if (err != EEXIST) return HostFail(err), LinkOutcome::Failed;
  }
  return HostFail(EEXIST), LinkOutcome::Failed;
}

LinkOutcome FromReach(DeleteOutcome outcome) {
  return outcome == DeleteOutcome::Changed ? LinkOutcome::Changed : LinkOutcome::Failed;
}

}  // namespace

bool OpenFileIsScanned(const File& file, const FileIdentity& expected) {
  struct stat st;
  if (!file.IsOpen() || fstat(file.fd(), &st) != 0) return false;
  return S_ISREG(st.st_mode) && StillScannedFile(st, expected);
}

LinkOutcome ReplaceByLink(const File& kept, const FileIdentity& keptExpected,
                          const HostPath& target, const FileIdentity& expected, LinkKind kind) {
  DirHandle dir;
  struct stat st;
  if (const auto refused = ReachScannedFile(target, expected, dir, st)) return FromReach(*refused);
  struct stat keptStat;
  if (!kept.IsOpen() || fstat(kept.fd(), &keptStat) != 0)
    return HostFail(errno), LinkOutcome::Failed;
  if (!S_ISREG(keptStat.st_mode) || !StillScannedFile(keptStat, keptExpected))
    return LinkOutcome::KeptChanged;
  if (keptStat.st_dev != st.st_dev) return LinkOutcome::OtherFileSystem;
  // Two names of one file already share their blocks: nothing to do.
  if (keptStat.st_ino == st.st_ino) return LinkOutcome::Linked;
  if (ReadOnlyFileSystem(dir.fd()) || !UserCanWrite(st)) return LinkOutcome::Protected;
  std::string temporary;
  const LinkOutcome made = MakeTemporary(kept, dir.fd(), st, kind, temporary);
  if (made != LinkOutcome::Linked) return made;
  // The last look before the swap, in the directory the rename works in: the
  // target must still be the file compared.
  const char* name = target.parts.back().c_str();
  if (fstatat(dir.fd(), name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
      !StillScannedFile(st, expected)) {
    unlinkat(dir.fd(), temporary.c_str(), 0);
    return LinkOutcome::Changed;
  }
  if (renameat(dir.fd(), temporary.c_str(), dir.fd(), name) != 0) {
    HostFail(errno);
    unlinkat(dir.fd(), temporary.c_str(), 0);
    return LinkOutcome::Failed;
  }
  return LinkOutcome::Linked;
}

}  // namespace platform

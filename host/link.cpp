#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <new>
#include <optional>
#include <string>

#include "host/dirs.h"
#include "host/files.h"
#include "host/internal.h"
#include "host/process.h"
#include "host/reclaim.h"
#include "host/testing.h"

namespace host {
namespace {

// A short name of our own beside the target: never a user's name, whatever its length.
std::string TemporaryName() {
  return ".zuk-link-" + std::to_string(getpid()) + "-" + std::to_string(thisProcess.temporaries++);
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

// An open file that is still the one scanned, its status in `now`.
bool StillScannedOpen(const File& file, const FileIdentity& expected, struct stat& now) {
  return fstat(file.fd(), &now) == 0 && S_ISREG(now.st_mode) && StillScannedFile(now, expected);
}

LinkOutcome FromReach(DeleteOutcome outcome) {
  return outcome == DeleteOutcome::Changed ? LinkOutcome::Changed : LinkOutcome::Failed;
}

}  // namespace

bool OpenFileIsScanned(const File& file, const FileIdentity& expected) {
  struct stat st;
  return file.IsOpen() && StillScannedOpen(file, expected, st);
}

namespace {

bool SameFigures(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         MtimeNs(a) == MtimeNs(b) && CtimeNs(a) == CtimeNs(b);
}

// Size and modification time as scanned: what the program's own links and
// renames leave alone, while they move the change time.
bool SameContentFigures(const struct stat& st, const FileIdentity& expected) {
  return S_ISREG(st.st_mode) && uint64_t(st.st_dev) == expected.device &&
         uint64_t(st.st_ino) == expected.inode && uint64_t(st.st_size) == expected.size &&
         MtimeNs(st) == expected.mtimeNs;
}

// The tagged file's own inode, open and under a second name of ours from
// before the swap until it is sure; put back under its name when not.
struct Held {
  File file;
  std::string name;
  struct stat st {};
};

// The kept copy right before and right after each step: a hard link to it
// moves its change time, a clone leaves it alone.
bool KeptStill(const File& kept, const FileIdentity& expected, LinkKind kind, struct stat& now) {
  if (fstat(kept.fd(), &now) != 0) return false;
  return kind == LinkKind::Clone ? S_ISREG(now.st_mode) && StillScannedFile(now, expected)
                                 : SameContentFigures(now, expected);
}

// The tagged file reached as scanned (its directory in `dir`, its status in
// `st`) and the kept copy's status in `keptStat`; an outcome when either fails.
std::optional<LinkOutcome> ReachBoth(const File& kept, const HostPath& target,
                                     const FileIdentity& expected, DirHandle& dir, struct stat& st,
                                     struct stat& keptStat) {
  if (const auto refused = ReachScannedFile(target, expected, dir, st)) return FromReach(*refused);
  if (!kept.IsOpen() || fstat(kept.fd(), &keptStat) != 0) {
    HostFail(errno);
    return LinkOutcome::Failed;
  }
  return std::nullopt;
}

// After the swap: both inodes must still hold what was compared.
bool SwapSure(const Held& held, const File& kept, const FileIdentity& keptExpected,
              const FileIdentity& expected, LinkKind kind) {
  struct stat st;
  if (fstat(held.file.fd(), &st) != 0 || !SameContentFigures(st, expected)) return false;
  return KeptStill(kept, keptExpected, kind, st);
}

}  // namespace

LinkOutcome ReplaceByLink(const File& kept, const FileIdentity& keptExpected,
                          const HostPath& target, const FileIdentity& expected, LinkKind kind) {
  DirHandle dir;
  struct stat st, keptStat;
  if (const auto refused = ReachBoth(kept, target, expected, dir, st, keptStat)) return *refused;
  if (!S_ISREG(keptStat.st_mode) || !StillScannedFile(keptStat, keptExpected))
    return LinkOutcome::KeptChanged;
  if (keptStat.st_dev != st.st_dev) return LinkOutcome::OtherFileSystem;
  // Two names of one file already share their blocks: nothing to do.
  if (keptStat.st_ino == st.st_ino) return LinkOutcome::Linked;
  if (ReadOnlyFileSystem(dir.fd()) || !UserCanWrite(st)) return LinkOutcome::Protected;
  const char* name = target.parts.back().c_str();
  Held held;
  if (!OpenDirectoryFile(dir, name, held.file)) return LinkOutcome::Failed;
  if (!StillScannedOpen(held.file, expected, held.st)) return LinkOutcome::Changed;
  const LinkOutcome holding = MakeTemporary(held.file, dir.fd(), st, LinkKind::Hard, held.name);
  if (holding != LinkOutcome::Linked) return holding;
  auto release = [&](LinkOutcome outcome) {
    unlinkat(dir.fd(), held.name.c_str(), 0);
    return outcome;
  };
  // The second name moved the change time; nothing else may have changed.
  if (fstat(held.file.fd(), &held.st) != 0 || !SameContentFigures(held.st, expected))
    return release(LinkOutcome::Changed);
  AtLinkStep(LinkStep::Held);
  // Right before the link: the kept copy is still the file compared.
  if (!StillScannedOpen(kept, keptExpected, keptStat)) return release(LinkOutcome::KeptChanged);
  std::string temporary;
  const LinkOutcome made = MakeTemporary(kept, dir.fd(), st, kind, temporary);
  if (made != LinkOutcome::Linked) return release(made);
  auto drop = [&](LinkOutcome outcome) {
    unlinkat(dir.fd(), temporary.c_str(), 0);
    return release(outcome);
  };
  struct stat keptLinked;
  if (!KeptStill(kept, keptExpected, kind, keptLinked)) return drop(LinkOutcome::KeptChanged);
  AtLinkStep(LinkStep::Linked);
  // The last look before the swap, in the directory the rename works in: the
  // kept copy and the name exactly as the program left them.
  struct stat now;
  if (fstat(kept.fd(), &now) != 0 || !SameFigures(now, keptLinked))
    return drop(LinkOutcome::KeptChanged);
  if (fstatat(dir.fd(), name, &now, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(now.st_mode) ||
      !SameFigures(now, held.st))
    return drop(LinkOutcome::Changed);
  if (renameat(dir.fd(), temporary.c_str(), dir.fd(), name) != 0) {
    HostFail(errno);
    return drop(LinkOutcome::Failed);
  }
  AtLinkStep(LinkStep::Swapped);
  if (SwapSure(held, kept, keptExpected, expected, kind)) return release(LinkOutcome::Linked);
  // A write landed during the swap: the tagged file's inode, with it, goes back.
  if (renameat(dir.fd(), held.name.c_str(), dir.fd(), name) != 0) {
    HostFail(errno);
    return LinkOutcome::Failed;  // it stays under the second name rather than be lost
  }
  return LinkOutcome::PutBack;
}

namespace {

// The most one call asks to share. Kernels cap a call's length (btrfs once at
// 16 MiB, the VFS at 1 GiB) and hold both files locked while they compare it:
// short steps keep other readers and writers waiting briefly.
constexpr uint64_t kShareStep = uint64_t(16) << 20;

// Where the file system has no way to share blocks (ext4, tmpfs: the ioctl
// itself), or refuses it for this pair (NFS: a per-file status).
bool ShareUnsupported(int err) {
  return err == EOPNOTSUPP || err == EINVAL || err == EXDEV || err == ENOTTY;
}

// One FIDEDUPERANGE request with room for its single destination.
class ShareRequest {
 public:
  ShareRequest() : range_(new (bytes_.data()) file_dedupe_range{}) { range_->dest_count = 1; }
  ShareRequest(const ShareRequest&) = delete;  // range_ points into this object's own bytes
  ShareRequest& operator=(const ShareRequest&) = delete;
  // Asks the kernel to share [offset, offset + length) of `target` with the
  // same range of `kept`; false with errno when the call itself fails.
  bool Share(int kept, int target, uint64_t offset, uint64_t length) {
    range_->src_offset = offset;
    range_->src_length = length;
    range_->info[0] = file_dedupe_range_info{};
    range_->info[0].dest_fd = target;
    range_->info[0].dest_offset = offset;
    return ioctl(kept, FIDEDUPERANGE, range_) == 0;
  }
  int32_t status() const { return range_->info[0].status; }
  uint64_t shared() const { return range_->info[0].bytes_deduped; }

 private:
  alignas(file_dedupe_range) std::array<unsigned char, sizeof(file_dedupe_range) +
                                                           sizeof(file_dedupe_range_info)> bytes_{};
  file_dedupe_range* range_;
};

// Before each further range and at the end: the kernel's sharing leaves size
// and modification time alone, so a change in them is someone else's write.
LinkOutcome StillAsCompared(const File& kept, const FileIdentity& keptExpected, const File& target,
                            const FileIdentity& expected) {
  struct stat st;
  if (fstat(kept.fd(), &st) != 0 || !SameContentFigures(st, keptExpected))
    return LinkOutcome::KeptChanged;
  if (fstat(target.fd(), &st) != 0 || !SameContentFigures(st, expected))
    return LinkOutcome::Changed;
  return LinkOutcome::Linked;
}

LinkOutcome FromShareError(int err) {
  HostFail(err);
  if (ShareUnsupported(err)) return LinkOutcome::Unsupported;
  return err == EPERM || err == EACCES || err == EROFS ? LinkOutcome::Protected
                                                       : LinkOutcome::Failed;
}

}  // namespace

LinkOutcome ShareBlocks(const File& kept, const FileIdentity& keptExpected, const HostPath& target,
                        const FileIdentity& expected) {
  AtLinkStep(LinkStep::Compared);
  DirHandle dir;
  struct stat st, keptStat;
  if (const auto refused = ReachBoth(kept, target, expected, dir, st, keptStat)) return *refused;
  if (keptStat.st_dev != st.st_dev) return LinkOutcome::OtherFileSystem;
  if (keptStat.st_ino == st.st_ino) return LinkOutcome::Linked;
  if (ReadOnlyFileSystem(dir.fd()) || !UserCanWrite(st)) return LinkOutcome::Protected;
  // Read-only is enough: the kernel lets whoever may write the file share its
  // blocks, and nothing is ever written through this descriptor.
  File file;
  if (!OpenDirectoryFile(dir, target.parts.back(), file)) return LinkOutcome::Failed;
  if (!StillScannedOpen(file, expected, st)) return LinkOutcome::Changed;
  // Right before the first range: the kept copy is still the very file scanned.
  if (!StillScannedOpen(kept, keptExpected, keptStat)) return LinkOutcome::KeptChanged;
  ShareRequest request;
  uint64_t offset = 0;
  // One call even for an empty file: it tells whether the file system can share.
  do {
    if (offset > 0) {
      const LinkOutcome still = StillAsCompared(kept, keptExpected, file, expected);
      if (still != LinkOutcome::Linked) return still;
    }
    AtLinkStep(LinkStep::Sharing);
    const uint64_t length = std::min(kShareStep, expected.size - offset);
    const bool called = request.Share(kept.fd(), file.fd(), offset, length);
    const int err = !called ? errno : request.status() < 0 ? -request.status() : EIO;
    if (!called || request.status() != FILE_DEDUPE_RANGE_SAME) {
      // A write by someone else explains a refusal best; else the kernel's reason.
      const LinkOutcome still = StillAsCompared(kept, keptExpected, file, expected);
      if (still != LinkOutcome::Linked) return still;
      if (called && request.status() == FILE_DEDUPE_RANGE_DIFFERS) return LinkOutcome::Different;
      return FromShareError(err);
    }
    // The kernel may share less than asked (it shortens a range to whole
    // blocks); the rest is asked again. Nothing shared of a range is a fault.
    if (request.shared() == 0 && length > 0) return HostFail(EIO), LinkOutcome::Failed;
    offset += std::min(request.shared(), length);
  } while (offset < expected.size);
  return StillAsCompared(kept, keptExpected, file, expected);
}

}  // namespace host

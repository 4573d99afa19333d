#include "host/dirs.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>

#include "host/drives.h"
#include "host/internal.h"
#include "host/limits.h"
#include "host/system.h"

namespace host {

namespace {

// File systems that hold kernel state rather than files: never walked.
constexpr unsigned long kPseudoMagic[] = {
    0x9fa0,      // proc
    0x62656572,  // sysfs
    0x1cd1,      // devpts
    0x27e0eb,    // cgroup
    0x63677270,  // cgroup2
    0x64626720,  // debugfs
    0x74726163,  // tracefs
    0x73636673,  // securityfs
    0x19800202,  // mqueue
    0x0187,      // autofs
    0x6165676c,  // pstore
    0xcafe4a11,  // bpf
    0x62656570,  // configfs
    0x65735543,  // fusectl
    0x958458f6,  // hugetlbfs
    0x42494e4d,  // binfmt_misc
    0xde5e81e4,  // efivarfs
    0x67596969,  // rpc_pipefs
    0x6e736673,  // nsfs
    0xf97cff8c,  // selinuxfs
    0x43415d53,  // smackfs
};

// The record layout getdents64 fills in.
struct LinuxDirent64 {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

constexpr size_t kDirentBufferBytes = 64 * 1024;

// Adds one listed name with its lstat figures; false on a device error.
bool AddEntry(int dirFd, const char* name, bool readOnlyFs, std::vector<HostEntry>& out) {
  struct stat st;
  if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    int err = errno;
    // Vanished since the listing, or not searchable: left out quietly.
    return !IsDeviceKind(err) || HostFail(err);
  }
  HostEntry& entry = out.emplace_back();
  entry.name = name;
  entry.kind = S_ISREG(st.st_mode)   ? EntryKind::File
               : S_ISDIR(st.st_mode) ? EntryKind::Directory
                                     : EntryKind::Other;
  entry.attributes = AttributesOf(st, entry.name, readOnlyFs);
  entry.size = S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0;
  entry.device = uint64_t(st.st_dev);
  entry.inode = uint64_t(st.st_ino);
  entry.mtimeNs = MtimeNs(st);
  entry.links = st.st_nlink > UINT32_MAX ? UINT32_MAX : uint32_t(st.st_nlink);
  entry.ctimeNs = CtimeNs(st);
  return true;
}

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

DirHandle::DirHandle(int fd) : fd_(fd) {}

DirHandle::DirHandle(DirHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DirHandle& DirHandle::operator=(DirHandle&& other) noexcept {
  std::swap(fd_, other.fd_);
  return *this;
}

DirHandle::~DirHandle() {
  if (fd_ >= 0) close(fd_);
}

int OpenRootPath(const std::string& root) {
  // The root was recorded as a real path: a link put in place of any of its
  // directories is refused.
  struct open_how how {};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  int fd = static_cast<int>(syscall(SYS_openat2, AT_FDCWD, root.c_str(), &how, sizeof how));
  if (fd < 0 && (errno == ENOSYS || errno == EPERM || errno == E2BIG))
    fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  return fd;
}

DirHandle OpenDriveRoot(int drive) {
  if (!DriveExists(drive)) {
    HostFail(ENOENT);
    return {};
  }
  if (InjectedOpenFault(false)) return {};
  // Every open starts from the directory held since start-up, so a drive
  // directory moved or swapped for a link later leads nowhere else. A handle
  // of its own keeps each reader's position apart.
  const int held = HeldDriveRoot(drive);
  const int fd = held < 0 ? -1 : openat(held, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) HostFail(errno);
  return DirHandle(fd);
}

namespace {

// Resolves `path` below `base` in one call, refusing every link; -1 with errno.
int OpenBeneath(int base, const std::string& path) {
  struct open_how how {};
  how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
  return static_cast<int>(syscall(SYS_openat2, base, path.c_str(), &how, sizeof how));
}

// Paths handed to the kernel at once stay well below its path-length limit.
constexpr size_t kStepBytes = 2048;

}  // namespace

DirHandle OpenDirectoryBelow(const DirHandle& base, const std::vector<std::string_view>& names) {
  if (!base.valid()) {
    HostFail(EBADF);
    return {};
  }
  for (std::string_view name : names) {
    if (!IsPlainName(name)) {
      HostFail(EINVAL);
      return {};
    }
  }
  if (InjectedOpenFault(false)) return {};
  DirHandle dir;
  const DirHandle* from = &base;
  size_t next = 0;
  do {
    const size_t stepStart = next;
    std::string path;
    while (next < names.size() && (path.empty() || path.size() + names[next].size() < kStepBytes)) {
      if (!path.empty()) path += '/';
      path += names[next++];
    }
    if (path.empty()) path = ".";
    int fd = OpenBeneath(from->fd(), path);
    if (fd < 0 && (errno == ENOSYS || errno == EPERM || errno == E2BIG)) {
      // An older kernel: one level at a time.
      if (stepStart == names.size()) return OpenSubdirectory(*from, ".");
      DirHandle step = OpenSubdirectory(*from, names[stepStart]);
      for (size_t k = stepStart + 1; k < names.size() && step.valid(); ++k)
        step = OpenSubdirectory(step, names[k]);
      return step;
    }
    if (fd < 0) {
      HostFail(errno == EXDEV ? ELOOP : errno);
      return {};
    }
    dir = DirHandle(fd);
    from = &dir;
  } while (next < names.size());
  return dir;
}

size_t RaiseOpenFileLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur < limit.rlim_max) {
    rlim_t wanted = limit.rlim_max == RLIM_INFINITY ? 1 << 20 : limit.rlim_max;
    rlimit raised = limit;
    raised.rlim_cur = wanted;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? size_t{1} << 20 : static_cast<size_t>(limit.rlim_cur);
}

DirHandle OpenSubdirectory(const DirHandle& parent, std::string_view name) {
  if (!parent.valid() || !IsPlainName(name)) {
    HostFail(parent.valid() ? EINVAL : EBADF);
    return {};
  }
  if (InjectedOpenFault(false)) return {};
  std::string n(name);
  int fd = openat(parent.fd(), n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) HostFail(errno);
  return DirHandle(fd);
}

bool DirectoryIdentity(const DirHandle& dir, uint64_t& device, uint64_t& inode) {
  struct stat st;
  if (!dir.valid()) return HostFail(EBADF);
  if (fstat(dir.fd(), &st) != 0) return HostFail(errno);
  device = uint64_t(st.st_dev);
  inode = uint64_t(st.st_ino);
  return true;
}

bool IsPseudoFileSystem(const DirHandle& dir) {
  struct statfs fs;
  if (!dir.valid() || fstatfs(dir.fd(), &fs) != 0) return false;
  for (unsigned long magic : kPseudoMagic) {
    if ((unsigned long)fs.f_type == magic) return true;
  }
  return false;
}

bool DirectoryIdentity(const DirHandle& dir, uint64_t& device, uint64_t& inode, uint64_t& mount) {
  struct statx stx;
  if (!dir.valid()) return HostFail(EBADF);
  if (statx(dir.fd(), "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID, &stx) != 0) {
    mount = 0;
    return DirectoryIdentity(dir, device, inode);
  }
  device = uint64_t(makedev(stx.stx_dev_major, stx.stx_dev_minor));
  inode = uint64_t(stx.stx_ino);
  mount = (stx.stx_mask & STATX_MNT_ID) != 0 ? uint64_t(stx.stx_mnt_id) : 0;
  return true;
}

bool ReadOnlyMount(const DirHandle& dir) { return dir.valid() && ReadOnlyFileSystem(dir.fd()); }

namespace {

bool ListFromStart(const DirHandle& dir, std::vector<HostEntry>& out, bool readOnlyFs) {
  // On the stack: a thread_local buffer needs a destructor registered per thread,
  // which glibc turns into an abort when memory is short.
  alignas(8) char bytes[kDirentBufferBytes];
  for (;;) {
    long n = syscall(SYS_getdents64, dir.fd(), bytes, kDirentBufferBytes);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      out.clear();
      return HostFail(err);
    }
    if (n == 0) return true;
    for (long at = 0; at < n;) {
      auto* record = reinterpret_cast<LinuxDirent64*>(bytes + at);
      at += record->d_reclen;
      if (IsDotOrDotDot(record->d_name)) continue;
      if (!AddEntry(dir.fd(), record->d_name, readOnlyFs, out)) {
        out.clear();
        return false;
      }
    }
  }
}

}  // namespace

bool ReadDirectory(const DirHandle& dir, std::vector<HostEntry>& out) {
  out.clear();
  if (!dir.valid()) return HostFail(EBADF);
  if (InjectedFault()) return false;
  // From the start every time, so a handle can be listed again.
  if (lseek(dir.fd(), 0, SEEK_SET) < 0) return HostFail(errno);
  return ListFromStart(dir, out, ReadOnlyFileSystem(dir.fd()));
}

bool ReadOpenedDirectory(const DirHandle& dir, std::vector<HostEntry>& out, bool readOnlyFs) {
  out.clear();
  if (!dir.valid()) return HostFail(EBADF);
  if (InjectedFault()) return false;
  return ListFromStart(dir, out, readOnlyFs);
}

}  // namespace host

/*
 * Checks whether a directory tree holds exactly a given set of files, and removes the empty
 * directories of a tree. Both walks recurse from an open descriptor: ListEntries reads one level,
 * and OpenBelow steps down by name relative to the parent without following a link. The starting
 * directory's device number is passed down, so an entry of another file system fails the check and
 * is skipped by the removal. The check marks its matches in one shared Expected, which must be
 * sorted before the walk and is searched for gaps after it.
 */
#include "host/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <tuple>
#include <vector>

#include "host/internal.h"

namespace host {
namespace {

// Deeper trees are left to the file by file way.
constexpr int kMaxDepth = 256;

struct Entry {
  std::string name;
  struct stat st;
};

// The entries of an open directory (not "." or ".."), each as lstat sees it.
bool ListEntries(int fd, std::vector<Entry>& entries) {
  // closedir also closes the descriptor it was given, so it gets a copy and the caller's stays
  // open.
  const int copy = dup(fd);
  if (copy < 0) return HostFail(errno);
  DIR* dir = fdopendir(copy);
  if (dir == nullptr) {
    close(copy);
    return HostFail(errno);
  }
  rewinddir(dir);  // the copy shares its position with `fd`, which may have been read before
  bool ok = true;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    Entry e{name, {}};
    if (fstatat(fd, name.c_str(), &e.st, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = HostFail(errno);
      break;
    }
    entries.push_back(std::move(e));
  }
  closedir(dir);
  return ok;
}

int OpenBelow(int fd, const std::string& name) {
  return openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

struct Expected {
  std::vector<FileIdentity> files;  // sorted by device and inode
  // Parallel to the files: seen[i] is set once files[i] has been matched to a name.
  std::vector<bool> seen;
};

bool Key(const FileIdentity& a, const FileIdentity& b) {
  return std::tie(a.device, a.inode) < std::tie(b.device, b.inode);
}

// One expected name for this file, not yet matched.
bool Match(Expected& expected, const struct stat& st) {
  const FileIdentity probe{uint64_t(st.st_dev), uint64_t(st.st_ino)};
  // Hard links share device and inode, so equal keys form a run: with two entries for one inode,
  // the first name found takes the first, the second name the next, and a third finds none left
  // and fails.
  auto at = std::lower_bound(expected.files.begin(), expected.files.end(), probe, Key);
  for (; at != expected.files.end() && at->device == probe.device && at->inode == probe.inode;
       ++at) {
    const auto index = static_cast<size_t>(at - expected.files.begin());
    if (expected.seen[index]) continue;
    if (!StillScannedFile(st, *at)) return false;
    expected.seen[index] = true;
    return true;
  }
  return false;
}

bool HoldsOnly(int fd, uint64_t device, Expected& expected, int depth) {
  if (depth > kMaxDepth) return false;
  std::vector<Entry> entries;
  if (!ListEntries(fd, entries)) return false;
  for (const Entry& e : entries) {
    if (uint64_t(e.st.st_dev) != device) return false;
    if (S_ISREG(e.st.st_mode)) {
      if (!UserCanWrite(e.st) || !Match(expected, e.st)) return false;
    } else if (S_ISDIR(e.st.st_mode)) {
      const DirHandle below(OpenBelow(fd, e.name));
      if (!below.valid() || !HoldsOnly(below.fd(), device, expected, depth + 1)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Empties first: the subdirectories, then each that is now empty.
int RemoveEmptyBelow(int fd, uint64_t device, int depth) {
  if (depth > kMaxDepth) return 0;
  std::vector<Entry> entries;
  if (!ListEntries(fd, entries)) return 0;
  int removed = 0;
  // The listing is complete and closed by now, so removing entries cannot disturb it.
  for (const Entry& e : entries) {
    if (!S_ISDIR(e.st.st_mode) || uint64_t(e.st.st_dev) != device) continue;
    const DirHandle below(OpenBelow(fd, e.name));
    if (!below.valid()) continue;
    removed += RemoveEmptyBelow(below.fd(), device, depth + 1);
    // rmdir refuses a directory that holds anything.
    if (unlinkat(fd, e.name.c_str(), AT_REMOVEDIR) == 0) ++removed;
  }
  return removed;
}

}  // namespace

bool TreeHoldsOnly(const DirHandle& dir, std::span<const FileIdentity> expected) {
  struct stat st;
  if (!dir.valid() || fstat(dir.fd(), &st) != 0) return false;
  Expected want{{expected.begin(), expected.end()}, {}};
  std::sort(want.files.begin(), want.files.end(), Key);
  want.seen.assign(want.files.size(), false);
  if (!HoldsOnly(dir.fd(), uint64_t(st.st_dev), want, 0)) return false;
  // A flag still false is an expected file the walk did not meet; with nothing expected, a tree of
  // directories alone passes.
  return std::all_of(want.seen.begin(), want.seen.end(), [](bool seen) { return seen; });
}

int RemoveEmptyDirectories(const HostPath& dir) {
  const DirHandle self = OpenChain(dir.drive, dir.parts, dir.parts.size());
  struct stat st;
  if (!self.valid() || fstat(self.fd(), &st) != 0) return 0;
  int removed = RemoveEmptyBelow(self.fd(), uint64_t(st.st_dev), 0);
  // The directory itself goes by its name in the parent: a root has no such name, and ".." would
  // point elsewhere.
  if (dir.parts.empty() || !IsPlainName(dir.parts.back())) return removed;
  const DirHandle parent = OpenChain(dir.drive, dir.parts, dir.parts.size() - 1);
  if (parent.valid() && unlinkat(parent.fd(), dir.parts.back().c_str(), AT_REMOVEDIR) == 0)
    ++removed;
  return removed;
}

}  // namespace host

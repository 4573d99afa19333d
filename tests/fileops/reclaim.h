#pragma once
// Pieces the reclaiming tests share: a second file system mounted in a
// temporary tree, inode look-ups, a temporary XDG_DATA_HOME, and changes that
// only the change time shows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "scan/catalog.h"
#include "tests/harness/harness.h"

namespace zuktest {

// A tmpfs mounted on a directory of a tree (root only); unmounted at the end, so
// declare it after the tree it lives in.
class TmpfsMount {
 public:
  explicit TmpfsMount(const std::string& dir) : dir_(dir) {
    std::filesystem::create_directories(dir);
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "mode=0755") == 0)
      mounted_ = true;
    else
      why_ = std::string("no second file system: mounting a tmpfs failed: ") + std::strerror(errno);
  }
  ~TmpfsMount() {
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  std::string dir_, why_;
  bool mounted_ = false;
};

// A small Btrfs image loop-mounted on a directory of a tree (root and
// mkfs.btrfs needed): a file system that can clone. Declare it after the tree.
// The image is sparse; of 120M about 39 MiB hold data.
class CloningMount {
 public:
  CloningMount(const harness::TempTree& tree, const std::string& dir,
               const std::string& size = "120M")
      : dir_(tree.Abs(dir)) {
    const std::string image = tree.Abs(dir + ".img");
    std::filesystem::create_directories(dir_);
    if (std::system("command -v mkfs.btrfs >/dev/null 2>&1") != 0) {
      why_ = "mkfs.btrfs is not installed (btrfs-progs): no file system that clones";
      return;
    }
    const std::string make = "truncate -s " + size + " '" + image + "' && mkfs.btrfs -q '" + image +
                             "' >/dev/null 2>&1 && mount -o loop '" + image + "' '" + dir_ +
                             "' 2>/dev/null";
    mounted_ = std::system(make.c_str()) == 0;
    if (!mounted_) why_ = "a Btrfs image could not be loop-mounted (not root, or no loop device)";
  }
  ~CloningMount() {
    if (mounted_) umount2(dir_.c_str(), 0);
  }
  CloningMount(const CloningMount&) = delete;
  CloningMount& operator=(const CloningMount&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  std::string dir_, why_;
  bool mounted_ = false;
};

// The kernel stamps change times from a coarse clock: returns once a new change
// time differs from that of `rel`, so that the next change to it shows.
inline void WaitForTheChangeClock(harness::TempTree& tree, const std::string& rel) {
  struct stat before {
  }, probe{};
  if (::stat(tree.Abs(rel).c_str(), &before) != 0) return;
  do {
    tree.File("PROBE", "tick");
    if (::stat(tree.Abs("PROBE").c_str(), &probe) != 0) break;
  } while (probe.st_ctim.tv_sec == before.st_ctim.tv_sec &&
           probe.st_ctim.tv_nsec == before.st_ctim.tv_nsec);
  std::filesystem::remove(tree.Abs("PROBE"));
}

// Rewrites a file with bytes of the same size and puts its modification time
// back, as a careless copy tool or a restore does: only the change time moves.
inline void RewriteKeepingTheTime(harness::TempTree& tree, const std::string& rel,
                                  const std::string& bytes) {
  struct stat before {};
  ASSERT_EQ(::stat(tree.Abs(rel).c_str(), &before), 0);
  WaitForTheChangeClock(tree, rel);
  ASSERT_EQ(bytes.size(), uint64_t(before.st_size));
  tree.File(rel, bytes);  // in place: other names of the inode see it too
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, tree.Abs(rel).c_str(), times, 0), 0);
}

inline ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// XDG_DATA_HOME pointed at a directory for the life of the object.
class DataHome {
 public:
  explicit DataHome(const std::string& dir) {
    if (const char* old = std::getenv("XDG_DATA_HOME")) old_ = old;
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
  }
  ~DataHome() {
    if (old_)
      setenv("XDG_DATA_HOME", old_->c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
  }
  DataHome(const DataHome&) = delete;
  DataHome& operator=(const DataHome&) = delete;

 private:
  std::optional<std::string> old_;
};

}  // namespace zuktest

/*
 * Holds the process-wide state object and the checks shared by the directory and file code: plain
 * names, write permission, attribute bits, read-only mounts and nanosecond times. AttributesOf
 * relies on UserCanWrite, which compares a file's mode bits with credentials cached in
 * thisProcess. The cache is filled on first use, and a fork handler marks it stale so that a child
 * reads its own.
 */
#include <fcntl.h>
#include <pthread.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "host/dirs.h"
#include "host/internal.h"
#include "host/process.h"

namespace host {

constinit Process thisProcess;

namespace {

Credentials ReadCredentials() {
  Credentials c{geteuid(), getegid(), {}};
  int n = getgroups(0, nullptr);
  if (n > 0) {
    c.groups.resize(size_t(n));
    // The set can change between the two calls; on failure the list becomes empty, so its zeroed
    // slots are not taken for group 0.
    n = getgroups(n, c.groups.data());
    c.groups.resize(n > 0 ? size_t(n) : 0);
  }
  // UserCanWrite searches this list with binary_search, which needs it sorted.
  std::sort(c.groups.begin(), c.groups.end());
  return c;
}

const Credentials& OwnCredentials() {
  Process& p = thisProcess;
  std::call_once(p.credentialsRead, [&p] {
    pthread_atfork(nullptr, nullptr, [] { thisProcess.credentialsStale = true; });
    p.credentials = ReadCredentials();
  });
  if (p.credentialsStale.load(std::memory_order_relaxed) && p.credentialsStale.exchange(false))
    p.credentials = ReadCredentials();
  return p.credentials;
}

}  // namespace

bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

bool UserCanWrite(const struct stat& st) {
  const Credentials& c = OwnCredentials();
  if (c.uid == 0) return true;
  // The first class that matches decides: with mode 0466 the owner may not write, though group and
  // others may.
  if (st.st_uid == c.uid) return (st.st_mode & S_IWUSR) != 0;
  bool member =
      st.st_gid == c.gid || std::binary_search(c.groups.begin(), c.groups.end(), st.st_gid);
  if (member) return (st.st_mode & S_IWGRP) != 0;
  return (st.st_mode & S_IWOTH) != 0;
}

uint8_t AttributesOf(const struct stat& st, std::string_view name, bool readOnlyFs) {
  uint8_t attributes = 0;
  if (S_ISDIR(st.st_mode)) {
    attributes |= 0x10;
  } else if (readOnlyFs || !UserCanWrite(st)) {
    // A directory never gets this bit, even on a read-only file system.
    attributes |= 0x01;
  }
  if (S_ISREG(st.st_mode)) attributes |= 0x20;
  if (!name.empty() && name.front() == '.') attributes |= 0x02;
  return attributes;
}

bool ReadOnlyFileSystem(int fd) {
  struct statvfs vfs;
  return fstatvfs(fd, &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0;
}

DirHandle OpenChain(int drive, const std::vector<std::string>& parts, size_t count) {
  DirHandle dir = OpenDriveRoot(drive);
  // A failed step leaves an invalid handle, which ends the loop and is returned. `count` must not
  // exceed parts.size(); 0 gives the drive root.
  for (size_t i = 0; i < count && dir.valid(); ++i) dir = OpenSubdirectory(dir, parts[i]);
  return dir;
}

int64_t MtimeNs(const struct stat& st) {
  return int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

int64_t CtimeNs(const struct stat& st) {
  return int64_t(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
}

}  // namespace host

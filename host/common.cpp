#include <fcntl.h>
#include <pthread.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include "host/dirs.h"
#include "host/errors.h"
#include "host/internal.h"
#include "host/system.h"
#include "host/testing.h"

namespace host {

namespace {

thread_local int lastHostError = 0;
std::atomic<int> injectedError{0};
// Static initialisation runs on the main thread, before any worker exists.
const std::thread::id mainThread = std::this_thread::get_id();

struct Credentials {
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups;  // sorted, for a binary search per file
};

Credentials ReadCredentials() {
  Credentials c{geteuid(), getegid(), {}};
  int n = getgroups(0, nullptr);
  if (n > 0) {
    c.groups.resize(size_t(n));
    n = getgroups(n, c.groups.data());
    c.groups.resize(n > 0 ? size_t(n) : 0);
  }
  std::sort(c.groups.begin(), c.groups.end());
  return c;
}

// Read once, and again in a forked child, which may take another user's
// identity before it looks at a file.
std::atomic<bool> credentialsStale{false};

const Credentials& OwnCredentials() {
  static Credentials creds = [] {
    pthread_atfork(nullptr, nullptr, [] { credentialsStale = true; });
    return ReadCredentials();
  }();
  if (credentialsStale.load(std::memory_order_relaxed) && credentialsStale.exchange(false))
    creds = ReadCredentials();
  return creds;
}

}  // namespace

bool HostFail(int err) {
  lastHostError = err;
  if (std::this_thread::get_id() == mainThread) NoteHostError(err);
  return false;
}

int LastHostError() { return lastHostError; }

void InjectHostError(int err) { injectedError.store(err, std::memory_order_relaxed); }

// A pending injected fault, recorded like a real failure; 0 when none.
int InjectedFault() {
  int err = injectedError.load(std::memory_order_relaxed);
  if (err != 0) HostFail(err);
  return err;
}

namespace {

struct ShortageInjection {
  std::atomic<long> skip{0}, count{0};
};
ShortageInjection shortages[2];  // directories, files

}  // namespace

void InjectHandleShortage(bool files, int skip, int count) {
  ShortageInjection& s = shortages[files ? 1 : 0];
  s.count = 0;
  s.skip = skip;
  s.count = count;
}

int InjectedOpenFault(bool file) {
  const int err = InjectedFault();
  return err != 0 ? err : InjectedShortage(file);
}

int InjectedShortage(bool file) {
  ShortageInjection& s = shortages[file ? 1 : 0];
  long left = s.count.load(std::memory_order_relaxed);
  if (left == 0 || s.skip.fetch_sub(1) > 0) return 0;
  while (left != 0 && !(left < 0 || s.count.compare_exchange_weak(left, left - 1))) {
  }
  if (left == 0) return 0;
  HostFail(EMFILE);
  return EMFILE;
}

bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

bool UserCanWrite(const struct stat& st) {
  const Credentials& c = OwnCredentials();
  if (c.uid == 0) return true;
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

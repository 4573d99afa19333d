/*
 * Counts the processors this process may use: UsableCpus takes the affinity count and lowers it to
 * the tightest cgroup quota. On the quota side 0 means no limit, so a missing or unreadable cgroup
 * file leaves the affinity count standing. The job limit is only stored and returned here; it does
 * not lower UsableCpus.
 */
#include "host/cpus.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "host/process.h"

namespace host {

namespace {

unsigned AffinityCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  // Reached when the mask cannot be read, for example because the kernel's is larger than
  // cpu_set_t. hardware_concurrency may itself return 0 for unknown.
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

// Reads a small file into `text` (NUL-terminated); false when it cannot.
bool ReadSmallFile(const char* path, char* text, size_t size) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // One byte is kept for the NUL, so a longer file is cut short; an empty one counts as a failure.
  const ssize_t got = read(fd, text, size - 1);
  close(fd);
  if (got <= 0) return false;
  text[got] = '\0';
  return true;
}

// The tightest cpu.max quota from the process's cgroup (v2: the "0::/path"
// line of /proc/self/cgroup) up to the root. No allocation: this runs inside
// the walk, which may be short of memory.
unsigned QuotaCpus() {
  char groups[4096];
  if (!ReadSmallFile("/proc/self/cgroup", groups, sizeof groups)) return 0;
  const char* line = std::strstr(groups, "0::/");
  // The match must start a line: "10::/" contains the same text.
  if (line == nullptr || (line != groups && line[-1] != '\n')) return 0;
  char path[4096 + 32] = "/sys/fs/cgroup";
  size_t length = std::strlen(path);
  // Copying starts at the slash, so "0::/a/b" gives "/sys/fs/cgroup/a/b". The 16 spare bytes leave
  // room for "/cpu.max" and its NUL.
  for (const char* p = line + 3; *p != '\0' && *p != '\n' && length + 16 < sizeof path; ++p)
    path[length++] = *p;
  while (length > 0 && path[length - 1] == '/') --length;
  unsigned best = 0;
  // For "/a/b" this reads b, then a, then the cgroup root. A level without a quota is passed over,
  // since a parent's limit still binds.
  for (;;) {
    std::memcpy(path + length, "/cpu.max", 9);
    char quota[128];
    if (ReadSmallFile(path, quota, sizeof quota)) {
      const unsigned cpus = CpusFromQuota(quota);
      if (cpus != 0 && (best == 0 || cpus < best)) best = cpus;
    }
    // Cuts "/cpu.max" off again, so that the comparison and the search for the parent see the
    // directory alone.
    path[length] = '\0';
    if (std::strcmp(path, "/sys/fs/cgroup") == 0) break;
    char* slash = std::strrchr(path, '/');
    if (slash == nullptr) break;
    length = size_t(slash - path);
  }
  return best;
}

}  // namespace

unsigned CpusFromQuota(const char* cpuMax) {
  if (std::strncmp(cpuMax, "max", 3) == 0) return 0;
  char* end = nullptr;
  const unsigned long long quota = std::strtoull(cpuMax, &end, 10);
  if (end == cpuMax || quota == 0) return 0;
  unsigned long long period = std::strtoull(end, nullptr, 10);
  if (period == 0) period = 100000;
  // Rounds up: "150000 100000" gives 249999 / 100000 = 2, and "50000 100000" gives 1, not the 0
  // that means no quota.
  const unsigned long long cpus = (quota + period - 1) / period;
  return cpus > 1024 ? 1024 : static_cast<unsigned>(cpus);
}

unsigned UsableCpus() {
  return thisProcess.usableCpus.Get([] {
    unsigned count = AffinityCpus();
    const unsigned quota = QuotaCpus();
    if (quota != 0 && quota < count) count = quota;
    return count == 0 ? 1u : count;
  });
}

void SetJobLimit(unsigned jobs) { thisProcess.jobLimit = jobs; }
unsigned JobLimit() { return thisProcess.jobLimit; }

}  // namespace host

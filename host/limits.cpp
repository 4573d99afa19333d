#include "host/limits.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

#include "host/internal.h"

namespace host {

namespace {

// Opened later besides the pools: the terminal's, the report, two files being
// viewed or compared, and the handles the walk and the drive statistics open
// for a moment.
constexpr size_t kMargin = 7;
constexpr size_t kSmallestBudget = 4;

// Under an address-space limit the C library's per-thread heaps (64 MiB of
// address space each) and the threads' stacks (8 MiB each) would take most of
// it before anything is stored: the threads share the main heap, and a
// worker's stack is 1 MiB (none of them recurses or keeps large arrays on it).
// A second heap would take its 64 MiB whenever two threads happened to
// allocate at once, so the same run would pass or fail by chance (and one heap
// measured no slower on the content workers). Set at start-up, before any
// thread is created.
constexpr size_t kWorkerStackBytes = size_t(1) << 20;

bool FitThreadsUnderAddressLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
  mallopt(M_ARENA_MAX, 1);
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  const bool set = pthread_attr_setstacksize(&attributes, kWorkerStackBytes) == 0 &&
                   pthread_setattr_default_np(&attributes) == 0;
  pthread_attr_destroy(&attributes);
  return set;
}

[[maybe_unused]] const bool threadsFitted = FitThreadsUnderAddressLimit();

// Descriptors open now whose numbers lie below the limit (only those take the
// numbers new handles need): the standard streams, the program's own signal
// pipe, and whatever the parent left open without close-on-exec.
size_t OpenDescriptorsBelow(size_t limit) {
  DIR* listing = opendir("/proc/self/fd");
  if (listing == nullptr) return 3;
  const int own = dirfd(listing);
  size_t open = 0;
  while (const dirent* entry = readdir(listing)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == own) continue;
    if (fd >= 0 && static_cast<size_t>(fd) < limit) ++open;
  }
  closedir(listing);
  return open;
}

// Counted once, when the pools are first sized.
struct HandleCounts {
  size_t limit = 0;  // the raised limit of open files
  size_t inUse = 0;  // descriptors open then, other than the drives' directories
};

// The handles the host gives the program's pools, and the one it keeps back
// for the report: counted by the first HandleBudget (from any thread), the
// report's held by ReserveReportHandle until ReleaseReportHandle.
struct Handles {
  Once<HandleCounts> counts;
  int reportHandle = -1;
};

constinit Handles handles;

}  // namespace

size_t HandleBudget() {
  const HandleCounts& counts = handles.counts.Get([] {
    HandleCounts made;
    made.limit = RaiseOpenFileLimit();
    // The drive directories held now are counted below with those held later.
    const size_t open = OpenDescriptorsBelow(made.limit), held = HeldDriveRoots();
    made.inUse = open > held ? open - held : 0;
    return made;
  });
  // Each drive's directory stays open for the whole run.
  const size_t reserved = kMargin + counts.inUse + HeldDriveRoots();
  return counts.limit > reserved + kSmallestBudget ? counts.limit - reserved : kSmallestBudget;
}

bool IsHandleShortage(int err) { return err == EMFILE || err == ENFILE; }

void MakeRoomForHandles(size_t handles) {
  rlimit limit{};
  if (handles == 0 || getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  if (limit.rlim_cur != RLIM_INFINITY && handles >= limit.rlim_cur) handles = limit.rlim_cur - 1;
  const int high = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, int(handles));
  if (high >= 0) close(high);
}

namespace {

// A descriptor that reads nothing and needs no permission.
int OpenSpare() { return open("/", O_PATH | O_CLOEXEC); }

}  // namespace

bool ReserveReportHandle() {
  // The limit the pools will have, before the first handle is counted.
  RaiseOpenFileLimit();
  if (handles.reportHandle < 0) handles.reportHandle = OpenSpare();
  return handles.reportHandle >= 0;
}

void ReleaseReportHandle() {
  if (handles.reportHandle >= 0) close(handles.reportHandle);
  handles.reportHandle = -1;
}

bool HandleAvailable() {
  const int fd = OpenSpare();
  if (fd >= 0) close(fd);
  return fd >= 0;
}

bool HoldHandlesForUnattendedRun(const std::vector<int>& drives) {
  if (!ReserveReportHandle()) return false;
  for (int drive : drives) {
    // A mounted drive's directory is opened here, when first used.
    if (HeldDriveRoot(drive) < 0 && IsHandleShortage(errno)) return false;
  }
  return HandleAvailable();
}

}  // namespace host

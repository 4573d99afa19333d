#include "platform/host_limits.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstddef>

#include "platform/host_internal.h"

namespace platform {

namespace {

// Standard streams, the terminal, the report, a file being viewed or compared,
// and the handles the walk and the drive statistics open for a moment.
constexpr size_t kMargin = 10;
constexpr size_t kSmallestBudget = 4;

// Under an address-space limit the C library's per-thread heaps (64 MiB of
// address space each) and the threads' stacks (8 MiB each) would take most of
// it before anything is stored: the threads share two heaps, and a worker's
// stack is 1 MiB (none of them recurses or keeps large arrays on it). Set at
// start-up, before any thread is created.
constexpr size_t kWorkerStackBytes = size_t(1) << 20;

bool FitThreadsUnderAddressLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
  mallopt(M_ARENA_MAX, 2);
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  const bool set = pthread_attr_setstacksize(&attributes, kWorkerStackBytes) == 0 &&
                   pthread_setattr_default_np(&attributes) == 0;
  pthread_attr_destroy(&attributes);
  return set;
}

[[maybe_unused]] const bool threadsFitted = FitThreadsUnderAddressLimit();

}  // namespace

size_t HandleBudget() {
  static const size_t limit = RaiseOpenFileLimit();
  // Each drive's directory stays open for the whole run.
  const size_t reserved = kMargin + HeldDriveRoots();
  return limit > reserved + kSmallestBudget ? limit - reserved : kSmallestBudget;
}

bool IsHandleShortage(int err) { return err == EMFILE || err == ENFILE; }

}  // namespace platform

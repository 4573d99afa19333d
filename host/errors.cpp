#include "host/errors.h"

#include <atomic>
#include <cerrno>
#include <functional>
#include <thread>
#include <utility>

#include "host/internal.h"
#include "host/system.h"
#include "host/testing.h"

namespace host {

namespace {

// Opens of directories or of files that are to fail for want of handles: the
// next `skip` go through, then `count` fail (-1: all of them).
struct ShortageInjection {
  std::atomic<long> skip{0}, count{0};
};

// How host calls fail: the error each thread met last, the thread whose errors
// also set DiskErrorFlag, and what the tests make the calls meet in place of
// the kernel's answers. HostFail writes the last error, on any thread; the
// hooks of host/testing.h set the injected faults, which the walk's worker
// threads read (hence the atomics), and the link step hook.
struct Failures {
  static thread_local int last;
  // Static initialisation runs on the main thread, before any worker exists.
  const std::thread::id mainThread = std::this_thread::get_id();
  std::atomic<int> injected{0};            // InjectHostError
  ShortageInjection shortages[2];          // InjectHandleShortage: directories, files
  std::function<void(LinkStep)> linkStep;  // SetLinkStepHook
};

thread_local int Failures::last = 0;
Failures failures;

}  // namespace

bool HostFail(int err) {
  Failures::last = err;
  if (std::this_thread::get_id() == failures.mainThread) NoteHostError(err);
  return false;
}

int LastHostError() { return Failures::last; }

void InjectHostError(int err) { failures.injected.store(err, std::memory_order_relaxed); }

// A pending injected fault, recorded like a real failure; 0 when none.
int InjectedFault() {
  int err = failures.injected.load(std::memory_order_relaxed);
  if (err != 0) HostFail(err);
  return err;
}

void InjectHandleShortage(bool files, int skip, int count) {
  ShortageInjection& s = failures.shortages[files ? 1 : 0];
  s.count = 0;
  s.skip = skip;
  s.count = count;
}

int InjectedOpenFault(bool file) {
  const int err = InjectedFault();
  return err != 0 ? err : InjectedShortage(file);
}

int InjectedShortage(bool file) {
  ShortageInjection& s = failures.shortages[file ? 1 : 0];
  long left = s.count.load(std::memory_order_relaxed);
  if (left == 0 || s.skip.fetch_sub(1) > 0) return 0;
  while (left != 0 && !(left < 0 || s.count.compare_exchange_weak(left, left - 1))) {
  }
  if (left == 0) return 0;
  HostFail(EMFILE);
  return EMFILE;
}

void SetLinkStepHook(std::function<void(LinkStep)> hook) { failures.linkStep = std::move(hook); }

void AtLinkStep(LinkStep step) {
  if (failures.linkStep) failures.linkStep(step);
}

}  // namespace host

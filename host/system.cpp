#include "host/system.h"

#include <sys/random.h>
#include <time.h>

#include <cerrno>
#include <random>

#include "host/limits.h"
#include "host/testing.h"

namespace host {

int DiskErrorFlag = 0;

namespace {

// The tick count's clock: the monotonic time it counts from, set by
// ResetTickCount as the progress window opens, and the fixed value a test puts
// in its place with SetFakeTicks.
struct TickClock {
  int64_t baseNs = 0;
  int64_t fakeTicks = -1;  // negative: the real clock
};

constinit TickClock tickClock;

int64_t MonotonicNs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

bool IsDeviceKind(int err) {
  switch (err) {
    case EIO:
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case ESTALE:
    case ENOTCONN:
    case EHOSTDOWN:
    case ETIMEDOUT:
      return true;
    default:
      return false;
  }
}

void NoteHostError(int err) {
  if (IsDeviceKind(err)) DiskErrorFlag = 1;
}

uint32_t TickCount() { return TickCountAt(MonotonicNs()); }

uint32_t TickCountAt(int64_t monotonicNs) {
  if (tickClock.fakeTicks >= 0) return static_cast<uint32_t>(tickClock.fakeTicks);
  // 18.2 ticks a second: elapsed microseconds x 182 / 10^7.
  const int64_t micros = (monotonicNs - tickClock.baseNs) / 1000;
  return static_cast<uint32_t>(micros * 182 / 10'000'000);
}

void ResetTickCount() { tickClock.baseNs = MonotonicNs(); }
void SetFakeTicks(int64_t ticks) { tickClock.fakeTicks = ticks; }

uint64_t RandomBits() {
  uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, 0) != ssize_t(sizeof bits)) {
    std::random_device device;
    bits = (uint64_t(device()) << 32) ^ device();
  }
  return bits;
}

void ResetHostServices() {
  ResetDriveMap();
  ReleaseReportHandle();
  DiskErrorFlag = 0;
}

}  // namespace host

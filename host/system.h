#pragma once
// Services of the PC's interrupts that the host gives: the disk error flag of
// device-kind errors, ticks, random bits and local time.
#include <cstdint>

namespace host {

// Errors of the device kind (EIO, ENXIO, ENODEV, ENOMEDIUM, ESTALE, ENOTCONN,
// EHOSTDOWN, ETIMEDOUT): the disk, not the file, failed.
bool IsDeviceKind(int err);
// Set by device-kind errors of host calls (EIO, ENXIO, ...); cleared by callers.
extern int DiskErrorFlag;
// Records the error of the last failed host call: sets DiskErrorFlag for the
// device kind.
void NoteHostError(int err);

// Ticks at 18.2 a second from the monotonic clock since the last reset.
uint32_t TickCount();
// The same at a reading of the monotonic clock (nanoseconds, as
// std::chrono::steady_clock gives them) the caller has just taken.
uint32_t TickCountAt(int64_t monotonicNs);
void ResetTickCount();
// 64 random bits from the kernel, else from std::random_device.
uint64_t RandomBits();

// Local calendar time of a host time (nanoseconds since the epoch), and now.
struct LocalTime {
  int year, month, day, hour, minute, second;
};
LocalTime ToLocalTime(int64_t ns);
LocalTime LocalNow();
// DOS packed time and date of a host time, clamped to 1980-01-01 00:00:00 ..
// 2107-12-31 23:59:58.
void DosTimeDate(int64_t ns, uint16_t& time, uint16_t& date);

// Back to the host services of process start (for running the program again in
// one process, as the tests do): no drive mapped, no report handle held, no disk
// error.
void ResetHostServices();

}  // namespace host

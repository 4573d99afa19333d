#pragma once
// Services of the PC's interrupts and the process: disk error flag, ticks, beep,
// display adapter, standard output and the end of the program.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Errors of the device kind (EIO, ENXIO, ENODEV, ENOMEDIUM, ESTALE, ENOTCONN,
// EHOSTDOWN, ETIMEDOUT): the disk, not the file, failed.
bool IsDeviceKind(int err);
// Records the error of the last failed host call: sets DiskErrorFlag for the
// device kind.
void NoteHostError(int err);

// Ctrl-C, Ctrl-Z and friends become keys; SIGTERM and SIGHUP give the terminal
// back and end the program.
void InstallBreakHandlers();

// Ticks at 18.2 a second from the monotonic clock since the last reset.
uint32_t TickCount();
// The same at a reading of the monotonic clock (nanoseconds, as
// std::chrono::steady_clock gives them) the caller has just taken.
uint32_t TickCountAt(int64_t monotonicNs);
void ResetTickCount();

// 64 random bits from the kernel, else from std::random_device.
uint64_t RandomBits();

// Rings the bell; frequencies below 50 are silent. Every beep is recorded.
void Beep(int frequency);

// 1 when the terminal has no colours (or no terminal), else 4. Asked before
// ConsoleStart, it answers for the terminal on standard input and output.
int DetectVideoAdapter();

// Local calendar time of a host time (nanoseconds since the epoch), and now.
struct LocalTime {
  int year, month, day, hour, minute, second;
};
LocalTime ToLocalTime(int64_t ns);
LocalTime LocalNow();
// DOS packed time and date of a host time, clamped to 1980-01-01 00:00:00 ..
// 2107-12-31 23:59:58.
void DosTimeDate(int64_t ns, uint16_t& time, uint16_t& date);

// Plain output before and after the full screen, for the person at the terminal:
// attr >= 0 colours the text (PC attribute byte). Without a terminal on standard
// output nothing is written (a scheduled run's mail stays empty; problems go to
// StdErr). Captured output counts as a terminal.
void StdOut(std::string_view text, int attr = -1);
bool StdOutIsTerminal();
bool StdInIsTerminal();
// While on, StdOut writes without a terminal too (plainly): output that was
// asked for, such as --help and --version.
void RequestStdOut(bool on);
void StdErr(std::string_view text);
// The column of the next character written to standard output (1-based), as far
// as ZUK's own output shows it.
int StdOutColumn();

// Ends the program with the exit code. Gives the terminal back first (ConsoleStop),
// then unwinds to the program's entry, which returns the code; no state outside
// the process is left half-done. SIGTERM and SIGHUP end the program the same way
// (code 128 + signal) at the next key wait or PresentMaybe/PresentScreen call.
[[noreturn]] void EndProgram(int code);
struct ProgramExit {
  int code;
};

}  // namespace platform

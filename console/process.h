#pragma once
// Services of the PC's interrupts and the process that the terminal gives: the
// break keys, beep, display adapter, standard output and error, and the end of
// the program.
#include <string_view>

namespace console {

// Ctrl-C, Ctrl-Z and friends become keys; SIGTERM and SIGHUP give the terminal
// back and end the program.
void InstallBreakHandlers();

// Rings the bell; frequencies below 50 are silent. Every beep is recorded.
void Beep(int frequency);

// 1 when the terminal has no colours (or no terminal), else 4. Asked before
// ConsoleStart, it answers for the terminal on standard input and output.
int DetectVideoAdapter();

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

// Back to the console services of process start (for running the program again
// in one process, as the tests do): no beep recorded, keys from standard input.
void ResetConsoleServices();

}  // namespace console

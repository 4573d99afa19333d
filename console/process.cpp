#include "console/process.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "console/keyboard.h"
#include "console/keyboard_testing.h"
#include "console/process_testing.h"
#include "console/screen.h"
#include "console/terminal_detail.h"

namespace console {

namespace {

// What the process services keep: standard output's column, what StdErr holds
// back while the full screen is shown, and the test hooks (output captured
// instead of written, the beeps rung, a forced adapter answer).
struct Process {
  int stdOutColumn = 1;
  // Output asked for by the command line (--help) is written to a pipe as well.
  bool stdOutRequested = false;
  std::string heldErr;
  bool capturing = false;
  std::string capturedOut, capturedErr;
  std::vector<int> beepLog;
  int forcedAdapter = 0;
};

// Standard output and error are the process's own, one column and hold-back each.
Process process;

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a closed pipe or full disk: the text is lost, not retried
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Text bound for a terminal: line ends and tabs stay, every other control
// character and every invalid byte becomes a visible mark.
std::string TerminalSafe(std::string_view text) {
  std::string out;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\n' && text[i] != '\r' && text[i] != '\t') continue;
    for (const Glyph& g : DecodeText(text.substr(start, i - start))) {
      if (g.ch < 0x80 || detail::TerminalUtf8()) {
        detail::AppendUtf8(out, g.ch);
      } else {
        out.append(size_t(g.width), '?');  // a terminal without UTF-8 shows ASCII only
      }
    }
    if (i < text.size()) out += text[i];
    start = i + 1;
  }
  return out;
}

// ANSI colours in the PC's order (blue before red).
constexpr char kAnsi[] = "04261537";

std::string Sgr(int attr) {
  const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  std::string sgr = "\x1b[0;";
  sgr += (fg & 8) ? "9" : "3";
  sgr += kAnsi[fg & 7];
  sgr += ";4";
  sgr += kAnsi[bg];
  if (attr & 0x80) sgr += ";5";
  return sgr + "m";
}

void TrackColumn(std::string_view text) {
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\n' && text[i] != '\r' && text[i] != '\t') continue;
    process.stdOutColumn += TextCells(text.substr(start, i - start));
    if (i < text.size()) {
      process.stdOutColumn = text[i] == '\t' ? (process.stdOutColumn - 1) / 8 * 8 + 9 : 1;
    }
    start = i + 1;
  }
}

// Coloured text with the colour reset before every line end, so no background
// colour runs on to the end of the terminal's line.
std::string Coloured(std::string_view text, int attr) {
  std::string out;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\n' && text[i] != '\r') continue;
    if (i > start) out += Sgr(attr) + std::string(text.substr(start, i - start)) + "\x1b[0m";
    if (i < text.size()) out += text[i];
    start = i + 1;
  }
  return out;
}

}  // namespace

void InstallBreakHandlers() {
  signal(SIGINT, SIG_IGN);
  signal(SIGQUIT, SIG_IGN);
  signal(SIGTSTP, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  detail::InstallTerminationHandlers();
}

void Beep(int frequency) {
  if (frequency < 50) return;
  process.beepLog.push_back(frequency);
  if (!process.capturing) detail::TerminalBell();
}

const std::vector<int>& BeepLog() { return process.beepLog; }
void ClearBeepLog() { process.beepLog.clear(); }

int DetectVideoAdapter() {
  return process.forcedAdapter != 0 ? process.forcedAdapter : detail::TerminalAdapter();
}
void SetForcedAdapter(int adapter) { process.forcedAdapter = adapter; }

bool StdOutIsTerminal() { return process.capturing || isatty(STDOUT_FILENO); }
bool StdInIsTerminal() { return !process.capturing && isatty(STDIN_FILENO); }

void RequestStdOut(bool on) { process.stdOutRequested = on; }

void StdOut(std::string_view text, int attr) {
  if (!process.stdOutRequested && !StdOutIsTerminal()) return;
  TrackColumn(text);
  if (process.capturing) {
    process.capturedOut.append(text);
    return;
  }
  std::fflush(stdout);
  if (!isatty(STDOUT_FILENO)) {
    WriteAll(STDOUT_FILENO, text);
    return;
  }
  const std::string safe = TerminalSafe(text);
  WriteAll(STDOUT_FILENO, attr >= 0 && !detail::NoColourWanted() ? Coloured(safe, attr) : safe);
}

void StdErr(std::string_view text) {
  if (process.capturing) {
    process.capturedErr.append(text);
    return;
  }
  // A line written over the full screen would garble it: it waits until the
  // terminal is given back.
  if (detail::FullScreenActive() && isatty(STDERR_FILENO)) {
    process.heldErr.append(text);
    return;
  }
  // On a shared terminal the message starts a line of its own.
  if (process.stdOutColumn != 1 && isatty(STDOUT_FILENO) && isatty(STDERR_FILENO)) {
    WriteAll(STDOUT_FILENO, "\n");
    process.stdOutColumn = 1;
  }
  std::fflush(stderr);
  WriteAll(STDERR_FILENO, isatty(STDERR_FILENO) ? TerminalSafe(text) : std::string(text));
}

namespace detail {
void WriteHeldStdErr() {
  if (!process.heldErr.empty()) StdErr(std::exchange(process.heldErr, {}));
}
}  // namespace detail

int StdOutColumn() { return process.stdOutColumn; }

void CaptureOutput(bool on) {
  process.capturing = on;
  if (on) {
    process.capturedOut.clear();
    process.capturedErr.clear();
    process.stdOutColumn = 1;
  }
}

std::string TakeCapturedStdOut() { return std::exchange(process.capturedOut, {}); }
std::string TakeCapturedStdErr() { return std::exchange(process.capturedErr, {}); }

void EndProgram(int code) {
  ConsoleStop();
  throw ProgramExit{code};
}

void ResetConsoleServices() {
  ClearBeepLog();
  ResetInput();
}

}  // namespace console

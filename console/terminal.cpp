// The terminal's modes: which kind of run this is, the full screen through
// ncurses, raw key reads, and giving everything back on every way out.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "console/keyboard.h"
#include "console/process.h"
#include "console/terminal_detail.h"

namespace console {

namespace presenter {
void Begin(bool colour);
void End();
}  // namespace presenter

namespace {

// The terminal as the main line drives it: what kind of run this is and the
// full screen's curses screen. No signal handler looks at it.
struct Terminal {
  bool started = false;     // ConsoleStart ran, ConsoleStop has not yet
  bool ttyInput = false;    // keys come from the terminal on standard input
  bool ttyScreen = false;   // the terminal can show the full screen
  bool colourTerm = false;  // ... in colour
  bool fullScreen = false;
  SCREEN* curses = nullptr;
  std::string problem;  // why the screen cannot be shown, for TerminalProblem
  bool exitHookSet = false;
  int utf8 = -1;  // the user's locale writes UTF-8 (1) or not (0); -1 until asked
};

// The process's one terminal, taken over by ConsoleStart and given back once.
Terminal terminal;

// What the signal handlers share with the main line stays out of that object,
// in the only kinds a handler may touch: volatile sig_atomic_t flags, and
// plain data that a handler only reads, built at compile time and with
// nothing to destroy at exit.

// Set by the handlers, taken by the main line at its next key wait or redraw.
volatile sig_atomic_t termSignal = 0;
volatile sig_atomic_t resizePending = 0;
// A handler writes a byte to the write end to wake a key wait; the pipe is made
// before the handlers are installed and never closed.
int wakePipe[2] = {-1, -1};

// How a handler (or std::terminate) gives the terminal back in a hurry: the
// modes to put back and the bytes that leave the full screen. The main line
// writes it; each sig_atomic_t flag is set only once what it guards is whole,
// so a handler that sees a flag set reads a complete copy.
struct Restore {
  termios savedModes{};  // the user's modes, from ConsoleStart
  volatile sig_atomic_t haveSavedModes = 0;
  termios rawReadModes{};  // the modes a raw read puts back
  volatile sig_atomic_t rawRead = 0;
  // sgr0, cnorm and rmcup of the terminal: a byte string with its length.
  char emergencyText[256]{};
  size_t emergencyLength = 0;
  volatile sig_atomic_t emergencyArmed = 0;
};

// Read by the signal handlers and std::terminate, which can reach no object.
constinit Restore restore;

void Wake() {
  if (wakePipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(wakePipe[1], &byte, 1);
  }
}

void EmergencyRestore() {
  if (restore.emergencyArmed && restore.emergencyLength > 0) {
    [[maybe_unused]] ssize_t n =
        write(STDOUT_FILENO, restore.emergencyText, restore.emergencyLength);
  }
  if (restore.rawRead) {
    tcsetattr(STDIN_FILENO, TCSANOW, &restore.rawReadModes);
  } else if (restore.haveSavedModes) {
    tcsetattr(STDIN_FILENO, TCSANOW, &restore.savedModes);
  }
}

void OnTerminate(int sig) {
  if (termSignal != 0) {  // a second request: leave at once
    EmergencyRestore();
    _exit(128 + sig);
  }
  termSignal = sig;
  Wake();
  alarm(3);  // the program gets three seconds to reach a point where it can stop
}

void OnAlarm(int) {
  if (termSignal == 0) return;
  EmergencyRestore();
  _exit(128 + termSignal);
}

void OnResize(int) {
  resizePending = 1;
  Wake();
}

void OnCrash(int sig) {
  EmergencyRestore();
  signal(sig, SIG_DFL);
  raise(sig);
}

void Handle(int sig, void (*handler)(int), int flags) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sa.sa_flags = flags;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

void InstallCrashHandlers(bool on) {
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    if (on) {
      Handle(sig, OnCrash, SA_RESETHAND);
    } else {
      Handle(sig, SIG_DFL, 0);
    }
  }
}

void AppendCap(const char* name) {
  const char* cap = tigetstr(const_cast<char*>(name));
  // terminfo's "not a string capability" is the address -1.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  if (cap == nullptr || cap == reinterpret_cast<const char*>(-1)) return;
  const size_t n = std::strlen(cap);
  if (restore.emergencyLength + n >= sizeof restore.emergencyText) return;
  // A byte string with its length beside it, never read as a C string.
  // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
  std::memcpy(restore.emergencyText + restore.emergencyLength, cap, n);
  restore.emergencyLength += n;
}

// Keys are read as bytes and decoded by ZUK itself, so the terminal must hand
// every byte over: no signals from Ctrl-C or Ctrl-Z, no flow control.
void MakeRaw(struct termios& t) {
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
}

// The screen is drawn in the user's character set: UTF-8 where the locale says
// so, else the terminal's own (curses then sends line drawing in its alternate
// set, never UTF-8 bytes).
void TakeUserLocale() { setlocale(LC_CTYPE, ""); }

struct TerminalKind {
  bool canShow = false;
  bool colour = false;
  std::string problem;  // why the screen cannot be shown
};

// What the terminal can do, read from terminfo before the full screen exists.
TerminalKind ProbeTerminal() {
  TerminalKind kind;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    kind.problem = "TERM is not set, so the screen cannot be shown";
    return kind;
  }
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
    kind.problem = std::string("the terminal type \"") + term + "\" is unknown";
    return kind;
  }
  const char* move = tigetstr(const_cast<char*>("cup"));
  // NOLINTNEXTLINE(performance-no-int-to-ptr): terminfo's "absent" is the address -1
  kind.canShow = move != nullptr && move != reinterpret_cast<const char*>(-1);
  kind.colour = tigetnum(const_cast<char*>("colors")) >= 8 && std::strcmp(term, "dumb") != 0 &&
                !detail::NoColourWanted();
  del_curterm(cur_term);
  if (!kind.canShow) {
    kind.problem = std::string("the terminal \"") + term + "\" cannot place the cursor";
  }
  return kind;
}

void AtExit() { ConsoleStop(); }

}  // namespace

namespace detail {

bool TerminalUtf8() {
  if (terminal.utf8 < 0) {
    locale_t user = newlocale(LC_CTYPE_MASK, "", nullptr);
    terminal.utf8 = user != nullptr && std::strcmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0;
    if (user != nullptr) freelocale(user);
  }
  return terminal.utf8 == 1;
}

bool NoColourWanted() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && *value != '\0';
}

bool FullScreenActive() { return terminal.fullScreen; }
bool TerminalInput() { return terminal.ttyInput; }
int InputFd() { return STDIN_FILENO; }
int TerminalAdapter() {
  if (terminal.started) return terminal.ttyScreen && terminal.colourTerm ? 4 : 1;
  // Asked before the console starts: what the terminal would give.
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return 1;
  const TerminalKind kind = ProbeTerminal();
  return kind.canShow && kind.colour ? 4 : 1;
}

void EnsureSignalPipe() {
  if (wakePipe[0] >= 0) return;
  if (pipe(wakePipe) != 0) {
    wakePipe[0] = wakePipe[1] = -1;
    return;
  }
  for (int fd : wakePipe) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
}

int WakeFd() { return wakePipe[0]; }

void DrainWake() {
  char buffer[64];
  while (wakePipe[0] >= 0 && read(wakePipe[0], buffer, sizeof buffer) > 0) {
  }
}

void InstallTerminationHandlers() {
  EnsureSignalPipe();
  Handle(SIGTERM, OnTerminate, 0);  // no SA_RESTART: a blocked read returns
  Handle(SIGHUP, OnTerminate, 0);
  Handle(SIGALRM, OnAlarm, 0);
}

void CheckTermination() {
  if (termSignal == 0 || std::uncaught_exceptions() > 0) return;
  const int sig = termSignal;
  alarm(0);
  EndProgram(128 + sig);
}

void EnterFullScreen() {
  if (!terminal.ttyScreen || terminal.fullScreen) return;
  std::fflush(stdout);
  terminal.curses = newterm(nullptr, stdout, stdin);
  if (terminal.curses == nullptr) {
    terminal.ttyScreen = false;
    StdErr("zuk: the terminal could not be set up; running without the screen\n");
    return;
  }
  set_term(terminal.curses);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  struct termios t;
  if (tcgetattr(STDIN_FILENO, &t) == 0) {
    MakeRaw(t);
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
  }
  restore.emergencyLength = 0;
  AppendCap("sgr0");
  AppendCap("cnorm");
  AppendCap("rmcup");
  // The bytes are in place before a handler can see the flag set.
  std::atomic_signal_fence(std::memory_order_release);
  restore.emergencyArmed = 1;
  terminal.fullScreen = true;
  EnsureSignalPipe();
  InstallTerminationHandlers();
  Handle(SIGWINCH, OnResize, SA_RESTART);
  InstallCrashHandlers(true);
  presenter::Begin(terminal.colourTerm);
}

void LeaveFullScreen() {
  if (!terminal.fullScreen) return;
  presenter::End();
  endwin();
  delscreen(terminal.curses);
  terminal.curses = nullptr;
  terminal.fullScreen = false;
  restore.emergencyArmed = 0;
  InstallCrashHandlers(false);
  Handle(SIGWINCH, SIG_DFL, 0);
  if (restore.haveSavedModes) tcsetattr(STDIN_FILENO, TCSADRAIN, &restore.savedModes);
}

bool TakeResize() {
  if (!resizePending) return false;
  resizePending = 0;
  return true;
}

// Before the console starts (the question of the command line) a terminal is
// recognised here, so that a single key answers without Enter.
void BeginRawRead() {
  if (terminal.fullScreen || restore.rawRead) return;
  const bool onTerminal =
      terminal.ttyInput || (!terminal.started && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO));
  if (!onTerminal || tcgetattr(STDIN_FILENO, &restore.rawReadModes) != 0) return;
  struct termios t = restore.rawReadModes;
  MakeRaw(t);
  restore.rawRead = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &t);
}

void EndRawRead() {
  if (!restore.rawRead) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &restore.rawReadModes);
  restore.rawRead = 0;
}

void TerminalBell() {
  if (terminal.fullScreen) {
    beep();
  } else if (terminal.ttyInput || isatty(STDOUT_FILENO)) {
    [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, "\a", 1);
  }
}

}  // namespace detail

void ConsoleStart(bool allowTerminal) {
  ConsoleStop();
  terminal.started = true;
  if (!allowTerminal || !isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return;
  terminal.ttyInput = true;
  restore.haveSavedModes = tcgetattr(STDIN_FILENO, &restore.savedModes) == 0;
  TakeUserLocale();
  const TerminalKind kind = ProbeTerminal();
  terminal.ttyScreen = kind.canShow;
  terminal.colourTerm = kind.colour;
  terminal.problem = kind.problem;
  detail::InstallTerminationHandlers();
  if (!terminal.exitHookSet) {
    terminal.exitHookSet = true;
    std::atexit(AtExit);
    std::set_terminate([] {
      EmergencyRestore();
      std::abort();
    });
  }
}

void ConsoleStop() {
  detail::EndRawRead();
  detail::LeaveFullScreen();
  if (restore.haveSavedModes) tcsetattr(STDIN_FILENO, TCSADRAIN, &restore.savedModes);
  restore.haveSavedModes = false;
  terminal.ttyInput = terminal.ttyScreen = terminal.colourTerm = false;
  terminal.started = false;
  detail::WriteHeldStdErr();
}

bool HaveTerminal() { return terminal.ttyScreen; }

std::string TerminalProblem() {
  return terminal.ttyInput && !terminal.ttyScreen ? terminal.problem : std::string();
}

}  // namespace console

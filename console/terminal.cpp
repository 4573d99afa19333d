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

bool ttyInput = false;    // keys come from the terminal on standard input
bool ttyScreen = false;   // the terminal can show the full screen
bool colourTerm = false;  // ... in colour
bool fullScreen = false;
SCREEN* screen = nullptr;
struct termios savedModes;
bool haveSavedModes = false;
volatile sig_atomic_t rawRead = 0;
struct termios rawReadModes;  // the modes a raw read puts back
bool exitHookSet = false;
bool consoleStarted = false;

volatile sig_atomic_t termSignal = 0;
volatile sig_atomic_t resizePending = 0;
volatile sig_atomic_t emergencyArmed = 0;
int wakePipe[2] = {-1, -1};
// Written by signal handlers without calling anything unsafe.
char emergencyText[256];
size_t emergencyLength = 0;

void Wake() {
  if (wakePipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(wakePipe[1], &byte, 1);
  }
}

void EmergencyRestore() {
  if (emergencyArmed && emergencyLength > 0) {
    [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, emergencyText, emergencyLength);
  }
  if (rawRead) {
    tcsetattr(STDIN_FILENO, TCSANOW, &rawReadModes);
  } else if (haveSavedModes) {
    tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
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
  if (emergencyLength + n >= sizeof emergencyText) return;
  // A byte string with its length beside it, never read as a C string.
  // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
  std::memcpy(emergencyText + emergencyLength, cap, n);
  emergencyLength += n;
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
  static const bool utf8 = [] {
    locale_t user = newlocale(LC_CTYPE_MASK, "", nullptr);
    if (user == nullptr) return false;
    const bool isUtf8 = std::strcmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0;
    freelocale(user);
    return isUtf8;
  }();
  return utf8;
}

bool NoColourWanted() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && *value != '\0';
}

bool FullScreenActive() { return fullScreen; }
bool TerminalInput() { return ttyInput; }
int InputFd() { return STDIN_FILENO; }
int TerminalAdapter() {
  if (consoleStarted) return ttyScreen && colourTerm ? 4 : 1;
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
  if (!ttyScreen || fullScreen) return;
  std::fflush(stdout);
  screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) {
    ttyScreen = false;
    StdErr("zuk: the terminal could not be set up; running without the screen\n");
    return;
  }
  set_term(screen);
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
  emergencyLength = 0;
  AppendCap("sgr0");
  AppendCap("cnorm");
  AppendCap("rmcup");
  emergencyArmed = 1;
  fullScreen = true;
  EnsureSignalPipe();
  InstallTerminationHandlers();
  Handle(SIGWINCH, OnResize, SA_RESTART);
  InstallCrashHandlers(true);
  presenter::Begin(colourTerm);
}

void LeaveFullScreen() {
  if (!fullScreen) return;
  presenter::End();
  endwin();
  delscreen(screen);
  screen = nullptr;
  fullScreen = false;
  emergencyArmed = 0;
  InstallCrashHandlers(false);
  Handle(SIGWINCH, SIG_DFL, 0);
  if (haveSavedModes) tcsetattr(STDIN_FILENO, TCSADRAIN, &savedModes);
}

bool TakeResize() {
  if (!resizePending) return false;
  resizePending = 0;
  return true;
}

// Before the console starts (the question of the command line) a terminal is
// recognised here, so that a single key answers without Enter.
void BeginRawRead() {
  if (fullScreen || rawRead) return;
  const bool terminal =
      ttyInput || (!consoleStarted && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO));
  if (!terminal || tcgetattr(STDIN_FILENO, &rawReadModes) != 0) return;
  struct termios t = rawReadModes;
  MakeRaw(t);
  rawRead = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &t);
}

void EndRawRead() {
  if (!rawRead) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &rawReadModes);
  rawRead = 0;
}

void TerminalBell() {
  if (fullScreen) {
    beep();
  } else if (ttyInput || isatty(STDOUT_FILENO)) {
    [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, "\a", 1);
  }
}

}  // namespace detail

namespace {
std::string terminalProblem;
}  // namespace

void ConsoleStart(bool allowTerminal) {
  ConsoleStop();
  consoleStarted = true;
  if (!allowTerminal || !isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return;
  ttyInput = true;
  haveSavedModes = tcgetattr(STDIN_FILENO, &savedModes) == 0;
  TakeUserLocale();
  const TerminalKind kind = ProbeTerminal();
  ttyScreen = kind.canShow;
  colourTerm = kind.colour;
  terminalProblem = kind.problem;
  detail::InstallTerminationHandlers();
  if (!exitHookSet) {
    exitHookSet = true;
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
  if (haveSavedModes) tcsetattr(STDIN_FILENO, TCSADRAIN, &savedModes);
  haveSavedModes = false;
  ttyInput = ttyScreen = colourTerm = false;
  consoleStarted = false;
  detail::WriteHeldStdErr();
}

bool HaveTerminal() { return ttyScreen; }

std::string TerminalProblem() { return ttyInput && !ttyScreen ? terminalProblem : std::string(); }

}  // namespace console

#pragma once
// The real binary in a real 80 x 25 terminal: a tmux pane whose raw output is
// kept byte for byte, whose screen and modes can be read back, and which stays
// open after the program ends so its exit status and terminal modes can be seen.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/hostile/hostile.h"

namespace hostile {

class Tmux {
 public:
  static bool Available() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

  // zuk with `zukArgs` in the pane; `before` is shell text put in front of it
  // (such as "ulimit -v 16384; ").
  explicit Tmux(const std::vector<std::string>& zukArgs, const std::string& before = "",
                int cols = 80, int rows = 25) {
    // The server's socket lives in a directory of its own with a short path (a
    // socket's address holds 108 bytes, TMPDIR may be longer) and goes with it.
    socket_ = "-S " + Quote(socketDir_.Abs("socket"));
    const std::string dir = scratch_.path();
    // The program runs under a UTF-8 locale whatever the suite's own is (a
    // test that wants another sets it in `before`).
    scratch_.File("run.sh",
                  "export TERM=tmux-256color LANG=C.UTF-8\n"
                  "unset LC_ALL LC_CTYPE\n"
                  "while [ ! -e " +
                      Quote(dir + "/GO") + " ]; do sleep 0.02; done\n" + before +
                      "sh -c 'echo $$ > " + dir + "/PID; exec \"$@\"' zuk " + ZukCommand(zukArgs) +
                      "\n"
                      "echo $? > " +
                      Quote(dir + "/STATUS.tmp") +
                      "\n"
                      "stty -a > " +
                      Quote(dir + "/STTY") +
                      "\n"
                      "mv " +
                      Quote(dir + "/STATUS.tmp") + " " + Quote(dir + "/STATUS") +
                      "\n"
                      "sleep 60\n");
    Tmux_("new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " " +
          Quote("sh " + Quote(dir + "/run.sh")));
    Tmux_("pipe-pane -o " + Quote("cat >> " + Quote(dir + "/RAW")));
    scratch_.File("GO", "");
  }
  ~Tmux() { Tmux_("kill-server"); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  std::string Screen() { return Output("capture-pane -p"); }
  // The screen with its colours and attributes, as terminal sequences.
  std::string ScreenWithAttributes() { return Output("capture-pane -p -e"); }
  // A tmux format of the pane, such as "#{alternate_on}" or "#{pane_title}".
  std::string Format(const std::string& format) {
    std::string text = Output("display-message -p " + Quote(format));
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  void Keys(const std::string& keys) { Tmux_("send-keys " + keys); }
  void Resize(int cols, int rows) {
    Tmux_("resize-window -x " + std::to_string(cols) + " -y " + std::to_string(rows));
  }

  // Each wait ends on the program's own sign: the text on its screen, its exit
  // status, its pid. Once the program has ended nothing more will come, so the
  // wait ends too; a program that hangs is stopped by the suite's per-test
  // timeout (kBackstop only keeps the screen for the failure message).
  bool WaitFor(const std::string& text) {
    return Until([&] { return Screen().find(text) != std::string::npos; });
  }
  bool WaitForNo(const std::string& text) {
    return Until([&] { return Screen().find(text) == std::string::npos; });
  }
  bool WaitForExit() {
    return Until([&] { return scratch_.Exists("STATUS"); });
  }
  // Whether the program ends within `seconds`: only for checking that it goes on.
  bool ExitsWithin(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (scratch_.Exists("STATUS")) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return scratch_.Exists("STATUS");
  }
  int Status() { return std::atoi(scratch_.Read("STATUS").c_str()); }
  pid_t Pid() {
    Until([&] { return !scratch_.Read("PID").empty(); });
    return pid_t(std::atol(scratch_.Read("PID").c_str()));
  }
  std::string Raw() { return scratch_.Read("RAW"); }
  std::string Stty() { return scratch_.Read("STTY"); }

 private:
  harness::TempTree scratch_;
  harness::TempTree socketDir_{harness::ShortParent()};
  std::string socket_;  // the -S option naming the server's socket

  static constexpr std::chrono::seconds kBackstop{240};

 public:
  // Polls `test` until it holds, the program has ended or the server has gone
  // (its pane could not start), checked once a second.
  template <class Test>
  bool Until(Test test) {
    const auto end = std::chrono::steady_clock::now() + kBackstop;
    for (int poll = 1; std::chrono::steady_clock::now() < end; ++poll) {
      if (test()) return true;
      if (scratch_.Exists("STATUS")) return test();
      if (poll % 50 == 0 && !ServerRuns()) return test();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return test();
  }

 private:
  // The server runs a pane's command with $SHELL, or else the user's login shell,
  // which for a system account such as nobody is nologin: it is told to use sh,
  // which every user has.
  std::string Client() const { return "SHELL=/bin/sh tmux " + socket_ + " -f /dev/null "; }
  int Tmux_(const std::string& args) {
    const std::string command = Client() + args + " >/dev/null 2>&1";
    return std::system(command.c_str());
  }
  bool ServerRuns() { return Tmux_("has-session") == 0; }
  std::string Output(const std::string& args) {
    const std::string file = scratch_.Abs("output");
    const std::string command = Client() + args + " > " + Quote(file) + " 2>/dev/null";
    [[maybe_unused]] int status = std::system(command.c_str());
    return scratch_.Read("output");
  }
};

}  // namespace hostile

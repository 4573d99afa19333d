// The binary on a real terminal (tmux): hostile names and contents never reach
// it raw, signals and crashes give it back in its old modes, a resize during a
// scan is redrawn, and the memory message of a hard address-space limit shows.
#include <csignal>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/hostile/tmux.h"

namespace {

namespace fs = std::filesystem;

// Byte sequences that would act on the terminal if a name or a file sent them.
const char* const kForbidden[] = {
    "\x1b]0;PWNED",
    "PWNED\x07",
    "\x1b[31mRED",
    "\xc2\x9b"
    "31m",
    "\x9b"
    "2J",
    "NEW\nLINE",
    "NEW\r\nLINE",
    "\x1b[?1049lX",
    "\x1b"
    "c",
};

std::string Shown(const std::string& raw) {
  std::string found;
  for (const char* bad : kForbidden)
    if (raw.find(bad) != std::string::npos) found += hostile::Quote(bad) + " ";
  return found;
}

TEST(Terminal, NamesAndContentsNeverReachItRaw) {
  if (!hostile::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  harness::TempTree tree;
  const std::string contents =
      "\x1b]0;PWNED\x07\x1b[2J\x1b[31mRED\r\n\xc2\x9b"
      "31m\x9b"
      "2J\x1b"
      "c\n";
  for (const char* dir : {"D1/", "D2/"}) {
    for (const std::string name : {"\x1b]0;PWNED\x07.TXT", "\x1b[31mRED.TXT", "NEW\nLINE.TXT",
                                   "\xc2\x9b"
                                   "31m.TXT",
                                   "\x9b"
                                   "2J.TXT"})
      tree.File(dir + name, "named");
    tree.File(std::string(dir) + "CONTENTS.TXT", contents);
  }
  hostile::Tmux pane({"--subst", "C:", tree.path()});
  ASSERT_TRUE(pane.WaitFor("Select mode and drives to begin")) << pane.Screen();
  pane.Keys("F5");
  ASSERT_TRUE(pane.WaitFor("CONTENTS.TXT")) << pane.Screen();
  // Each line in turn becomes the current one (its path shown) and is viewed.
  // Keys typed ahead may be dropped, so each goes only once the program has
  // shown that it took the one before: the bar moved after Down.
  std::string beforeDown;
  for (int line = 0; line < 12; ++line) {
    if (line > 0) {
      ASSERT_TRUE(pane.Until([&] { return pane.ScreenWithAttributes() != beforeDown; }))
          << line << pane.Screen();
    }
    pane.Keys("F10");
    ASSERT_TRUE(pane.WaitFor("Line :")) << pane.Screen();
    pane.Keys("End");
    pane.Keys("Escape");
    ASSERT_TRUE(pane.WaitFor("F10- View current file")) << pane.Screen();
    // The list is drawn again too before the next key is read.
    ASSERT_TRUE(pane.Until([&] {
      const std::string screen = pane.Screen();
      return screen.find("CONTENTS.TXT") != std::string::npos &&
             screen.find("Esc- Exit program") != std::string::npos;
    })) << pane.Screen();
    beforeDown = pane.ScreenWithAttributes();
    pane.Keys("Down");
  }
  pane.Keys("Escape");
  ASSERT_TRUE(pane.WaitForExit());
  EXPECT_EQ(pane.Status(), 0);
  EXPECT_EQ(Shown(pane.Raw()), "");
  EXPECT_NE(pane.Format("#{pane_title}"), "PWNED");
}

// A counter of the status panel ("Directories", "Files") as the pane shows it.
long Counter(const std::string& screen, const std::string& label) {
  const size_t at = screen.find(label);
  if (at == std::string::npos) return -1;
  const size_t colon = screen.find(':', at);
  return std::strtol(screen.c_str() + colon + 1, nullptr, 10);
}

struct Ending {
  const char* label;
  int signal;
  bool duringScan;
};
void PrintTo(const Ending& e, std::ostream* os) { *os << e.label; }

const Ending kEndings[] = {
    {"TermAtTheMainScreen", SIGTERM, false}, {"HangUpAtTheMainScreen", SIGHUP, false},
    {"TermDuringAScan", SIGTERM, true},      {"HangUpDuringAScan", SIGHUP, true},
    {"SegmentationFault", SIGSEGV, false},   {"Abort", SIGABRT, false},
};

class Endings : public testing::TestWithParam<Ending> {};

// The terminal comes back as it was: out of the alternate screen, cursor shown,
// line editing, echo and signals on again.
TEST_P(Endings, GiveTheTerminalBackInItsOldModes) {
  if (!hostile::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  const Ending& e = GetParam();
  harness::TempTree tree;
  tree.File("A/X.TXT", "x");
  tree.File("B/X.TXT", "x");
  if (e.duringScan)
    for (int d = 0; d < 200; ++d)
      for (int f = 0; f < 200; ++f)
        tree.File("BIG/" + std::to_string(d) + "/" + std::to_string(f), "");
  hostile::Tmux pane({"--subst", "C:", tree.path()});
  ASSERT_TRUE(pane.WaitFor("Select mode and drives to begin")) << pane.Screen();
  EXPECT_EQ(pane.Format("#{alternate_on}"), "1");
  if (e.duringScan) {
    // The signal comes once the walk has visibly begun; a fast machine may end
    // the walk first, and the terminal must come back all the same.
    pane.Keys("F5");
    ASSERT_TRUE(pane.Until([&] { return Counter(pane.Screen(), "Files ") > 0; })) << pane.Screen();
  }
  ASSERT_EQ(kill(pane.Pid(), e.signal), 0);
  ASSERT_TRUE(pane.WaitForExit()) << "still running after the signal";
  const bool crash = e.signal == SIGSEGV || e.signal == SIGABRT;
  if (!(crash && hostile::kAddressSanitizer)) {
    EXPECT_EQ(pane.Status(), 128 + e.signal);
  }
  EXPECT_EQ(pane.Format("#{alternate_on}"), "0");
  EXPECT_EQ(pane.Format("#{cursor_flag}"), "1");
  const std::string stty = pane.Stty();
  std::istringstream words(stty);
  std::set<std::string> modes{std::istream_iterator<std::string>(words), {}};
  for (const char* mode : {"icanon", "echo", "isig", "icrnl", "opost", "ixon"})
    EXPECT_EQ(modes.count(mode), 1u) << "mode not back: " << mode << "\n" << stty;
}

INSTANTIATE_TEST_SUITE_P(Table, Endings, testing::ValuesIn(kEndings),
                         [](const testing::TestParamInfo<Ending>& info) {
                           return info.param.label;
                         });

// Made too small in the middle of a scan, the screen asks for 80 x 25; back to
// size, it is drawn whole again.
TEST(Terminal, AResizeDuringAScanIsRedrawn) {
  if (!hostile::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  harness::TempTree tree;
  tree.File("A/X.TXT", "x");
  tree.File("B/X.TXT", "x");
  for (int d = 0; d < 100; ++d)
    for (int f = 0; f < 200; ++f)
      tree.File("BIG/" + std::to_string(d) + "/" + std::to_string(d * 1000 + f), "");
  hostile::Tmux pane({"--subst", "C:", tree.path()});
  ASSERT_TRUE(pane.WaitFor("Select mode and drives to begin")) << pane.Screen();
  pane.Keys("F5");  // the resize follows at once, while the walk is on its way
  pane.Resize(60, 20);
  ASSERT_TRUE(pane.WaitFor("Please enlarge the terminal to 80 x 25")) << pane.Screen();
  pane.Resize(80, 25);
  ASSERT_TRUE(pane.WaitFor("X.TXT")) << pane.Screen();
  const std::string screen = pane.Screen();
  for (const char* text : {"MERIDOX - V1.50", "F10- View current file", "Esc- Exit program"})
    EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;
  pane.Keys("Escape");
  ASSERT_TRUE(pane.WaitForExit());
  EXPECT_EQ(pane.Status(), 0);
}

// Under a 16 MiB address-space limit the tree does not fit: the box says so, a
// key closes it, and the program ends normally. Every directory walked before
// holds one file, so the walk must have found one file for each of them.
TEST(Terminal, TooLittleMemoryIsShownAndTheProgramGoesOn) {
  if (!hostile::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  if (hostile::kAddressSanitizer) GTEST_SKIP() << "built with AddressSanitizer";
  harness::TempTree tree;
  hostile::LongNamesTree(tree, 6000);
  hostile::Tmux pane({"--subst", "C:", tree.path()}, "ulimit -v 16384; ");
  ASSERT_TRUE(pane.WaitFor("Select mode and drives to begin")) << pane.Screen();
  pane.Keys("F5");
  ASSERT_TRUE(pane.WaitFor("Too little memory.  Execution terminated.")) << pane.Screen();
  const std::string screen = pane.Screen();
  pane.Keys("Enter");
  // The pass goes on after the box (the index, the grouping) and reads the
  // keyboard as it goes: an Esc that lands there ends the pass, not the
  // program. It is sent once the progress window is gone, and once more when
  // it met the last moments of the pass.
  ASSERT_TRUE(pane.WaitForNo("[ Progress ]")) << pane.Screen();
  pane.Keys("Escape");
  if (!pane.ExitsWithin(3)) pane.Keys("Escape");
  ASSERT_TRUE(pane.WaitForExit()) << pane.Screen();
  EXPECT_EQ(pane.Status(), 0);
  // The count holds the reserved record and the drive's root, which hold no
  // file, and, when the pool ran out at a file rather than at a directory, the
  // directory entered last, whose file found no room.
  const long directories = Counter(screen, "Directories"), files = Counter(screen, "Files ");
  // The walk may stop at its first directories: where memory runs out depends
  // on the host. No directory walked may pass for an empty one.
  ASSERT_GE(directories, 2);
  EXPECT_TRUE(files == directories - 2 || files == directories - 3)
      << directories << " directories walked, " << files << " files found";
}

}  // namespace

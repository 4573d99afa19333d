// The binary on a real terminal (tmux) in the modes a user may bring: a window
// too small for the screen, NO_COLOR, a locale that is not UTF-8.
#include <signal.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>

#include "tests/hostile/tmux.h"

namespace {

size_t Bells(const std::string& raw) { return size_t(std::count(raw.begin(), raw.end(), '\a')); }

// While the notice asks for 80 x 25, no key acts: F4 does not change the mode,
// F8 and Y delete nothing, Esc does not end the program; each key rings the bell.
// Back to size, the screen is exactly as it was.
TEST(SmallTerminal, KeysBehindTheNoticeOnlyRingTheBell) {
  if (!hostile::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  harness::TempTree tree;
  tree.File("A/X.TXT", "same");
  tree.File("B/X.TXT", "same");
  hostile::Tmux pane({"--subst", "C:", tree.path()});
  ASSERT_TRUE(pane.WaitFor("Select mode and drives to begin")) << pane.Screen();
  pane.Keys("F5");
  ASSERT_TRUE(pane.WaitFor("X.TXT")) << pane.Screen();
  usleep(300000);
  const std::string before = pane.Screen();
  pane.Resize(60, 20);
  ASSERT_TRUE(pane.WaitFor("Please enlarge the terminal to 80 x 25")) << pane.Screen();
  const size_t bells = Bells(pane.Raw());
  for (const char* key : {"F4", "F8", "y", "Y", "Escape", "Down", "F9"}) {
    pane.Keys(key);
    usleep(150000);
  }
  usleep(300000);
  EXPECT_EQ(Bells(pane.Raw()) - bells, 7u);
  pane.Resize(80, 25);
  ASSERT_TRUE(pane.WaitFor("X.TXT")) << pane.Screen();
  usleep(300000);
  EXPECT_EQ(pane.Screen(), before);
  EXPECT_TRUE(tree.Exists("A/X.TXT"));
  EXPECT_TRUE(tree.Exists("B/X.TXT"));
  pane.Keys("Escape");
  ASSERT_TRUE(pane.WaitForExit());
  EXPECT_EQ(pane.Status(), 0);
}

// The parameters of every SGR sequence the program sent (attributes, colours).
std::set<int> SgrParameters(const std::string& raw) {
  std::set<int> found;
  static const std::regex sgr("\x1b\\[([0-9;:]*)m");
  for (auto it = std::sregex_iterator(raw.begin(), raw.end(), sgr); it != std::sregex_iterator();
       ++it) {
    std::string params = (*it)[1];
    if (params.empty()) params = "0";
    size_t start = 0;
    while (start <= params.size()) {
      const size_t end = params.find_first_of(";:", start);
      found.insert(std::atoi(params.substr(start, end - start).c_str()));
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  return found;
}

bool AnyColour(const std::set<int>& params) {
  return std::any_of(params.begin(), params.end(),
                     [](int p) { return (p >= 30 && p <= 49) || (p >= 90 && p <= 107); });
}

// NO_COLOR set and not empty: no colour is ever sent, from the start screen to
// the exit screen; the cursor bar still stands out in reverse video. Set but
// empty, it asks for nothing.
TEST(NoColour, NoColourIsSentAndTheCursorBarIsReverseVideo) {
  if (!hostile::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  harness::TempTree tree;
  tree.File("A/X.TXT", "same");
  tree.File("B/X.TXT", "same");
  for (const char* value : {"1", ""}) {
    SCOPED_TRACE(std::string("NO_COLOR=") + value);
    hostile::Tmux pane({"--subst", "C:", tree.path()},
                       std::string("export NO_COLOR=") + value + "; ");
    ASSERT_TRUE(pane.WaitFor("Select mode and drives to begin")) << pane.Screen();
    pane.Keys("F5");
    ASSERT_TRUE(pane.WaitFor("X.TXT")) << pane.Screen();
    usleep(300000);
    pane.Keys("Escape");
    ASSERT_TRUE(pane.WaitForExit());
    EXPECT_EQ(pane.Status(), 0);
    const std::set<int> params = SgrParameters(pane.Raw());
    EXPECT_EQ(AnyColour(params), *value == '\0') << testing::PrintToString(params);
    if (*value != '\0') {
      EXPECT_TRUE(params.count(7)) << testing::PrintToString(params);
    }
  }
}

// Ctrl-C, Ctrl-Z and Ctrl-\ are keys (the statistics of drive C:, a drive Z:
// that does not exist, nothing): the program goes on. SIGTERM stops it.
TEST(Signals, ControlKeysAreKeysAndTermStopsTheProgram) {
  if (!hostile::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  harness::TempTree tree;
  tree.File("A/X.TXT", "same");
  hostile::Tmux pane({"--subst", "C:", tree.path()});
  ASSERT_TRUE(pane.WaitFor("Select mode and drives to begin")) << pane.Screen();
  for (const char* key : {"C-c", "C-z", "Enter", "'C-\\'", "C-c"}) {
    pane.Keys(key);
    usleep(200000);
  }
  EXPECT_FALSE(pane.ExitsWithin(1)) << pane.Screen();
  EXPECT_NE(pane.Screen().find("MERIDOX"), std::string::npos) << pane.Screen();
  kill(pane.Pid(), SIGTERM);
  ASSERT_TRUE(pane.WaitForExit());
  EXPECT_EQ(pane.Status(), 128 + SIGTERM);
}

size_t FirstNonAscii(const std::string& raw) {
  for (size_t i = 0; i < raw.size(); ++i)
    if (static_cast<unsigned char>(raw[i]) >= 0x80) return i;
  return std::string::npos;
}

// Under a locale without UTF-8 (LC_ALL=C) no byte above 127 reaches the terminal:
// the frames come from its line-drawing set (shift out and in), names show "?"
// for each cell of a character the terminal cannot show. A UTF-8 locale still
// gets UTF-8.
TEST(Locale, WithoutUtf8TheTerminalGetsItsOwnCharacterSet) {
  if (!hostile::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  harness::TempTree tree;
  for (const char* dir : {"A/", "B/"}) {
    tree.File(std::string(dir) + "caf\xC3\xA9.txt", "same");
    tree.File(std::string(dir) + "\xE4\xB8\xAD.txt", "same");
  }
  for (const char* locale : {"C", "C.UTF-8"}) {
    SCOPED_TRACE(locale);
    const bool utf8 = std::string(locale) != "C";
    hostile::Tmux pane({"--subst", "C:", tree.path()},
                       std::string("export LC_ALL=") + locale + "; ");
    ASSERT_TRUE(pane.WaitFor("Select mode and drives to begin")) << pane.Screen();
    pane.Keys("F5");
    ASSERT_TRUE(pane.WaitFor(utf8 ? "caf\xC3\xA9.txt" : "caf?.txt")) << pane.Screen();
    if (!utf8) {
      EXPECT_NE(pane.Screen().find("??.txt"), std::string::npos) << pane.Screen();
    }
    pane.Keys("Escape");
    ASSERT_TRUE(pane.WaitForExit());
    EXPECT_EQ(pane.Status(), 0);
    const std::string raw = pane.Raw();
    if (utf8) {
      EXPECT_NE(raw.find("\xE2\x94\x80"), std::string::npos) << "a frame line in UTF-8";
    } else {
      const size_t at = FirstNonAscii(raw);
      EXPECT_EQ(at, std::string::npos) << hostile::Quote(
          raw.substr(at == std::string::npos ? 0 : at - std::min<size_t>(at, 20), 40));
      EXPECT_NE(raw.find('\x0e'), std::string::npos) << "no line drawing from the alternate set";
    }
  }
}

// The link mark of a further name of one inode is a graphic character with an
// ASCII stand-in: without UTF-8 the terminal gets "=" for it.
TEST(Locale, TheLinkMarkWithAndWithoutUtf8) {
  if (!hostile::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  harness::TempTree tree;
  tree.File("A/X1.DAT", "same");
  tree.Dir("B");
  ASSERT_EQ(link(tree.Abs("A/X1.DAT").c_str(), tree.Abs("B/X2.DAT").c_str()), 0);
  tree.File("C/X3.DAT", "same");
  for (const char* locale : {"C", "C.UTF-8"}) {
    SCOPED_TRACE(locale);
    const bool utf8 = std::string(locale) != "C";
    hostile::Tmux pane({"--subst", "C:", tree.path()},
                       std::string("export LC_ALL=") + locale + "; ");
    ASSERT_TRUE(pane.WaitFor("Select mode and drives to begin")) << pane.Screen();
    pane.Keys("F4");
    ASSERT_TRUE(pane.WaitFor("Mode: ALIAS")) << pane.Screen();
    pane.Keys("F5");
    ASSERT_TRUE(pane.WaitFor("X3.DAT")) << pane.Screen();
    const std::string mark = utf8 ? "\u2261" : "=";
    ASSERT_TRUE(pane.WaitFor(".DAT       " + mark + "  ")) << pane.Screen();
    const std::string screen = pane.Screen();
    size_t marks = 0;
    for (size_t at = screen.find(".DAT       " + mark); at != std::string::npos;
         at = screen.find(".DAT       " + mark, at + 1))
      ++marks;
    EXPECT_EQ(marks, 1u) << screen;
    pane.Keys("Escape");
    ASSERT_TRUE(pane.WaitForExit());
    EXPECT_EQ(pane.Status(), 0);
    if (!utf8) {
      const std::string raw = pane.Raw();
      const size_t at = FirstNonAscii(raw);
      EXPECT_EQ(at, std::string::npos) << hostile::Quote(
          raw.substr(at == std::string::npos ? 0 : at - std::min<size_t>(at, 20), 40));
    }
  }
}

}  // namespace

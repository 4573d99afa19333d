/*
 * Checks the help text itself and the window that scrolls through it. The text tests look at line
 * widths, section order and required phrases without opening a window. The window tests run the
 * help on scripted keys and, before each key, find out which help line is on top by comparing the
 * screen with the text. This works because every help character takes exactly one cell, a rule
 * that one of the text tests enforces.
 */
#include "ui/help.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/run_testing.h"
#include "console/keyboard.h"
#include "console/keyboard_testing.h"
#include "console/process_testing.h"
#include "console/screen.h"
#include "console/winkit.h"
#include "scan/run_flags.h"
#include "tests/harness/harness.h"
#include "ui/help_text.h"
#include "ui/screen.h"

namespace {

using namespace harness;

// Copies the views into strings, so that the tests can index the lines and compare them with
// strings they build.
std::vector<std::string> Lines() {
  std::vector<std::string> lines;
  for (std::string_view line : ui::HelpText()) lines.emplace_back(line);
  return lines;
}

// Index of the line that follows `from` and equals `text`, or -1.
int FindLine(const std::vector<std::string>& lines, const std::string& text, int from = 0) {
  for (int i = from; i < static_cast<int>(lines.size()); ++i)
    if (lines[i] == text) return i;
  // Callers rely on -1 being less than any start index they pass, so one comparison catches both a
  // missing line and one out of order.
  return -1;
}

TEST(HelpText, KeyLineIsTheBottomTitle) {
  const std::string expected = "[ PGUP-PGDN-HOME-END  " + console::Cp437(0x18) + " and " +
                               console::Cp437(0x19) + "       ESC to exit help ]";
  EXPECT_EQ(ui::HelpKeyLine(), expected);
  // Counted in screen cells, not bytes: 22 before the first arrow, 1 for it, 5 for " and ", 1 for
  // the second arrow and 25 after it make 54.
  EXPECT_EQ(console::TextCells(ui::HelpKeyLine()), 54);
}

TEST(HelpText, LinesFitTheWindow) {
  for (const std::string& line : Lines()) {
    // The help window shows 76 columns, so the longest line still leaves the last one free.
    EXPECT_LE(console::TextCells(line), 75) << line;
    EXPECT_EQ(console::TextCells(line), static_cast<int>(console::DecodeText(line).size()))
        << "no wide or substituted characters: " << line;
  }
}

TEST(HelpText, SectionsAndQuotedLinesInOrder) {
  const auto lines = Lines();
  const char* headings[] = {"INTRODUCTION",     "ZUK COMMAND-LINE OPTIONS",
                            "ZUK COMMAND KEYS", "THE STATUS DISPLAY",
                            "WHATS NEXT ?",     "DISCLAIMER"};
  int at = -1;
  for (const char* heading : headings) {
    SCOPED_TRACE(heading);
    const std::string text = heading;
    const std::string centred = std::string((76 - text.size()) / 2, ' ') + text;
    // The search starts after the previous heading, so a heading that comes too early is not found
    // and gives -1.
    const int found = FindLine(lines, centred, at + 1);
    ASSERT_GT(found, at);
    EXPECT_EQ(lines[found + 1], "");
    // Exactly two blank lines separate sections, hence the check that the third line up is not
    // blank. The first heading has no section before it and is exempt.
    if (at >= 0) {
      EXPECT_EQ(lines[found - 1], "");
      EXPECT_EQ(lines[found - 2], "");
      EXPECT_NE(lines[found - 3], "");
    }
    at = found;
  }

  // Whole lines quoted in the order the help must give them.
  const std::vector<std::string> quoted = {
      "  1. Name mode.",
      "  2. Alias mode.",
      "Usage: ZUK [options]",
      "Options are:",
      "F1 - This help window.",
      "F2 - Selection of the drive(s) to process.",
      "F3 - Select scan mask",
      "F4 - Toggle scan mode ( Alias/Name ).",
      "F5 - Begin processing.",
      "F6 & F7 - Comparing the contents of two files.",
      "F8 - Deleting a file.",
      "F9 - Printing the list of duplicates.",
      "F10 - Viewing a file.",
      "T/t - Toggle file tag.",
      "U/u - Untag all files.",
      "^C-Z - Examine disk statistics.",
      "Esc - Exit and return to DOS.",
      "  Path        - Where the scan currently is. Where the file is.",
      "  Directories - Total directories scanned.",
      "  Files       - Total files scanned.",
      "  Duplicates  - Total duplicate files found.",
      "",
      "  Disk        - Current drive being displayed.",
      "  Mode        - Current scan mode ( Alias/Name ).",
      "  Mask        - Current scan mask.",
      "",
      "  Disk total  - Total bytes on current drive.",
      "  Disk free   - Total free bytes on current drive.",
      "  Disk dups   - Total bytes in duplicate files on current drive.",
      "         of   - Total duplicate bytes found on scanned drive(s).",
  };
  // Every search resumes after the last match, so the quoted lines need not be adjacent but must
  // come in this order. An empty entry matches the next blank line after the previous quote.
  int from = 0;
  for (const std::string& line : quoted) {
    const int found = FindLine(lines, line, from);
    ASSERT_GE(found, from) << line;
    from = found + 1;
  }

  // The options and the host's own rules are told.
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  // Kept in a named string because the list below holds only a pointer to its characters, which
  // must stay valid during the loop.
  const std::string tagMark = console::Cp437(0xAE);
  for (const char* needle :
       {"/d=", "/m=", "/f=", "/l=", "*.*", "--subst X: DIR", "mounted", "cron", "~", "K, M, G or T",
        "changed since the scan", "ZUKLIST.LOG", tagMark.c_str()})
    EXPECT_NE(all.find(needle), std::string::npos) << needle;
}

// Keeps its own copy of the help as screen cells, so that the scroll position can be read from the
// screen rather than asked of the help window.
class HelpWindow : public ::testing::Test {
 protected:
  harness::ScreenCatalog catalog;
  void SetUp() override {
    app::StartAsANewProcess();
    ASSERT_TRUE(harness::StartMainScreen(catalog));
    for (const std::string& line : Lines()) {
      std::u32string cells;
      for (const console::Glyph& g : console::DecodeText(line)) cells += g.ch;
      // Short lines are padded to the full width, so leftovers from a longer line to the right of
      // the text would be noticed.
      cells.resize(76, U' ');
      lines_.push_back(cells);
    }
    // The window has 21 rows, so this is the top line that puts the last help line on the bottom
    // row.
    lastTop_ = static_cast<int>(lines_.size()) - 21;
    ASSERT_GE(lastTop_, 43);
  }
  void TearDown() override {
    console::SetKeyWaitHook({});
    app::StartAsANewProcess();
  }

  // The first help line on the window's top visible row, found from the screen.
  int ShownTop() const {
    // Tries each possible top line until all 21 rows agree in full. The text begins at screen row
    // 2, column 2. A half-drawn or shifted page matches nothing and gives -1.
    for (int top = 0; top <= lastTop_; ++top) {
      bool all = true;
      for (int r = 0; r < 21 && all; ++r) {
        for (int c = 0; c < 76 && all; ++c)
          all = console::GetScreenCell(2 + r, 2 + c).ch == lines_[top + r][c];
      }
      if (all) return top;
    }
    return -1;
  }

  // Runs the help; the result holds the top line seen before each key.
  std::vector<int> Help(std::vector<uint16_t> keys) {
    std::vector<int> tops;
    // The hook refers to the local vector, so it is removed again before this function returns.
    console::SetKeyWaitHook([&](size_t) { tops.push_back(ShownTop()); });
    console::SetScriptedKeys(std::move(keys));
    ui::ShowHelp();
    console::SetKeyWaitHook({});
    return tops;
  }

  std::vector<std::u32string> lines_;
  int lastTop_ = 0;
};

TEST_F(HelpWindow, SevenKeysMoveTheViewport) {
  std::vector<uint16_t> keys = {kUp, kPgUp, kDown, kPgDn, kPgDn, kPgUp, kEnd, kDown, kPgDn, kHome};
  for (int i = 0; i < 12; ++i) keys.push_back(kUp);  // from the end
  keys.insert(keys.end(), {kEnd});
  for (int i = 0; i < 12; ++i) keys.push_back(kUp);
  keys.insert(keys.end(), {kPgDn, kEsc});
  const auto tops = Help(keys);
  ASSERT_EQ(tops.size(), keys.size());
  const int L = lastTop_;
  // Entry i is the top line after i keys. Home is key 9, so entry 10 is 0, and the twelve Ups that
  // follow it leave entry 22 at 0 as well.
  const std::vector<int> expected = {0, 0, 0, 1, 22, 43, 22, L, L, L, 0};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(tops[i], expected[i]) << "key " << i;
  // Up at the top does nothing; after End, twelve Ups then PgDn go to the last
  // page, not beyond it.
  EXPECT_EQ(tops[22], 0);
  EXPECT_EQ(tops[23], L);
  EXPECT_EQ(tops[35], L - 12);
  // A full page from L - 12 would reach L + 9, so the move is cut off at the last page.
  EXPECT_EQ(tops[36], L);
  EXPECT_TRUE(console::BeepLog().empty());
}

TEST_F(HelpWindow, OtherKeysAreSilentAndEscPutsTheScreenBack) {
  const auto before = console::SaveScreen().cells;
  // Down comes first so that the view is away from the top: a key that wrongly jumped to the start
  // would then show as 0 instead of 1.
  const auto tops = Help({kDown, 'x', kEnter, kF5, kLeft, kCtrlPgDn, 3, kEsc});
  EXPECT_EQ(tops, (std::vector<int>{0, 1, 1, 1, 1, 1, 1, 1}));
  EXPECT_TRUE(console::BeepLog().empty());
  EXPECT_FALSE(console::WinVisible(ui::Screen.HelpWindow));
  EXPECT_EQ(console::SaveScreen().cells, before);
}

TEST_F(HelpWindow, OpensAtTheFirstLineEveryTime) {
  Help({kPgDn, kPgDn, kEsc});
  EXPECT_EQ(Help({kEsc}), std::vector<int>{0});
}

}  // namespace

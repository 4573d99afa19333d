// The viewer as F10 runs it: opening, the screen it shows, its keys, and the
// screen given back.
#include "console/console.h"
#include "console/keyboard_testing.h"
#include "console/process_testing.h"
#include "host/files.h"
#include "host/testing.h"
#include "tests/viewer/viewer_fixture.h"
#include "viewer/viewer.h"

namespace viewertest {
namespace {

// The screen at index i shows the effect of the first i keys: screens[0] is the opening screen and
// the last one is what the closing Esc met. Row 0 is the status line, rows 1 to 23 hold text and
// row 24 the key bar.
struct Session {
  int result = -1;
  std::vector<std::string> screens;  // the screen before each key was taken
  std::string Row(size_t screen, int row) const {
    const std::string& s = screens.at(screen);
    size_t begin = 0;
    // Each pass steps over one newline, so begin ends on the first byte of the wanted row.
    for (int r = 0; r < row; ++r) begin = s.find('\n', begin) + 1;
    return s.substr(begin, s.find('\n', begin) - begin);
  }
};

std::string Blank() { return std::string(80, ' '); }
std::string Padded(const std::string& text) {
  // Pads by screen cells, not bytes, so a glyph that takes several bytes in the string still fills
  // up to column 80. Text wider than 80 cells would turn the count into a huge size_t and make the
  // string constructor throw.
  return text + std::string(size_t(80 - console::TextCells(text)), ' ');
}

class ViewFileTest : public ViewerTest {
 protected:
  // Runs one whole viewing on a script of keys. A wait inside the help box counts as a key wait
  // too, so it adds a screen of its own.
  Session View(const std::string& name, std::vector<uint16_t> keys,
               const std::string& displayPath = "C:\\F.TXT") {
    Session s;
    // The hook holds a reference to the local s, so it has to be removed before s goes out of
    // scope.
    console::SetKeyWaitHook([&s](size_t) { s.screens.push_back(console::ScreenText()); });
    console::SetScriptedKeys(std::move(keys));
    s.result = viewer::ViewFile(Path(name), displayPath);
    console::SetKeyWaitHook({});
    return s;
  }
  // Lines "L1" to "L<count>", each ended by LF.
  void Numbered(int count) {
    // The LF after the last number opens one more, empty line: Numbered(100) gives 101 displayed
    // lines.
    std::string bytes;
    for (int i = 1; i <= count; ++i) bytes += "L" + std::to_string(i) + "\n";
    Write("f", bytes);
  }
  // The status row up to the path: the line number begins in column 9, "Col : " in column 18,
  // "File : " in column 31, and the path follows in column 38.
  static std::string Status(uint64_t line, int col) {
    std::string row = "  Line : " + std::to_string(line);
    row.resize(18, ' ');
    row += "Col : " + std::to_string(col);
    row.resize(31, ' ');
    return row + "File : ";
  }
};

TEST_F(ViewFileTest, ThreeLinesFillTheTopOfTheScreen) {
  Write("f", "one\r\ntwo\r\nthree");
  const Session s = View("f", {kDown, kDown, kDown, kEsc});
  ASSERT_EQ(s.result, 0);
  EXPECT_EQ(s.Row(0, 0), Padded(Status(1, 1) + "C:\\F.TXT"));
  EXPECT_EQ(s.Row(0, 1), Padded("one"));
  EXPECT_EQ(s.Row(0, 2), Padded("two"));
  EXPECT_EQ(s.Row(0, 3), Padded("three"));
  for (int row = 4; row <= 23; ++row) EXPECT_EQ(s.Row(0, row), Blank()) << row;
  EXPECT_EQ(s.Row(0, 24).substr(0, 15), "        Tab 8  ");
  EXPECT_EQ(s.Row(1, 1), Padded("two"));
  EXPECT_EQ(s.Row(2, 1), Padded("three"));
  EXPECT_EQ(s.Row(2, 0).substr(0, 18), Status(3, 1).substr(0, 18));
  for (int row = 2; row <= 23; ++row) EXPECT_EQ(s.Row(2, row), Blank()) << row;
  EXPECT_EQ(s.screens[3], s.screens[2]) << "a Down at the last line does nothing";
  EXPECT_EQ(console::BeepLog(), std::vector<int>{2000}) << "only the opening tone";
}

// T steps from Tab 8 to NoTabs to Tab 4 and round again, W switches NoHigh on and off, and either
// letter case works. A tab after "a" fills up to the next stop: seven spaces with stops of 8,
// three with stops of 4.
TEST_F(ViewFileTest, TabAndHighModesCycle) {
  Write("f", "a\tb\n\xE1\x89z\n");
  const Session s = View("f", {'T', 't', 'T', 'W', 'w', kEsc});
  const std::string tabGlyph = console::Cp437(9);
  EXPECT_EQ(s.Row(0, 1), Padded("a       b"));
  EXPECT_EQ(s.Row(0, 2), Padded(console::Cp437(0xE1) + console::Cp437(0x89) + "z"));
  EXPECT_EQ(s.Row(1, 1), Padded("a" + tabGlyph + "b"));
  EXPECT_EQ(s.Row(1, 24).substr(0, 15), "        NoTabs ");
  EXPECT_EQ(s.Row(2, 1), Padded("a   b"));
  EXPECT_EQ(s.Row(2, 24).substr(0, 15), "        Tab 4  ");
  EXPECT_EQ(s.Row(3, 1), Padded("a       b"));
  // NoHigh: E1h is "a", 89h is a tab.
  EXPECT_EQ(s.Row(4, 2), Padded("a       z"));
  EXPECT_EQ(s.Row(4, 24).substr(0, 15), " NoHigh Tab 8  ");
  EXPECT_EQ(s.Row(5, 24).substr(0, 15), "        Tab 8  ");
}

// Right and Left move one column, Ctrl-Right 40, and Ctrl-Home returns to column 1. From there 49
// wide steps reach 1961; the fiftieth would give 2001 and is cut to 1968 rather than refused.
TEST_F(ViewFileTest, SidewaysMovesStopAtColumn1968) {
  std::string line;
  for (int i = 0; i < 200; ++i) line += char('0' + i % 10);
  Write("f", line + "\n");
  std::vector<uint16_t> keys{kRight, kRight, kLeft, kCtrlRight, kCtrlHome};
  for (int i = 0; i < 50; ++i) keys.push_back(kCtrlRight);  // 2000 steps asked
  keys.insert(keys.end(), {kRight, kEsc});
  const Session s = View("f", keys);
  EXPECT_EQ(s.Row(1, 1), Padded(line.substr(1, 80)));
  EXPECT_EQ(s.Row(1, 0).substr(18, 13), "Col : 2      ");
  EXPECT_EQ(s.Row(3, 0).substr(18, 13), "Col : 2      ");
  EXPECT_EQ(s.Row(4, 1), Padded(line.substr(41, 80)));
  EXPECT_EQ(s.Row(4, 0).substr(18, 13), "Col : 42     ");
  EXPECT_EQ(s.Row(5, 0).substr(18, 13), "Col : 1      ");
  // The last two keys are Right and Esc, so this is the screen after all fifty wide steps and
  // before the final Right.
  const size_t beforeRight = s.screens.size() - 2;
  EXPECT_EQ(s.Row(beforeRight, 0).substr(18, 13), "Col : 1968   ");
  EXPECT_EQ(s.screens[beforeRight + 1], s.screens[beforeRight]) << "Right at 1968 does nothing";
  EXPECT_EQ(console::BeepLog(), std::vector<int>{2000}) << "and sounds no tone";
}

TEST_F(ViewFileTest, PagesMoveByTwentyThreeAndAnimatedByTwentyTwo) {
  Numbered(100);  // 101 lines: the last one empty
  const Session s = View("f", {kPgDn, kPgUp, kCtrlPgDn, kCtrlPgUp, kRight, kRight, kRight, kPgDn,
                               kHome, kPgDn, kPgDn, kPgDn, kPgDn, kPgDn, kEsc});
  // The trailing blanks matter: "L1  " cannot match L10 or L100. It reads the label from the left
  // edge, so it only serves screens still at column 1.
  auto top = [&](size_t screen) { return s.Row(screen, 1).substr(0, 4); };
  EXPECT_EQ(top(1), "L24 ");
  EXPECT_EQ(top(2), "L1  ");
  EXPECT_EQ(top(3), "L23 ");
  EXPECT_EQ(s.Row(3, 0).substr(0, 18), Status(23, 1).substr(0, 18));
  EXPECT_EQ(top(4), "L1  ");
  // Home goes to the top and keeps the sideways position.
  EXPECT_EQ(s.Row(9, 0).substr(0, 31), Status(1, 4).substr(0, 31));
  EXPECT_EQ(s.Row(14, 0).substr(0, 18), Status(101, 1).substr(0, 18));
  EXPECT_EQ(s.Row(14, 1), Blank()) << "the empty last line on the first row";
}

// The Down only closes the box. Had it also scrolled, the third screen would start at L2 and
// differ from the first.
TEST_F(ViewFileTest, HelpBoxTakesTheNextKey) {
  Numbered(100);
  const Session s = View("f", {viewertest::kF1, kDown, kEsc});
  const std::string top = console::Cp437(0xDA) + console::Cp437Repeat(0xC4, 18) + " Help ";
  EXPECT_NE(s.screens[1].find(top), std::string::npos);
  EXPECT_EQ(s.Row(1, 1).substr(0, 4), "L1  ") << "rows outside the box stay";
  EXPECT_EQ(s.screens[2], s.screens[0]) << "the box is gone and the key was not acted on";
}

TEST_F(ViewFileTest, EndTwiceShowsTheSameLastPage) {
  std::string bytes;
  for (int i = 1; i <= 5000; ++i) bytes += "line " + std::to_string(i) + "\n";
  Write("f", bytes);
  const Session s = View("f", {kEnd, kEnd, kUp, kEnd, kEsc});
  EXPECT_EQ(s.Row(1, 0).substr(0, 18), Status(4979, 1).substr(0, 18));
  EXPECT_EQ(s.Row(1, 22), Padded("line 5000"));
  EXPECT_EQ(s.Row(1, 23), Blank());
  EXPECT_EQ(s.Row(1, 12), Padded("line 4990")) << "the progress box is covered";
  EXPECT_EQ(s.screens[2], s.screens[1]);
  EXPECT_EQ(s.screens[4], s.screens[1]);
}

TEST_F(ViewFileTest, KeysWithoutAnActionBeep) {
  Numbered(5);
  const Session s = View("f", {kF2, kEnter, kCtrlEnd, 'x', kEsc});
  // One opening tone and one for each of the four keys without an action; Esc is silent.
  EXPECT_EQ(console::BeepLog(), (std::vector<int>{2000, 2000, 2000, 2000, 2000}));
  for (size_t i = 1; i < s.screens.size(); ++i) EXPECT_EQ(s.screens[i], s.screens[0]);
}

// Fills the screen with varied characters and attributes, and sets a cursor and console attribute
// of its own, so that a cell or setting left behind by the viewer shows up.
TEST_F(ViewFileTest, ScreenAndCursorComeBackExactly) {
  for (int r = 0; r < console::kScreenRows; ++r) {
    for (int c = 0; c < console::kScreenCols; ++c) {
      console::PutScreenCell(r, c, char32_t('A' + (r * 7 + c) % 26), uint8_t(r * 16 + c));
    }
  }
  // A double-width character, which takes two cells and so must survive the save and restore as a
  // pair.
  console::PutScreenCell(10, 10, U'\u4E2D', 0x2F);
  console::SetCursorPos(5, 7);
  console::SetCursorShape(2, 9);
  console::SetCursorVisible(true);
  console::ConsoleSetAttr(0x1F);
  const console::ScreenImage before = console::SaveScreen();
  Numbered(3000);
  // The script scrolls, jumps to both ends and opens the help box; 'x' is the key that closes the
  // box.
  const Session s = View("f", {kDown, kEnd, kHome, viewertest::kF1, 'x', kPgDn, kEsc});
  ASSERT_EQ(s.result, 0);
  // Proves that the viewer really changed the screen, without which the comparisons below would
  // say little.
  EXPECT_NE(s.screens[0], s.screens.back());
  const console::ScreenImage after = console::SaveScreen();
  EXPECT_TRUE(after.cells == before.cells);
  EXPECT_EQ(after.cursorRow, 5);
  EXPECT_EQ(after.cursorCol, 7);
  EXPECT_EQ(after.cursorStart, 2);
  EXPECT_EQ(after.cursorEnd, 9);
  EXPECT_TRUE(after.cursorVisible);
  EXPECT_EQ(console::ConsoleAttr(), 0x1F);
}

// Each refusal has its own result: 3 for an empty file, 2 for a missing one, 1 when memory runs
// short. All come before the opening tone and the first key wait.
TEST_F(ViewFileTest, RefusalsLeaveTheScreenAlone) {
  Write("empty", "");
  Write("f", "text");
  console::PutScreenCell(3, 3, U'Q', 0x4E);
  const std::string screen = console::ScreenText();
  struct Case {
    const char* name;
    size_t memoryLimit;
    int result;
  };
  for (const Case c : {Case{"empty", 0, 3}, Case{"missing", 0, 2}, Case{"f", 4096, 1}}) {
    host::SetMemoryLimit(c.memoryLimit);
    const Session s = View(c.name, {kEsc});
    EXPECT_EQ(s.result, c.result) << c.name;
    EXPECT_TRUE(s.screens.empty()) << c.name << ": no key read";
    // The Esc is still waiting, so nothing took it from the script.
    EXPECT_EQ(console::ScriptedKeysLeft(), 1u);
    EXPECT_EQ(console::ScreenText(), screen) << c.name;
    // ScreenText holds characters only, so the colour of the marked cell is checked separately.
    EXPECT_EQ(console::GetScreenCell(3, 3).attr, 0x4E);
  }
  host::SetMemoryLimit(0);
  EXPECT_TRUE(console::BeepLog().empty());
}

TEST_F(ViewFileTest, LongPathsAreViewedWithTheirEndShown) {
  // A chain far longer than a DOS path, shown by its last 38 characters.
  host::HostPath deep{2, {}};
  // Calls ViewFile directly, because View builds a path of a single name. The same parts go into
  // the viewer's path, the host directory and the shown text, which must stay in step.
  fs::path host = dir_;
  std::string shown = "C:";
  for (int i = 0; i < 12; ++i) {
    const std::string part = "directory_level_" + std::to_string(i);
    deep.parts.push_back(part);
    host /= part;
    shown += "\\" + part;
  }
  fs::create_directories(host);
  {
    // The inner scope closes the stream, so the bytes are written out before the viewer opens the
    // file.
    std::ofstream out(host / "deep_file.txt", std::ios::binary);
    out << "deep\n";
  }
  deep.parts.push_back("deep_file.txt");
  shown += "\\deep_file.txt";
  std::vector<std::string> screens;
  console::SetKeyWaitHook([&](size_t) { screens.push_back(console::ScreenRowText(0)); });
  console::SetScriptedKeys({kEsc});
  ASSERT_EQ(viewer::ViewFile(deep, shown), 0);
  console::SetKeyWaitHook({});
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0].substr(38, 42), "..." + shown.substr(shown.size() - 38) + " ");
}

// The 42 cells from column 38 could just hold this path, yet it is shortened: three dots, the last
// 38 characters and a blank in the last cell. Dropping the first four characters leaves
// "BCDEFGHIJ" right after the dots.
TEST_F(ViewFileTest, PathOf42CharactersIsShownByItsLast38) {
  Write("f", "x");
  const std::string path = "C:\\ABCDEFGHIJ\\KLMNOPQRST\\UVWXYZ0123\\45.TXT";
  ASSERT_EQ(path.size(), 42u);
  const Session s = View("f", {kEsc}, path);
  EXPECT_EQ(s.Row(0, 0).substr(38), "..." + path.substr(4) + " ");
}

}  // namespace
}  // namespace viewertest

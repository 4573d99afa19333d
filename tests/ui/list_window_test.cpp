/*
 * Checks the list of duplicate files: the text of a line, the cursor moves and the colours of the
 * bar and the mark. Tests first fill the scan tables with made-up files, as a finished pass would.
 * Some then call the formatting and moving functions directly, while others run the whole command
 * loop on scripted keys and read the list back from the screen before each key. File names in the
 * numbered lists hold their line number, so a screen row shows which line it displays.
 */
#include "ui/list_window.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "app/command_loop.h"
#include "app/run_testing.h"
#include "console/keyboard.h"
#include "console/keyboard_testing.h"
#include "console/screen.h"
#include "console/winkit.h"
#include "scan/run_flags.h"
#include "scan/tables.h"
#include "tests/harness/harness.h"
#include "ui/screen.h"

namespace {

constexpr uint16_t kUp = 0x4800, kDown = 0x5000, kPgUp = 0x4900, kPgDn = 0x5100, kHome = 0x4700,
                   kEnd = 0x4F00, kF6 = 0x4000, kEsc = 27;
constexpr int kListTop = 8, kListLeft = 27;

// Builds a time stamp from local time, so the expected clock texts hold in whatever time zone the
// test runs. With -1 the library decides whether daylight saving applied on that date.
int64_t LocalNs(int year, int month, int day, int hour, int minute) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_isdst = -1;
  // Widened before the multiplication, since nanoseconds would overflow a 32-bit time value.
  return static_cast<int64_t>(std::mktime(&t)) * 1000000000;
}

struct FileRow {
  std::string name;
  uint64_t size = 0;
  uint32_t group = 1;
  bool tagged = false;
  int64_t mtimeNs = 0;  // 0: 09:05 on 1 February 1990
};

// The tables as a processing pass leaves them: line i of the list is files[i].
void MakeList(scan::Catalog& catalog, const std::vector<FileRow>& files) {
  scan::ResetTables(catalog);
  const scan::Offset root = scan::AddDirectory(catalog, 0, "C:");
  for (const FileRow& row : files) {
    scan::FindBlock block;
    block.attributes = 0x20;
    block.size = row.size;
    // Zero stands for the default time, so a row cannot ask for a stamp of exactly 0.
    block.mtimeNs = row.mtimeNs != 0 ? row.mtimeNs : LocalNs(1990, 2, 1, 9, 5);
    block.name = row.name;
    scan::AddFile(catalog, root, block);
  }
  scan::BuildFileIndex(catalog);
  // The list holds positions in the file index, not files, so it can only be filled once the index
  // has been built.
  catalog.Tables.DuplicateList.assign(files.size(), 0);
  for (uint32_t pos = 0; pos < catalog.Tables.FileIndex.size(); ++pos) {
    const scan::Offset file = catalog.Tables.FileIndex[pos];
    for (size_t line = 0; line < files.size(); ++line) {
      // The index need not keep the order of `files`, so each file is matched to its line by name.
      // Names must therefore be unique: with two equal names both lines would end up pointing to
      // the same file.
      if (scan::FileName(file) != files[line].name) continue;
      catalog.Tables.DuplicateList[line] = pos;
      scan::SetFileGroup(file, files[line].group);
      scan::SetFileTagged(file, files[line].tagged);
    }
  }
  catalog.Tables.DuplicateCount = static_cast<uint32_t>(files.size());
}

std::string LineName(int line) {
  char name[16];
  std::snprintf(name, sizeof name, "F%04d.TXT", line);
  return name;
}

void MakeNumberedList(scan::Catalog& catalog, int count) {
  std::vector<FileRow> files;
  for (int i = 0; i < count; ++i) files.push_back({LineName(i), 100u + i, 1u + i / 2, false});
  MakeList(catalog, files);
}

std::u32string ScreenCells(int row, int col, int len) {
  std::u32string text;
  for (int c = col; c < col + len; ++c) text += console::GetScreenCell(row, c).ch;
  return text;
}

// What one window row shows: the number of the line written there (-1 blank) and
// its colour (0 when the 52 cells are not of one colour).
struct RowView {
  int line;
  int attr;
  bool operator==(const RowView&) const = default;
};
using ListView = std::vector<RowView>;

ListView ViewOfList() {
  ListView view;
  for (int row = 0; row < 16; ++row) {
    // The first column of a line is blank, so the name starts one cell in. Five cells cover the F
    // and its four digits.
    const std::u32string name = ScreenCells(kListTop + row, kListLeft + 1, 5);
    int line = -1;
    if (name[0] == U'F') line = std::stoi(std::string(name.begin() + 1, name.end()));
    int attr = console::GetScreenCell(kListTop + row, kListLeft).attr;
    for (int c = 0; c < 52; ++c) {
      // Zero also serves as the sticky result: after one mismatch the remaining cells are compared
      // with 0, and the value cannot return to a real colour.
      if (console::GetScreenCell(kListTop + row, kListLeft + c).attr != attr) attr = 0;
    }
    view.push_back({line, attr});
  }
  return view;
}

// Lines top.. on the rows, plain colour, cursor bar (or other colour) on one row.
ListView Expect(int count, int top, int barRow, int barAttr = 0x1E) {
  ListView view;
  for (int row = 0; row < 16; ++row) {
    const int line = top + row < count ? top + row : -1;
    view.push_back({line, row == barRow ? barAttr : 0x57});
  }
  return view;
}

// SetUp already goes through the command loop once, so every run in a test is a later entry, one
// that does draw the cursor bar.
class ListWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    app::StartAsANewProcess();
    ASSERT_TRUE(harness::StartMainScreen(catalog));
    ASSERT_TRUE(scan::AllocatePool(catalog));
    scan::ResetTables(catalog);
    console::SetScriptedKeys({kEsc});  // the first entry, which draws no cursor bar
    app::CommandLoop(run_);
    catalog.Run.KeepRunning = 1;
  }
  void TearDown() override {
    console::SetKeyWaitHook({});
    console::SetScriptedKeys({});
    app::StartAsANewProcess();
  }

  // Runs the command loop on the keys; the list as shown before each key.
  std::vector<ListView> Run(std::vector<uint16_t> keys) {
    std::vector<ListView> seen;
    // A snapshot is taken before each key, so entry k shows the list after k keys and entry 0 the
    // list as first drawn. The hook refers to a local vector and is cleared before returning.
    console::SetKeyWaitHook([&](size_t) { seen.push_back(ViewOfList()); });
    console::SetScriptedKeys(std::move(keys));
    app::CommandLoop(run_);
    console::SetKeyWaitHook({});
    return seen;
  }

  app::RunState run_;
  // Another name for the tables inside the run state, so lists made through it are the ones the
  // command loop shows.
  scan::Catalog& catalog = run_.catalog;
};

TEST_F(ListWindow, TheLineOfAFileHasItsFiftyTwoColumns) {
  MakeList(catalog, {{"A.TXT", 1234, 3, false}});
  // The 52 columns are a blank, 12 for the name, 4 blanks, 5 for the time, 2 blanks, 10 for the
  // date, 2 blanks, 8 for the size, 7 for the group and 1 for the tag.
  EXPECT_EQ(ui::FormatFileLine(catalog, 0), " A.TXT           09:05  02-01-1990      1234      3 ");
}

TEST_F(ListWindow, WideValuesAreFittedIntoTheirColumns) {
  struct Case {
    FileRow file;
    std::u32string name, size, group, tag;
  };
  // A name over 12 characters keeps 11 and ends in "~". A size over 8 digits changes to a larger
  // unit of 1024: 100000000 / 1024 gives 97656K, and 123456789012 is about 117737.6 times 1024 *
  // 1024, rounded to 117738M. A group number over six digits keeps its last five after a "~".
  const Case cases[] = {
      {{"VERYLONGFILENAME.TXT", 1, 1}, U"VERYLONGFIL~", U"       1", U"      1", U" "},
      {{"BIG.ISO", 99999999, 2}, U"BIG.ISO     ", U"99999999", U"      2", U" "},
      {{"BIGGER.ISO", 100000000, 2}, U"BIGGER.ISO  ", U"  97656K", U"      2", U" "},
      {{"HUGE.IMG", 123456789012, 4}, U"HUGE.IMG    ", U" 117738M", U"      4", U" "},
      {{"T.TXT", 5, 99999, true}, U"T.TXT       ", U"       5", U"  99999", U"«"},
      {{"G6.TXT", 5, 123456}, U"G6.TXT      ", U"       5", U" 123456", U" "},
      {{"G7.TXT", 5, 1234567}, U"G7.TXT      ", U"       5", U" ~34567", U" "},
  };
  for (const Case& c : cases) {
    MakeList(catalog, {c.file});
    // Each case writes to the same row, so the row is emptied first and no cell of the previous
    // file can pass for the new one.
    console::WinClear(ui::Screen.ListWindow);
    ui::WriteListLine(catalog, 0, 0, 1);
    const std::u32string expected =
        U" " + c.name + U"    09:05  02-01-1990  " + c.size + c.group + c.tag;
    ASSERT_EQ(expected.size(), 52u);
    EXPECT_TRUE(ScreenCells(kListTop, kListLeft, 52) == expected) << c.file.name;
    EXPECT_EQ(console::TextCells(ui::FormatFileLine(catalog, 0)), 52) << c.file.name;
  }
}

TEST_F(ListWindow, TimesAndDatesFillTheirTwoAndFourDigitFields) {
  struct Case {
    int64_t mtimeNs;
    const char* stamp;
  };
  // A date before 1980 is shown as the first moment of 1980, with the time of day dropped too:
  // noon on 1 June 1975 becomes 00:00 on 01-01-1980.
  const Case cases[] = {
      {LocalNs(2099, 12, 31, 23, 58), "  23:58  12-31-2099  "},
      {LocalNs(2010, 10, 10, 10, 10), "  10:10  10-10-2010  "},
      {LocalNs(1980, 1, 2, 0, 0), "  00:00  01-02-1980  "},
      {LocalNs(1975, 6, 1, 12, 0), "  00:00  01-01-1980  "},  // before DOS dates begin
  };
  for (const Case& c : cases) {
    MakeList(catalog, {{"A.TXT", 0, 7, false, c.mtimeNs}});
    EXPECT_EQ(ui::FormatFileLine(catalog, 0),
              std::string(" A.TXT         ") + c.stamp + "       0      7 ");
  }
}

TEST_F(ListWindow, HostNamesNeverBreakTheLine) {
  // Three kinds of awkward names: characters two cells wide, control characters including an
  // escape sequence, and bytes that are not valid UTF-8.
  for (std::string name : {"日本語の名前と長いもの.txt", "a\x01\x1b[2Jb.txt", "bad\xff\xfe.txt"}) {
    MakeList(catalog, {{name, 77, 9}});
    console::WinClear(ui::Screen.ListWindow);
    ui::WriteListLine(catalog, 0, 0, 1);
    EXPECT_EQ(console::TextCells(ui::FormatFileLine(catalog, 0)), 52);
    for (int c = 0; c < 52; ++c) {
      const char32_t ch = console::GetScreenCell(kListTop, kListLeft + c).ch;
      EXPECT_TRUE(ch == 0 || ch >= 0x20) << "raw control in cell " << c;
    }
    // Size, group and tag start at column 36 whatever the name contains, so a name measured
    // wrongly would push them out of place.
    EXPECT_TRUE(ScreenCells(kListTop, kListLeft + 36, 16) == U"      77      9 ");
  }
}

TEST_F(ListWindow, MovesReturnWhetherTheViewChanged) {
  enum Op { Up, Down, PgUp, PgDn, Home, End };
  struct Case {
    int count, top, row;
    Op op;
    int result, newTop, newRow;
  };
  // The result is 1 when the top line or the bar's row changed and 0 when neither did. Pages move
  // the top by 16 and keep the row, stopping at the last full page: from 16 of 40 lines, 16 + 16 =
  // 32 is cut to 40 - 16 = 24. End on 16 lines changes only the row and still gives 1. An empty
  // list does not move.
  const Case cases[] = {
      {1, 0, 0, Up, 0, 0, 0},      {1, 0, 0, Down, 0, 0, 0},     {1, 0, 0, PgUp, 0, 0, 0},
      {1, 0, 0, PgDn, 0, 0, 0},    {1, 0, 0, Home, 0, 0, 0},     {1, 0, 0, End, 0, 0, 0},
      {16, 0, 0, PgDn, 0, 0, 0},   {16, 0, 4, PgUp, 0, 0, 4},    {16, 0, 0, End, 1, 0, 15},
      {16, 0, 15, Down, 0, 0, 15}, {17, 0, 15, Down, 1, 1, 15},  {17, 1, 15, Down, 0, 1, 15},
      {17, 1, 0, Up, 1, 0, 0},     {17, 0, 0, Up, 0, 0, 0},      {40, 0, 5, PgDn, 1, 16, 5},
      {40, 16, 5, PgDn, 1, 24, 5}, {40, 24, 5, PgDn, 0, 24, 5},  {40, 24, 5, PgUp, 1, 8, 5},
      {40, 8, 5, PgUp, 1, 0, 5},   {40, 0, 0, Home, 0, 0, 0},    {40, 0, 3, Home, 1, 0, 0},
      {40, 0, 0, End, 1, 24, 15},  {40, 24, 15, End, 0, 24, 15}, {0, 0, 0, Down, 0, 0, 0},
      {0, 0, 0, End, 0, 0, 0},
  };
  for (const Case& c : cases) {
    MakeNumberedList(catalog, c.count);
    // The position is set directly, so each case starts at an edge without first having to press
    // keys to get there.
    run_.list.TopLine = c.top;
    run_.list.CursorRow = c.row;
    int result = 0;
    switch (c.op) {
      case Up:
        result = ui::MoveCursorLine(catalog, run_.list, kUp);
        break;
      case Down:
        result = ui::MoveCursorLine(catalog, run_.list, kDown);
        break;
      case PgUp:
        result = ui::MovePage(catalog, run_.list, kPgUp);
        break;
      case PgDn:
        result = ui::MovePage(catalog, run_.list, kPgDn);
        break;
      case Home:
        result = ui::MoveToTop(catalog, run_.list);
        break;
      case End:
        result = ui::MoveToBottom(catalog, run_.list);
        break;
    }
    const std::string what = std::to_string(c.count) + " lines, op " + std::to_string(c.op) +
                             " from " + std::to_string(c.top) + "/" + std::to_string(c.row);
    EXPECT_EQ(result, c.result) << what;
    EXPECT_EQ(run_.list.TopLine, c.newTop) << what;
    EXPECT_EQ(run_.list.CursorRow, c.newRow) << what;
  }
}

TEST_F(ListWindow, OneLineAndSixteenLinesDoNotMoveTheView) {
  MakeNumberedList(catalog, 1);
  auto seen = Run({kUp, kDown, kPgUp, kPgDn, kHome, kEnd, kEsc});
  ASSERT_EQ(seen.size(), 7u);
  for (const ListView& view : seen) EXPECT_EQ(view, Expect(1, 0, 0));

  MakeNumberedList(catalog, 16);
  seen = Run({kPgDn, kPgUp, kEnd, kEsc});
  // Sixteen lines fill the window exactly, so a page in either direction has nowhere to go, but
  // End still moves the bar to the last row.
  EXPECT_EQ(seen[1], Expect(16, 0, 0));
  EXPECT_EQ(seen[2], Expect(16, 0, 0));
  EXPECT_EQ(seen[3], Expect(16, 0, 15));
}

TEST_F(ListWindow, SeventeenLinesScrollOneRowAtTheEdges) {
  MakeNumberedList(catalog, 17);
  // Fifteen Downs take the bar to the bottom row and the sixteenth scrolls by one line. The
  // sixteen Ups mirror this: fifteen to reach the top row, one to scroll back.
  std::vector<uint16_t> keys(16, kDown);
  keys.insert(keys.end(), 16, kUp);
  keys.push_back(kEsc);
  const auto seen = Run(keys);
  EXPECT_EQ(seen[15], Expect(17, 0, 15));
  EXPECT_EQ(seen[16], Expect(17, 1, 15));  // scrolled: line 15 re-coloured on row 14
  EXPECT_EQ(seen[31], Expect(17, 1, 0));
  EXPECT_EQ(seen[32], Expect(17, 0, 0));           // scrolled back: line 1 plain on row 1
  EXPECT_TRUE(ScreenCells(1, 14, 4) == U"C:\\ ");  // the path field of the bar's file
}

TEST_F(ListWindow, FortyLinesPageHomeAndEnd) {
  MakeNumberedList(catalog, 40);
  const auto seen =
      Run({kDown, kDown, kDown, kDown, kDown, kPgDn, kPgDn, kPgDn, kHome, kEnd, kEsc});
  EXPECT_EQ(seen[5], Expect(40, 0, 5));
  EXPECT_EQ(seen[6], Expect(40, 16, 5));
  EXPECT_EQ(seen[7], Expect(40, 24, 5));
  // The third PgDn changes nothing, since 24 is already the top of the last full page.
  EXPECT_EQ(seen[8], Expect(40, 24, 5));
  EXPECT_EQ(seen[9], Expect(40, 0, 0));
  EXPECT_EQ(seen[10], Expect(40, 24, 15));
}

TEST_F(ListWindow, MarkToggleMovesAndUnmarks) {
  MakeNumberedList(catalog, 40);
  const auto seen = Run({kF6, kDown, kF6, kF6, kF6, kPgDn, kPgUp, kEsc});
  // Four colours are told apart: 0x57 plain, 0x1E under the bar, 0xDE marked and 0x9E marked under
  // the bar.
  ListView marked = Expect(40, 0, 0, 0x9E);
  EXPECT_EQ(seen[1], marked);  // marked under the bar
  ListView elsewhere = Expect(40, 0, 1);
  elsewhere[0].attr = 0xDE;
  EXPECT_EQ(seen[2], elsewhere);               // marked line with the bar elsewhere
  EXPECT_EQ(seen[3], Expect(40, 0, 1, 0x9E));  // the mark moved; old line plain
  EXPECT_EQ(seen[4], Expect(40, 0, 1));        // unmarked
  EXPECT_EQ(seen[5], Expect(40, 0, 1, 0x9E));  // marked again
  EXPECT_EQ(seen[6], Expect(40, 16, 1));       // mark off the page
  EXPECT_EQ(seen[7], Expect(40, 0, 1, 0x9E));  // back, drawn marked under the bar
  // The mark is kept as a line of the list, not a row of the window, which is why it survived
  // paging away and back.
  EXPECT_EQ(run_.list.MarkedLine, 1);
}

}  // namespace

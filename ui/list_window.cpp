#include "ui/list_window.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "console/keyboard.h"
#include "console/screen.h"
#include "console/winkit.h"
#include "dups/inode_names.h"
#include "host/system.h"
#include "scan/protected_dirs.h"
#include "scan/tables.h"
#include "ui/messages.h"
#include "ui/screen.h"

namespace ui {

namespace {

using console::key::kPgUp, console::key::kUp;
constexpr int kPlainColor = 1;
constexpr int kMarkedColor = 16;
// The marks' code page 437 glyphs (0xAE, 0xFE, 0xF0) as UTF-8.
constexpr std::string_view kTagMark = "\u00AB";
constexpr std::string_view kProtectMark = "\u25A0";
constexpr std::string_view kLinkMark = " \u2261";

// Rows and widths come from the screen's layout: 16 rows of 52 cells, names in
// 12, in the classic one.
int Rows() { return Screen.layout.listRows; }

int64_t LineCount(const scan::Catalog& catalog) { return catalog.Tables.DuplicateCount; }

// Writes `value` right-aligned into the `width` bytes at `out`, blanks before
// it; the value has at most `width` digits.
void PutNumber(char* out, int width, uint64_t value) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
    if (value == 0) {
      while (i > 0) out[--i] = ' ';
      return;
    }
  }
}

// Two digits, a leading zero included.
void PutTwoDigits(char* out, unsigned value) {
  out[0] = static_cast<char>('0' + value / 10 % 10);
  out[1] = static_cast<char>('0' + value % 10);
}

constexpr size_t kSizeCells = 8;
constexpr size_t kGroupCells = 7;

// A size of more than eight digits is shown in K, M, G or T units (of 1024),
// rounded to the nearest unit, so the size column keeps its eight cells.
void PutSize(char* out, uint64_t size) {
  if (size <= 99999999u) {
    PutNumber(out, kSizeCells, size);
    return;
  }
  static constexpr char kUnits[] = "KMGTPE";
  uint64_t divisor = 1;
  for (char unit : std::string_view(kUnits)) {
    divisor *= 1024;
    const uint64_t scaled = size / divisor + (size % divisor >= divisor / 2 ? 1 : 0);
    if (scaled <= 9999999u) {
      PutNumber(out, kSizeCells - 1, scaled);
      out[kSizeCells - 1] = unit;
      return;
    }
  }
  std::fill_n(out, kSizeCells, '~');
}

// The group number with the blanks before it: seven cells in all. Up to five
// digits as usual; six digits take one of the blanks; longer numbers keep their
// last five digits behind the mark (neighbouring groups still differ there).
void PutGroup(char* out, uint32_t group) {
  if (group <= 999999u) {
    PutNumber(out, kGroupCells, group);
  } else {
    out[0] = ' ';
    out[1] = '~';
    uint32_t last = group % 100000u;
    for (size_t i = kGroupCells; i-- > 2; last /= 10) out[i] = static_cast<char>('0' + last % 10);
  }
}

std::string SizeField(uint64_t size) {
  std::string text(kSizeCells, ' ');
  PutSize(text.data(), size);
  return text;
}

std::string GroupField(uint32_t group) {
  std::string text(kGroupCells, ' ');
  PutGroup(text.data(), group);
  return text;
}

// "  hh:mm  mm-dd-yyyy  " from the DOS time and date words.
constexpr size_t kStampCells = 21;
void PutStamp(char* out, unsigned time, unsigned date) {
  std::memcpy(out, "  00:00  00-00-0000  ", kStampCells);
  PutTwoDigits(out + 2, time >> 11);
  PutTwoDigits(out + 5, (time >> 5) & 0x3F);
  PutTwoDigits(out + 9, (date >> 5) & 0x0F);
  PutTwoDigits(out + 12, date & 0x1F);
  PutNumber(out + 15, 4, (date >> 9) + 1980);
}

void Recolor(int row, int color) {
  console::WinSetAttrRun(Screen.ListWindow, row, 0, color,
                         std::string(static_cast<size_t>(Screen.layout.lineCells), ' '));
}

int RowColor(const ListViewState& list, int line) {
  return line == list.MarkedLine ? kMarkedColor : kPlainColor;
}

// The line's text after what `text` holds.
void AppendFileLine(const scan::Catalog& catalog, std::string& text, int line) {
  const scan::Offset file = catalog.Tables.ListedFile(static_cast<uint32_t>(line));
  text += ' ';
  console::AppendFitText(text, scan::FileName(file), Screen.layout.nameCells);
  // A further name of an inode an earlier line of the group holds (a hard
  // link) is no copy of its own: it shows the link mark between name and time.
  const bool furtherName = catalog.Tables.ListedByContents &&
                           dups::FurtherName(catalog.Tables, static_cast<uint32_t>(line));
  text += furtherName ? kLinkMark : std::string_view("  ");
  uint16_t time = 0, date = 0;
  host::DosTimeDate(scan::FileMtimeNs(file), time, date);
  char fixed[kStampCells + kSizeCells + kGroupCells];
  PutStamp(fixed, time, date);
  PutSize(fixed + kStampCells, scan::FileSize(file));
  PutGroup(fixed + kStampCells + kSizeCells, scan::FileGroup(file));
  text.append(fixed, sizeof fixed);
  // A protected file is never tagged: the same cell shows its own mark.
  text += scan::FileTagged(file)                             ? kTagMark
          : scan::FileProtected(catalog.protectedDirs, file) ? kProtectMark
                                                             : std::string_view(" ");
}

void WriteLineWith(const scan::Catalog& catalog, std::string& text, int line, int row, int color) {
  text.clear();
  AppendFileLine(catalog, text, line);
  console::WinPutText(Screen.ListWindow, row, 0, color, text);
}

}  // namespace

std::string FormatFileLine(const scan::Catalog& catalog, int line) {
  std::string text;
  AppendFileLine(catalog, text, line);
  return text;
}

void WriteListLine(const scan::Catalog& catalog, int line, int row, int color) {
  std::string text;
  WriteLineWith(catalog, text, line, row, color);
}

void RedrawList(const scan::Catalog& catalog, ListViewState& list) {
  const int rows = Rows();
  std::string text;
  for (int64_t i = list.TopLine; i < list.TopLine + rows && i < LineCount(catalog); ++i) {
    const int line = static_cast<int>(i);
    WriteLineWith(catalog, text, line, line - list.TopLine, RowColor(list, line));
  }
}

int MoveCursorLine(const scan::Catalog& catalog, ListViewState& list, int key) {
  if (LineCount(catalog) == 0) return 0;
  const int oldTop = list.TopLine;
  const int oldRow = list.CursorRow;
  const int rows = Rows();
  if (key == kUp) {
    if (list.CursorRow > 0) {
      --list.CursorRow;
    } else if (list.TopLine > 0) {
      console::WinScrollDown(Screen.ListWindow, 1);
      --list.TopLine;
    }
  } else {
    if (list.CursorRow < rows - 1 && list.CursorRow < LineCount(catalog) - 1) {
      ++list.CursorRow;
    } else if (list.TopLine < LineCount(catalog) - rows) {
      console::WinScrollUp(Screen.ListWindow, 1);
      ++list.TopLine;
    }
  }
  if (list.TopLine == oldTop && list.CursorRow == oldRow) return 0;
  // Only the row the old cursor line now stands on changes colour; the new
  // current line is drawn by the command loop.
  Recolor(oldRow + oldTop - list.TopLine, RowColor(list, oldTop + oldRow));
  return 1;
}

int MovePage(const scan::Catalog& catalog, ListViewState& list, int key) {
  if (LineCount(catalog) == 0) return 0;
  const int rows = Rows();
  const int64_t lastTop = LineCount(catalog) - rows;
  int64_t top = list.TopLine + (key == kPgUp ? -rows : rows);
  if (top > lastTop) top = lastTop;
  if (top < 0) top = 0;
  if (top == list.TopLine) return 0;
  list.TopLine = static_cast<int>(top);
  RedrawList(catalog, list);
  if (list.TopLine + list.CursorRow >= LineCount(catalog))
    list.CursorRow = static_cast<int>(LineCount(catalog) - list.TopLine - 1);
  return 1;
}

int MoveToTop(const scan::Catalog& catalog, ListViewState& list) {
  if (LineCount(catalog) == 0) return 0;
  if (list.TopLine == 0 && list.CursorRow == 0) return 0;
  list.TopLine = 0;
  list.CursorRow = 0;
  RedrawList(catalog, list);
  return 1;
}

int MoveToBottom(const scan::Catalog& catalog, ListViewState& list) {
  if (LineCount(catalog) == 0) return 0;
  const int rows = Rows();
  const int64_t top = LineCount(catalog) > rows ? LineCount(catalog) - rows : 0;
  const int64_t row =
      top + rows - 1 >= LineCount(catalog) ? LineCount(catalog) - top - 1 : rows - 1;
  if (top == list.TopLine && row == list.CursorRow) return 0;
  list.TopLine = static_cast<int>(top);
  list.CursorRow = static_cast<int>(row);
  RedrawList(catalog, list);
  return 1;
}

int ToggleMark(const scan::Catalog& catalog, ListViewState& list) {
  if (LineCount(catalog) == 0) {
    ShowError(kEmptyListText);
    return 0;
  }
  if (list.MarkedLine < 0) {
    list.MarkedLine = list.CurrentLine;
    return 1;
  }
  const bool visible = list.MarkedLine >= list.TopLine && list.MarkedLine < list.TopLine + Rows();
  if (visible || list.MarkedLine == list.CurrentLine)
    Recolor(list.MarkedLine - list.TopLine, kPlainColor);
  list.MarkedLine = list.MarkedLine == list.CurrentLine ? -1 : list.CurrentLine;
  return 1;
}

void ClearListWindow() { console::WinClear(Screen.ListWindow); }

void ShowEmptyList() {
  console::WinPutText(Screen.ListWindow, 0, 14, 8, "NO DUPLICATE FILES FOUND");
}

void ForgetMark(ListViewState& list) {
  if (list.MarkedLine != -1 && list.MarkedLine >= list.TopLine &&
      list.MarkedLine < list.TopLine + Rows())
    Recolor(list.MarkedLine - list.TopLine, kPlainColor);
  list.MarkedLine = -1;
}

int ListRows() { return Rows(); }

void SettleCursor(ListViewState& list) { list.CurrentLine = list.TopLine + list.CursorRow; }

void FitListToWindow(const scan::Catalog& catalog, ListViewState& list) {
  ClearListWindow();
  if (LineCount(catalog) == 0) {
    SettleCursor(list);
    return;
  }
  const int rows = Rows();
  const int64_t current = list.TopLine + list.CursorRow;
  if (list.CursorRow >= rows) {
    list.CursorRow = rows - 1;
    list.TopLine = static_cast<int>(current - list.CursorRow);
  }
  // A taller window shows the lines after the top line; the last page stays full.
  const int64_t lastTop = LineCount(catalog) > rows ? LineCount(catalog) - rows : 0;
  if (list.TopLine > lastTop) {
    list.TopLine = static_cast<int>(lastTop);
    list.CursorRow = static_cast<int>(current - lastTop);
  }
  SettleCursor(list);
  RedrawList(catalog, list);
}

void RedrawShortenedList(const scan::Catalog& catalog, ListViewState& list) {
  const int rows = Rows();
  const int length = static_cast<int>(LineCount(catalog));
  ClearListWindow();
  if (list.TopLine + rows > length) list.TopLine = length - rows;
  if (list.TopLine < 0) list.TopLine = 0;
  for (int line = list.TopLine; line < list.TopLine + rows && line < length; ++line)
    WriteListLine(catalog, line, line - list.TopLine, 1);
  if (list.TopLine + list.CursorRow >= length)
    list.CursorRow = length > 0 ? length - list.TopLine - 1 : 0;
  list.CurrentLine = list.TopLine + list.CursorRow;
}

void RestartAtTop(const scan::Catalog& catalog, ListViewState& list) {
  list.TopLine = 1;  // so that MoveToTop rewrites the page
  MoveToTop(catalog, list);
  if (LineCount(catalog) == 0) list.TopLine = list.CursorRow = 0;
}

void ShowFirstPage(const scan::Catalog& catalog, ListViewState& list) {
  for (int line = 0; line < Rows() && line < LineCount(catalog); ++line)
    WriteListLine(catalog, line, line, 1);
  list.TopLine = 0;
  list.CursorRow = 0;
}

void FollowMovedLines(const scan::Catalog& catalog, ListViewState& list,
                      const std::vector<uint32_t>& movedTo) {
  if (list.MarkedLine >= 0) list.MarkedLine = static_cast<int>(movedTo[list.MarkedLine]);
  const int line = static_cast<int>(movedTo[list.CurrentLine]);
  const int rows = Rows();
  if (line < list.TopLine || line >= list.TopLine + rows)
    list.TopLine =
        std::max(0, std::min(line - list.CursorRow, static_cast<int>(LineCount(catalog)) - rows));
  list.TopLine = std::max(list.TopLine, 0);
  list.CursorRow = line - list.TopLine;
}

std::string ListSizeField(uint64_t size) { return SizeField(size); }
std::string ListGroupField(uint32_t group) { return GroupField(group); }

}  // namespace ui

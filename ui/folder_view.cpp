/*
 * Shows groups of equal folders in the list window and moves a cursor through them. OpenFolderView
 * and RefreshFolderView compute the groups from the duplicate list, and all other functions read
 * that snapshot, so it must be refreshed once the list changes. The current folder is TopLine plus
 * CursorRow. The move functions scroll or redraw lines in the plain colour and return 1 on a
 * change; the cursor bar itself appears only when DrawFolderCursorLine is called afterwards.
 */
#include "ui/folder_view.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "console/keyboard.h"
#include "console/screen.h"
#include "console/winkit.h"
#include "scan/protected_dirs.h"
#include "ui/list_window.h"
#include "ui/screen.h"
#include "ui/status_panel.h"

namespace ui {

namespace {

// Rows and widths follow the screen's layout: 16 rows of 52 cells, paths in 26
// cells, in the classic one; the path column takes what the name column gains.
int Rows() { return Screen.layout.listRows; }
// The 14 cells are what the path gains over a file name: 12 name cells give the classic 26.
int PathCells() { return Screen.layout.nameCells + 14; }
constexpr int kPlainColor = 1;
constexpr int kCursorColor = 11;
constexpr uint8_t kTagChar = 0xAE;
constexpr uint8_t kProtectChar = 0xFE;
using console::key::kPgUp, console::key::kUp;

// The header over the list window (main window row 6, column 26), for each view.
std::string FolderHeading() {
  return "  Folder" + std::string(static_cast<size_t>(Screen.layout.nameCells) + 10, ' ') +
         "Files   Size    Group";
}

void WriteHeader(const std::string& text) {
  console::WinPutText(Screen.MainWindow, 6, 26, 4, text);
}

std::string FilesField(uint32_t files) {
  char buffer[32];
  // Both forms take seven cells, which keeps the columns after it in place: 9999999 is written in
  // full, 12345678 as " 12345K", cut down and not rounded.
  if (files <= 9999999u) {
    std::snprintf(buffer, sizeof buffer, "%7u", files);
  } else {
    std::snprintf(buffer, sizeof buffer, "%6uK", files / 1000u);
  }
  return buffer;
}

// The tag column: every listed file below tagged, or one of them protected.
std::string TagMark(const scan::Catalog& catalog, const FolderViewState& view, int line) {
  const std::span<const uint32_t> lines = FolderFileLines(view, line);
  // all_of is true for an empty range, so a folder without listed files needs the first test to
  // stay unmarked.
  const bool all =
      !lines.empty() && std::all_of(lines.begin(), lines.end(), [&catalog](uint32_t l) {
        return scan::FileTagged(catalog.Tables.ListedFile(l));
      });
  // A fully tagged folder shows the tag mark even if a protected file is below it; protection is
  // looked at only after that.
  if (all) return console::Cp437(kTagChar);
  const bool guarded = std::any_of(lines.begin(), lines.end(), [&catalog](uint32_t l) {
    return scan::FileProtected(catalog.protectedDirs, catalog.Tables.ListedFile(l));
  });
  return guarded ? console::Cp437(kProtectChar) : std::string(" ");
}

void WriteFolderLine(const scan::Catalog& catalog, const FolderViewState& view, int line, int row,
                     int color) {
  console::WinPutText(Screen.ListWindow, row, 0, color, FormatFolderLine(catalog, view, line));
}

void Recolor(int row) {
  console::WinSetAttrRun(Screen.ListWindow, row, 0, kPlainColor,
                         std::string(static_cast<size_t>(Screen.layout.lineCells), ' '));
}

// Clears the window first, since RedrawFolderList writes only the rows that have a folder and
// would leave old text under a short list.
void ShowFromTop(const scan::Catalog& catalog, FolderViewState& view) {
  view.TopLine = 0;
  view.CursorRow = 0;
  ClearListWindow();
  ClearPathField();
  RedrawFolderList(catalog, view);
}

}  // namespace

void OpenFolderView(const scan::Catalog& catalog, FolderViewState& view) {
  view.Groups = dups::FindDuplicateFolders(catalog.Tables);
  view.Shown = true;
  WriteHeader(FolderHeading());
  ShowFromTop(catalog, view);
}

void CloseFolderView(FolderViewState& view) {
  // The file list's header is put back only if the folder header replaced it, so closing a view
  // that is not open draws nothing.
  if (view.Shown) WriteHeader(ListHeading(Screen.layout));
  view.Shown = false;
  view.Groups = {};
}

void RefreshFolderView(const scan::Catalog& catalog, FolderViewState& view) {
  // Saved first because ShowFromTop sets both to 0.
  const int top = view.TopLine, row = view.CursorRow;
  view.Groups = dups::FindDuplicateFolders(catalog.Tables);
  ShowFromTop(catalog, view);
  const int count = FolderLineCount(view);
  // The top is limited before the row, whose limit depends on it. With 16 rows, top 4 and row 15,
  // a list shrunk from 20 to 17 folders gives top 1 and row 15, its last line.
  view.TopLine = std::clamp(top, 0, std::max(count - Rows(), 0));
  view.CursorRow = std::clamp(row, 0, std::max(count - view.TopLine - 1, 0));
  ClearListWindow();
  RedrawFolderList(catalog, view);
}

int FolderLineCount(const FolderViewState& view) {
  return static_cast<int>(view.Groups.folders.size());
}
int CurrentFolderLine(const FolderViewState& view) { return view.TopLine + view.CursorRow; }
// Has no range check: the line must be at least 0 and below FolderLineCount.
scan::Offset FolderAt(const FolderViewState& view, int line) {
  return view.Groups.folders[static_cast<size_t>(line)];
}

const dups::FolderGroup& FolderGroupOf(const FolderViewState& view, int line) {
  const auto& groups = view.Groups.groups;
  const auto after = std::upper_bound(
      groups.begin(), groups.end(), static_cast<uint32_t>(line),
      [](uint32_t at, const dups::FolderGroup& group) { return at < group.first; });
  return *(after - 1);
}

std::span<const uint32_t> FolderFileLines(const FolderViewState& view, int line) {
  const auto& g = view.Groups;
  // linesBegin has one entry more than there are folders, so each folder's end is the next one's
  // start. With 0, 3, 7, folder 1 has the four lines from index 3. A line beyond the table gives
  // an empty span.
  if (static_cast<size_t>(line) + 1 >= g.linesBegin.size()) return {};
  return std::span<const uint32_t>(g.lines).subspan(g.linesBegin[line],
                                                    g.linesBegin[line + 1] - g.linesBegin[line]);
}

std::string FormatFolderLine(const scan::Catalog& catalog, const FolderViewState& view, int line) {
  const dups::FolderGroup& group = FolderGroupOf(view, line);
  const scan::Offset dir = FolderAt(view, line);
  std::string text = " ";
  // The path is limited twice: by bytes when it is built, then by cells, because a character can
  // take several bytes.
  text += console::FitTextTail(scan::DirectoryPathTail(dir, console::FitTextTailBytes(PathCells())),
                               PathCells());
  text += ' ';
  text += FilesField(group.files);
  text += ' ';
  text += ListSizeField(group.bytes);
  text += ListGroupField(group.number);
  text += TagMark(catalog, view, line);
  return text;
}

void RedrawFolderList(const scan::Catalog& catalog, const FolderViewState& view) {
  if (FolderLineCount(view) == 0) {
    console::WinPutText(Screen.ListWindow, 0, 13, 8, "NO DUPLICATE FOLDERS FOUND");
    return;
  }
  for (int line = view.TopLine; line < view.TopLine + Rows() && line < FolderLineCount(view);
       ++line)
    WriteFolderLine(catalog, view, line, line - view.TopLine, kPlainColor);
}

void DrawFolderCursorLine(const scan::Catalog& catalog, const FolderViewState& view) {
  // An empty view has no folder to look up, so the path field is cleared and the notice drawn
  // instead.
  if (FolderLineCount(view) == 0) {
    ClearPathField();
    RedrawFolderList(catalog, view);
    return;
  }
  const scan::Offset dir = FolderAt(view, CurrentFolderLine(view));
  ShowPathField(scan::DirectoryPathTail(dir, kPathFieldBytes));
  WriteFolderLine(catalog, view, CurrentFolderLine(view), view.CursorRow, kCursorColor);
}

int MoveFolderCursor(FolderViewState& view, int key) {
  const int count = FolderLineCount(view);
  if (count == 0) return 0;
  const int oldTop = view.TopLine, oldRow = view.CursorRow;
  // Any key other than kUp is taken as a move down.
  if (key == kUp) {
    if (view.CursorRow > 0) {
      --view.CursorRow;
    } else if (view.TopLine > 0) {
      // At the edge of the page the window's contents move instead of the cursor row; the line
      // that comes into view is written by DrawFolderCursorLine.
      console::WinScrollDown(Screen.ListWindow, 1);
      --view.TopLine;
    }
  } else if (view.CursorRow < Rows() - 1 && view.CursorRow < count - 1) {
    // The second test stops the cursor at the last folder when the list is shorter than the page.
    ++view.CursorRow;
  } else if (view.TopLine < count - Rows()) {
    console::WinScrollUp(Screen.ListWindow, 1);
    ++view.TopLine;
  }
  if (view.TopLine == oldTop && view.CursorRow == oldRow) return 0;
  // After a scroll the old bar has moved with the text. Going down from row 15 with the top
  // changing from 0 to 1, it is now on row 14.
  Recolor(oldRow + oldTop - view.TopLine);
  return 1;
}

int MoveFolderPage(const scan::Catalog& catalog, FolderViewState& view, int key) {
  const int count = FolderLineCount(view);
  if (count == 0) return 0;
  // The top stops where the last page is full: with 20 folders and 16 rows, PgDn from 0 goes to 4.
  // The cursor keeps its row, so at an end of the list the key does nothing.
  const int top =
      std::clamp(view.TopLine + (key == kPgUp ? -Rows() : Rows()), 0, std::max(count - Rows(), 0));
  if (top == view.TopLine) return 0;
  view.TopLine = top;
  RedrawFolderList(catalog, view);
  if (view.TopLine + view.CursorRow >= count) view.CursorRow = count - view.TopLine - 1;
  return 1;
}

int MoveFolderTop(const scan::Catalog& catalog, FolderViewState& view) {
  if (FolderLineCount(view) == 0 || (view.TopLine == 0 && view.CursorRow == 0)) return 0;
  view.TopLine = view.CursorRow = 0;
  RedrawFolderList(catalog, view);
  return 1;
}

int MoveFolderBottom(const scan::Catalog& catalog, FolderViewState& view) {
  const int count = FolderLineCount(view);
  if (count == 0) return 0;
  const int top = std::max(count - Rows(), 0);
  // With 20 folders and 16 rows this gives top 4 and row 15; with 5 folders, top 0 and row 4.
  const int row = std::min(Rows() - 1, count - top - 1);
  if (top == view.TopLine && row == view.CursorRow) return 0;
  view.TopLine = top;
  view.CursorRow = row;
  RedrawFolderList(catalog, view);
  return 1;
}

}  // namespace ui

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

FolderViewState FolderView;

namespace {

// Rows and widths follow the screen's layout: 16 rows of 52 cells, paths in 26
// cells, in the classic one; the path column takes what the name column gains.
int Rows() { return Screen.layout.listRows; }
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
  if (files <= 9999999u) {
    std::snprintf(buffer, sizeof buffer, "%7u", files);
  } else {
    std::snprintf(buffer, sizeof buffer, "%6uK", files / 1000u);
  }
  return buffer;
}

// The tag column: every listed file below tagged, or one of them protected.
std::string TagMark(const scan::Catalog& catalog, int line) {
  const std::span<const uint32_t> lines = FolderFileLines(line);
  const bool all =
      !lines.empty() && std::all_of(lines.begin(), lines.end(), [&catalog](uint32_t l) {
        return scan::FileTagged(catalog.Tables.ListedFile(l));
      });
  if (all) return console::Cp437(kTagChar);
  const bool guarded = std::any_of(lines.begin(), lines.end(), [&catalog](uint32_t l) {
    return scan::FileProtected(catalog.protectedDirs, catalog.Tables.ListedFile(l));
  });
  return guarded ? console::Cp437(kProtectChar) : std::string(" ");
}

void WriteFolderLine(const scan::Catalog& catalog, int line, int row, int color) {
  console::WinPutText(Screen.ListWindow, row, 0, color, FormatFolderLine(catalog, line));
}

void Recolor(int row) {
  console::WinSetAttrRun(Screen.ListWindow, row, 0, kPlainColor,
                         std::string(static_cast<size_t>(Screen.layout.lineCells), ' '));
}

void ShowFromTop(const scan::Catalog& catalog) {
  FolderView.TopLine = 0;
  FolderView.CursorRow = 0;
  ClearListWindow();
  ClearPathField();
  RedrawFolderList(catalog);
}

}  // namespace

void OpenFolderView(const scan::Catalog& catalog) {
  FolderView.Groups = dups::FindDuplicateFolders(catalog.Tables);
  FolderView.Shown = true;
  WriteHeader(FolderHeading());
  ShowFromTop(catalog);
}

void CloseFolderView() {
  if (FolderView.Shown) WriteHeader(ListHeading(Screen.layout));
  FolderView.Shown = false;
  FolderView.Groups = {};
}

void RefreshFolderView(const scan::Catalog& catalog) {
  const int top = FolderView.TopLine, row = FolderView.CursorRow;
  FolderView.Groups = dups::FindDuplicateFolders(catalog.Tables);
  ShowFromTop(catalog);
  const int count = FolderLineCount();
  FolderView.TopLine = std::clamp(top, 0, std::max(count - Rows(), 0));
  FolderView.CursorRow = std::clamp(row, 0, std::max(count - FolderView.TopLine - 1, 0));
  ClearListWindow();
  RedrawFolderList(catalog);
}

int FolderLineCount() { return static_cast<int>(FolderView.Groups.folders.size()); }
int CurrentFolderLine() { return FolderView.TopLine + FolderView.CursorRow; }
scan::Offset FolderAt(int line) { return FolderView.Groups.folders[static_cast<size_t>(line)]; }

const dups::FolderGroup& FolderGroupOf(int line) {
  const auto& groups = FolderView.Groups.groups;
  const auto after = std::upper_bound(
      groups.begin(), groups.end(), static_cast<uint32_t>(line),
      [](uint32_t at, const dups::FolderGroup& group) { return at < group.first; });
  return *(after - 1);
}

std::span<const uint32_t> FolderFileLines(int line) {
  const auto& g = FolderView.Groups;
  if (static_cast<size_t>(line) + 1 >= g.linesBegin.size()) return {};
  return std::span<const uint32_t>(g.lines).subspan(g.linesBegin[line],
                                                    g.linesBegin[line + 1] - g.linesBegin[line]);
}

std::string FormatFolderLine(const scan::Catalog& catalog, int line) {
  const dups::FolderGroup& group = FolderGroupOf(line);
  const scan::Offset dir = FolderAt(line);
  std::string text = " ";
  text += console::FitTextTail(scan::DirectoryPathTail(dir, console::FitTextTailBytes(PathCells())),
                               PathCells());
  text += ' ';
  text += FilesField(group.files);
  text += ' ';
  text += ListSizeField(group.bytes);
  text += ListGroupField(group.number);
  text += TagMark(catalog, line);
  return text;
}

void RedrawFolderList(const scan::Catalog& catalog) {
  if (FolderLineCount() == 0) {
    console::WinPutText(Screen.ListWindow, 0, 13, 8, "NO DUPLICATE FOLDERS FOUND");
    return;
  }
  for (int line = FolderView.TopLine;
       line < FolderView.TopLine + Rows() && line < FolderLineCount(); ++line)
    WriteFolderLine(catalog, line, line - FolderView.TopLine, kPlainColor);
}

void DrawFolderCursorLine(const scan::Catalog& catalog) {
  if (FolderLineCount() == 0) {
    ClearPathField();
    RedrawFolderList(catalog);
    return;
  }
  const scan::Offset dir = FolderAt(CurrentFolderLine());
  ShowPathField(scan::DirectoryPathTail(dir, kPathFieldBytes));
  WriteFolderLine(catalog, CurrentFolderLine(), FolderView.CursorRow, kCursorColor);
}

int MoveFolderCursor(int key) {
  const int count = FolderLineCount();
  if (count == 0) return 0;
  const int oldTop = FolderView.TopLine, oldRow = FolderView.CursorRow;
  if (key == kUp) {
    if (FolderView.CursorRow > 0) {
      --FolderView.CursorRow;
    } else if (FolderView.TopLine > 0) {
      console::WinScrollDown(Screen.ListWindow, 1);
      --FolderView.TopLine;
    }
  } else if (FolderView.CursorRow < Rows() - 1 && FolderView.CursorRow < count - 1) {
    ++FolderView.CursorRow;
  } else if (FolderView.TopLine < count - Rows()) {
    console::WinScrollUp(Screen.ListWindow, 1);
    ++FolderView.TopLine;
  }
  if (FolderView.TopLine == oldTop && FolderView.CursorRow == oldRow) return 0;
  Recolor(oldRow + oldTop - FolderView.TopLine);
  return 1;
}

int MoveFolderPage(const scan::Catalog& catalog, int key) {
  const int count = FolderLineCount();
  if (count == 0) return 0;
  const int top = std::clamp(FolderView.TopLine + (key == kPgUp ? -Rows() : Rows()), 0,
                             std::max(count - Rows(), 0));
  if (top == FolderView.TopLine) return 0;
  FolderView.TopLine = top;
  RedrawFolderList(catalog);
  if (FolderView.TopLine + FolderView.CursorRow >= count)
    FolderView.CursorRow = count - FolderView.TopLine - 1;
  return 1;
}

int MoveFolderTop(const scan::Catalog& catalog) {
  if (FolderLineCount() == 0 || (FolderView.TopLine == 0 && FolderView.CursorRow == 0)) return 0;
  FolderView.TopLine = FolderView.CursorRow = 0;
  RedrawFolderList(catalog);
  return 1;
}

int MoveFolderBottom(const scan::Catalog& catalog) {
  const int count = FolderLineCount();
  if (count == 0) return 0;
  const int top = std::max(count - Rows(), 0);
  const int row = std::min(Rows() - 1, count - top - 1);
  if (top == FolderView.TopLine && row == FolderView.CursorRow) return 0;
  FolderView.TopLine = top;
  FolderView.CursorRow = row;
  RedrawFolderList(catalog);
  return 1;
}

void ResetFolderView() { FolderView = {}; }

}  // namespace ui

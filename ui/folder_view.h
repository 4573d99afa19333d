#pragma once
// The folder view: the list window showing groups of equal folders instead of
// the file groups, one line per folder, moved through as the file list is.
#include <cstdint>
#include <span>
#include <string>

#include "dups/folder_groups.h"
#include "scan/catalog.h"
#include "scan/tables.h"

namespace ui {

struct FolderViewState {
  bool Shown = false;
  dups::FolderGroups Groups;
  int TopLine = 0;
  int CursorRow = 0;
};
extern FolderViewState FolderView;

// Finds the duplicate folders of the list as it is now and shows them from the
// first line; the header over the list names the folder columns.
void OpenFolderView(const scan::Catalog& catalog);
// Back to the file list's header; the caller redraws the file list.
void CloseFolderView();
// The folders again after the list changed (files deleted or linked), the view
// kept near where it stood.
void RefreshFolderView(const scan::Catalog& catalog);

int FolderLineCount();
int CurrentFolderLine();
scan::Offset FolderAt(int line);
// The group of a folder line (an index into Groups.groups).
const dups::FolderGroup& FolderGroupOf(int line);
// The duplicate-list lines of the files below a folder line.
std::span<const uint32_t> FolderFileLines(int line);

// The 52-cell text of a folder line: path tail, files, bytes, group, tag mark.
std::string FormatFolderLine(const scan::Catalog& catalog, int line);
void RedrawFolderList(const scan::Catalog& catalog);
// The cursor bar on the current folder and its full path on the path field.
void DrawFolderCursorLine(const scan::Catalog& catalog);
// The moves of the file list (1 when the view changed).
int MoveFolderCursor(int key);
int MoveFolderPage(const scan::Catalog& catalog, int key);
int MoveFolderTop(const scan::Catalog& catalog);
int MoveFolderBottom(const scan::Catalog& catalog);

void ResetFolderView();

}  // namespace ui

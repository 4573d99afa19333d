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

// Made with the run that shows it and handed to each function below.
struct FolderViewState {
  bool Shown = false;
  dups::FolderGroups Groups;
  int TopLine = 0;
  int CursorRow = 0;
};

// Finds the duplicate folders of the list as it is now and shows them from the
// first line; the header over the list names the folder columns.
void OpenFolderView(const scan::Catalog& catalog, FolderViewState& view);
// Back to the file list's header; the caller redraws the file list.
void CloseFolderView(FolderViewState& view);
// The folders again after the list changed (files deleted or linked), the view
// kept near where it stood.
void RefreshFolderView(const scan::Catalog& catalog, FolderViewState& view);

int FolderLineCount(const FolderViewState& view);
int CurrentFolderLine(const FolderViewState& view);
scan::Offset FolderAt(const FolderViewState& view, int line);
// The group of a folder line (an index into Groups.groups).
const dups::FolderGroup& FolderGroupOf(const FolderViewState& view, int line);
// The duplicate-list lines of the files below a folder line.
std::span<const uint32_t> FolderFileLines(const FolderViewState& view, int line);

// The 52-cell text of a folder line: path tail, files, bytes, group, tag mark.
std::string FormatFolderLine(const scan::Catalog& catalog, const FolderViewState& view, int line);
void RedrawFolderList(const scan::Catalog& catalog, const FolderViewState& view);
// The cursor bar on the current folder and its full path on the path field.
void DrawFolderCursorLine(const scan::Catalog& catalog, const FolderViewState& view);
// The moves of the file list (1 when the view changed).
int MoveFolderCursor(FolderViewState& view, int key);
int MoveFolderPage(const scan::Catalog& catalog, FolderViewState& view, int key);
int MoveFolderTop(const scan::Catalog& catalog, FolderViewState& view);
int MoveFolderBottom(const scan::Catalog& catalog, FolderViewState& view);

}  // namespace ui

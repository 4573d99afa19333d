#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "scan/catalog.h"

namespace ui {

// Where the list window stands in the duplicate list: made with the run that
// shows it and handed to each function below that moves or draws by it.
struct ListViewState {
  int TopLine = 0;
  int CursorRow = 0;
  int CurrentLine = 0;
  int MarkedLine = -1;
};

// The text of a list line: 52 cells in the classic layout, the list window's
// width in the wide one.
std::string FormatFileLine(const scan::Catalog& catalog, int line);
void RedrawList(const scan::Catalog& catalog, ListViewState& list);
int MoveCursorLine(const scan::Catalog& catalog, ListViewState& list, int key);
int MovePage(const scan::Catalog& catalog, ListViewState& list, int key);
int MoveToTop(const scan::Catalog& catalog, ListViewState& list);
int MoveToBottom(const scan::Catalog& catalog, ListViewState& list);
int ToggleMark(const scan::Catalog& catalog, ListViewState& list);
// Writes a list line at its window row in the given colour.
void WriteListLine(const scan::Catalog& catalog, int line, int row, int color);
// The window's cells are written here only: these clear it, show the empty
// list's line, and drop the mark (its row back to the ordinary colour).
void ClearListWindow();
void ShowEmptyList();
void ForgetMark(ListViewState& list);
// Rows of the list window.
int ListRows();
// After the window changed its size: the cursor stays on its line, the window is
// filled from the top line again (the cursor line is the caller's to draw).
void FitListToWindow(const scan::Catalog& catalog, ListViewState& list);
// The current line is the one under the cursor bar (after a key moved either).
void SettleCursor(ListViewState& list);
// Rewrites the page after the list got shorter and keeps the cursor bar on a line.
void RedrawShortenedList(const scan::Catalog& catalog, ListViewState& list);
// The window was cleared: the list from its first line, the cursor on it.
void RestartAtTop(const scan::Catalog& catalog, ListViewState& list);
// Writes the first page of a new list, the cursor on its first line.
void ShowFirstPage(const scan::Catalog& catalog, ListViewState& list);
// The list was arranged anew: line n is now movedTo[n]. The cursor and the mark
// stay on their lines, the page moving only when the cursor line left it.
void FollowMovedLines(const scan::Catalog& catalog, ListViewState& list,
                      const std::vector<uint32_t>& movedTo);
// The size and group columns of a list line (8 and 7 cells), for other lists
// laid out under the same header columns.
std::string ListSizeField(uint64_t size);
std::string ListGroupField(uint32_t group);

}  // namespace ui

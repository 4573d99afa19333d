#pragma once
#include <cstdint>
#include <string>

namespace ui {

// Where the list window stands in the duplicate list.
struct ListViewState {
  int TopLine = 0;
  int CursorRow = 0;
  int CurrentLine = 0;
  int MarkedLine = -1;
};
extern ListViewState ListView;

// The text of a list line: 52 cells in the classic layout, the list window's
// width in the wide one.
std::string FormatFileLine(int line);
void RedrawList();
int MoveCursorLine(int key);
int MovePage(int key);
int MoveToTop();
int MoveToBottom();
int ToggleMark();
// Writes a list line at its window row in the given colour.
void WriteListLine(int line, int row, int color);
// The window's cells are written here only: these clear it, show the empty
// list's line, and drop the mark (its row back to the ordinary colour).
void ClearListWindow();
void ShowEmptyList();
void ForgetMark();
// Rows of the list window.
int ListRows();
// After the window changed its size: the cursor stays on its line, the window is
// filled from the top line again (the cursor line is the caller's to draw).
void FitListToWindow();
void ResetListState();
// The size and group columns of a list line (8 and 7 cells), for other lists
// laid out under the same header columns.
std::string ListSizeField(uint64_t size);
std::string ListGroupField(uint32_t group);

}  // namespace ui

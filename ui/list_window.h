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

// The 52-cell text of a list line.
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
void ResetListState();
// The size and group columns of a list line (8 and 7 cells), for other lists
// laid out under the same header columns.
std::string ListSizeField(uint64_t size);
std::string ListGroupField(uint32_t group);

}  // namespace ui

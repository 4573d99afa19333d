#pragma once
// The viewer's screen: fixed images, text rows, status line, help and progress.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "viewer/session.h"

namespace viewer {

// A cell of a stored image as the PC keeps it: code page 437 code and attribute.
struct PcCell {
  uint8_t code = ' ';
  uint8_t attr = 0x07;
};
struct Image {
  int rows = 0, cols = 0;
  std::vector<PcCell> cells;  // row by row
  PcCell& at(int row, int col) { return cells[Index(row, col)]; }
  PcCell at(int row, int col) const { return cells[Index(row, col)]; }
  size_t Index(int row, int col) const { return size_t(row) * size_t(cols) + size_t(col); }
};
const Image& ViewerScreenImage();
const Image& ViewerHelpImage();
const Image& ViewerProgressImage();
void CopyImage(const Image& image, int top, int left);

// One text row of a line: 80 cells from the expanded position `columnOffset`.
// 0 stands for the right half of the wide character before it.
using RowCells = std::array<char32_t, platform::kScreenCols>;
RowCells LayoutLine(std::span<const uint8_t> line, int viewModes, int tabWidth, int columnOffset);

// The status line's fields as written.
std::string LineNumberField(uint64_t lineNumber);
std::string PathField(const std::string& path);

// Tab stops for DrawText from now on; the width is 4 or 8 (a power of two).
void SetTabWidth(Viewer& v, int width);

void TakeOverScreen(Viewer& v);
void GiveBackScreen(Viewer& v);
void DrawText(const Viewer& v, int columnOffset, int topIndex);
void DrawStatus(Viewer& v);
void DrawPath(const std::string& path);
void Redraw(Viewer& v);
void DrawHelpBox();
void DrawProgressBox(Viewer& v);
void DrawProgressBar(Viewer& v);

}  // namespace viewer

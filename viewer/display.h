#pragma once
// The viewer's screen: fixed images, text rows, status line, help and progress.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "console/screen.h"
#include "viewer/session.h"

namespace viewer {

// A cell of a stored image as the PC keeps it: code page 437 code and attribute.
struct PcCell {
  uint8_t code = ' ';
  uint8_t attr = 0x07;
};
// The cells of an image, row by row.
struct ImageView {
  int rows = 0, cols = 0;
  std::span<const PcCell> cells;
};
// An image built while the program runs.
struct Image {
  int rows = 0, cols = 0;
  std::vector<PcCell> cells;  // row by row
  ImageView View() const { return {rows, cols, cells}; }
};
// The fixed images, constants built when the program is compiled: the viewer's
// screen of 80 x 25, its help box and End's progress box.
ImageView ViewerScreenImage();
ImageView ViewerHelpImage();
ImageView ViewerProgressImage();
// The viewer's screen for another size: the key line on the last row.
Image BuildViewerScreen(int rows, int cols);
void CopyImage(ImageView image, int top, int left);

// One text row of a line: `cells` cells (80 on the classic screen) from the
// expanded position `columnOffset`. 0 stands for the right half of the wide
// character before it.
using RowCells = std::vector<char32_t>;
RowCells LayoutLine(std::span<const uint8_t> line, int viewModes, int tabWidth, int columnOffset,
                    int cells = console::kScreenCols);

// The status line's fields as written.
std::string LineNumberField(uint64_t lineNumber);
std::string PathField(const std::string& path, int cells = 41);

// Tab stops for DrawText from now on; the width is 4 or 8 (a power of two).
void SetTabWidth(Viewer& v, int width);

void TakeOverScreen(Viewer& v);
void GiveBackScreen(Viewer& v);
void DrawText(const Viewer& v, int columnOffset, int topIndex);
void DrawStatus(Viewer& v);
void DrawPath(const Viewer& v);
void Redraw(Viewer& v);
// With --wide, after the terminal changed its size: the viewer's whole screen
// drawn again in the new size (nothing while the terminal is below 80 x 25).
void FitToTerminal(Viewer& v);
void DrawHelpBox(const Viewer& v);
void DrawProgressBox(Viewer& v);
void DrawProgressBar(Viewer& v);

}  // namespace viewer

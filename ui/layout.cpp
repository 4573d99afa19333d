#include "ui/layout.h"

#include <algorithm>

#include "ui/screen.h"

namespace ui {

namespace {

// The date, time, size, group and tag columns with the blanks between them: what
// a list line holds besides the name column.
constexpr int kFixedLineCells = 40;
constexpr int kListTop = 8;          // screen row of the list window's first row
constexpr int kListLeft = 27;        // its first column
constexpr int kPathLeft = 14;        // screen column of the Path field
constexpr int kClassicMenuEnd = 23;  // main window rows up to "Esc- Exit program"

}  // namespace

Layout ComputeLayout(bool wide, int rows, int cols) {
  Layout layout;
  layout.wide = wide;
  if (!wide) return layout;
  layout.rows = std::max(rows, layout.rows);
  layout.cols = std::max(cols, layout.cols);
  layout.listRows = layout.rows - 1 - kListTop;
  layout.lineCells = layout.cols - 1 - kListLeft;
  layout.nameCells = layout.lineCells - kFixedLineCells;
  layout.pathCells = layout.cols - 2 - kPathLeft;
  layout.wholePath = layout.rows > 25 || layout.cols > 80;
  layout.extraMenuRows = std::clamp((layout.rows - 2) - kClassicMenuEnd, 0, ExtraMenuRowCount());
  layout.extraKeys = layout.extraMenuRows > 0;
  layout.top = (layout.rows - 25) / 2;
  layout.left = (layout.cols - 80) / 2;
  return layout;
}

std::string ListHeading(const Layout& layout) {
  return "  File Name" + std::string(static_cast<size_t>(layout.nameCells) - 5, ' ') +
         "Time     Date       Size    Group";
}

}  // namespace ui

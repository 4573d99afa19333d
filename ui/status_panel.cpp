#include "ui/status_panel.h"

#include "console/screen.h"
#include "console/winkit.h"
#include "scan/mask.h"
#include "scan/run_flags.h"
#include "scan/tables.h"
#include "ui/screen.h"

namespace ui {

namespace {

constexpr int kPathFieldCells = 64;
constexpr int kMaskFieldCells = 11;  // columns 67 to 77
constexpr int kFieldColor = 2;
constexpr int kLabelColor = 10;
// A counter's field: "% 6d" from column 13; wider counts use the blanks up to
// column 21, before "Disk total :" at 22.
constexpr int kCounterColumn = 13;
constexpr int kCounterCells = 9;

int CounterRow(scan::Count which) {
  switch (which) {
    case scan::Count::Directories:
      return 1;
    case scan::Count::Files:
      return 2;
    case scan::Count::Duplicates:
      return 3;
  }
  return 1;
}

}  // namespace

void ShowModeField() {
  console::WinPutText(Screen.MainWindow, 3, 67, kFieldColor,
                      scan::Run.ScanMode == scan::ALIAS ? "ALIAS" : "NAME ");
}

// The field has 11 cells for a mask of up to 12 characters: a mask that does not
// fit is cut and ends in the visible mark, so the window border is never reached.
void ShowMaskField() {
  console::WinPutText(Screen.MainWindow, 2, 67, kFieldColor,
                      console::FitText(scan::Mask.ScanMask, kMaskFieldCells));
}

const size_t kPathFieldBytes = console::FitTextTailBytes(kPathFieldCells);
static_assert(console::FitTextTailBytes(kPathFieldCells) <= scan::kEnteredPathBytes);

// A long path keeps its end (the directory the file is in) behind the mark.
void ShowPathField(const std::string& path) {
  console::WinPutText(Screen.MainWindow, 0, 13, 61,
                      console::FitTextTail(path, Screen.layout.pathCells));
}

void ShowCursorPath(scan::Offset file) {
  if (!Screen.layout.wholePath) {
    ShowPathField(scan::DirectoryPathTail(scan::FileDirectory(file), kPathFieldBytes));
    return;
  }
  const size_t bytes = console::FitTextTailBytes(Screen.layout.pathCells);
  ShowPathField(scan::DirectoryPathTail(scan::FileDirectory(file), bytes) +
                std::string(scan::FileName(file)));
}

void ClearPathField() {
  console::WinPutText(Screen.MainWindow, 0, 13, 1,
                      std::string(static_cast<size_t>(Screen.layout.pathCells), ' '));
}

// Runs once per file during a walk: only the cells that differ from what the
// panel shows are written, usually the last digit.
void ShowCounter(scan::Count which, uint32_t value) {
  if (Screen.MainWindow <= 0) return;
  const int row = CounterRow(which);
  const std::string text = scan::CounterText(value);
  for (int i = 0; i < kCounterCells; ++i) {
    const int col = kCounterColumn + i;
    const console::WinCell shown = console::WinGetCell(Screen.MainWindow, row, col);
    if (i >= static_cast<int>(text.size())) {
      if (shown.ch != U' ') console::WinPutCell(Screen.MainWindow, row, col, kLabelColor, U' ');
      continue;
    }
    const auto ch = static_cast<char32_t>(text[i]);
    if (shown.ch != ch || shown.color != kFieldColor)
      console::WinPutCell(Screen.MainWindow, row, col, kFieldColor, ch);
  }
}

void ShowTableCounters(const dups::ShownGroups& shown) {
  ShowCounter(scan::Count::Directories, scan::Tables.DirectoryCount);
  ShowCounter(scan::Count::Files, scan::Tables.FileCount);
  ShowCounter(scan::Count::Duplicates, shown.ListedFileTotal());
}

void ShowPanelField(int row, int col, int width, const std::string& text) {
  if (Screen.MainWindow <= 0) return;
  std::string field = text.substr(0, static_cast<size_t>(width));
  field.resize(static_cast<size_t>(width), ' ');
  console::WinPutText(Screen.MainWindow, row, col, kFieldColor, field);
}

}  // namespace ui

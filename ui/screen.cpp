/*
 * Builds the main screen from kit windows and fits it to the terminal again when its size changes.
 * BuildMainScreen picks the layout first, because the windows take their sizes or places from it,
 * then creates them and writes the fixed texts. LayOutScreen later resizes the same windows in the
 * wide layout and keeps the values already in the status panel. The window handles, the layout and
 * the last message are shared through Screen, so Screen.Wide has to be set before BuildMainScreen
 * runs.
 */
#include "ui/screen.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "console/process.h"
#include "console/screen.h"
#include "console/winkit.h"
#include "scan/mask.h"
#include "scan/run_flags.h"
#include "ui/help_text.h"
#include "ui/layout.h"
#include "ui/messages.h"

namespace ui {

namespace {

constexpr const char* kBannerFormat = " MERIDOX - V%d.%02d";
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 50;

// Border sets in code page 437: horizontal, vertical, the four corners, then the
// junction pieces top, right, bottom, left and cross.
constexpr std::string_view kSingleBorder = "\xC4\xB3\xDA\xBF\xD9\xC0\xC2\xB4\xC1\xC3\xC5";
constexpr std::string_view kDoubleBorder = "\xCD\xBA\xC9\xBB\xBC\xC8\xCB\xB9\xCA\xCC\xCE";
constexpr std::string_view kHelpBorder = "\xCD\xB3\xD5\xB8\xBE\xD4\xD1\xB5\xCF\xC6\xD8";

constexpr std::string_view kErrorBoxTitle = "[ Hit any key to continue ]";
constexpr std::string_view kProgressTitle = "[ Progress ]";
constexpr std::string_view kProgressBottom = "[ Hit Esc to abort ]";

// The index is the colour number passed to the kit's Win calls; the two others are the attributes
// FillColorTable chooses between.
struct ColorEntry {
  int index;
  uint8_t mono;
  uint8_t color;
};

// Only 8, 11 and 16 differ between the two columns. There is no row for 6 or 13, so FillColorTable
// does not set those.
constexpr std::array<ColorEntry, 17> kColorTable = {{
    {1, 0x57, 0x57},
    {2, 0x5F, 0x5F},
    {3, 0x5F, 0x5F},
    {4, 0x70, 0x70},
    {5, 0x74, 0x74},
    {7, 0x60, 0x60},
    {8, 0xF0, 0x9E},
    {9, 0x4D, 0x4D},
    {10, 0x5E, 0x5E},
    {11, 0x70, 0x1E},
    {12, 0x4F, 0x4F},
    {14, 0x0C, 0x0C},
    {15, 0x71, 0x71},
    {16, 0xDF, 0xDE},
    {61, 0x5B, 0x5B},
    {62, 0x75, 0x75},
    {63, 0x4E, 0x4E},
}};

// A key takes 5 cells from column 0 and a description 20 cells from column 6. Together they fill
// the 26 columns left of the list, so descriptions are padded to 20 to overwrite older text.
struct MenuRow {
  const char* key;
  const char* description;
};

constexpr std::array<MenuRow, 14> kMenuRows = {{
    {" F1 -", "Detailed help info  "},
    {" F2 -", "Select drive(s)     "},
    {" F3 -", "Select scan mask    "},
    {" F4 -", "Toggle scan mode    "},
    {" F5 -", "Begin processing    "},
    {" F6 -", "Mark first file     "},
    {" F7 -", "Compare to first    "},
    {" F8 -", "Delete file/tags    "},
    {" F9 -", "Output list to file "},
    {" F10-", "View current file   "},
    {" Tt -", "Toggle file tag     "},
    {" Uu -", "Untag all files     "},
    {"^C-Z-", "Drive statistics    "},
    {" Esc-", "Exit program        "},
}};
// The keys beyond the original, listed below the classic rows when the wide
// layout has rows for all of them: adding a key to the menu is one row here.
constexpr std::array<MenuRow, 6> kExtraMenuRows = {{
    {" Kk -", "Keep one per group  "},
    {" Ll -", "Link tagged files   "},
    {" Dd -", "Duplicate folders   "},
    {" Ss -", "Select by path      "},
    {" /  -", "Filter the list     "},
    {" Oo -", "Order by wasted     "},
}};
// The fourteen classic rows fill window rows 9 to 22, so the extra keys start at row 23.
constexpr int kFirstMenuRow = 9;
constexpr int kMenuHeadRow = 7;

// The four label rows of the status panel; values are written over the blanks.
struct Label {
  int row;
  int col;
  const char* text;
};

constexpr std::array<Label, 13> kPanelLabels = {{
    {0, 0, "Path       :"},
    {1, 0, "Directories:"},
    {1, 18, "1"},
    {1, 22, "Disk total :"},
    {1, 61, "Disk:"},
    {2, 0, "Files      :"},
    {2, 18, "0"},
    {2, 22, "Disk free  :"},
    {2, 61, "Mask:"},
    {3, 0, "Duplicates :"},
    {3, 18, "0"},
    {3, 22, "Disk dups  :"},
    {3, 46, "of"},
}};
constexpr Label kModeLabel = {3, 61, "Mode:"};

// Starts from blanks so that the row covers the full width. A label must fit inside it, or replace
// would lengthen the text or throw: the rightmost ones start at column 61 and need a width of at
// least 66.
std::string PanelRowText(int row, int width) {
  std::string text(static_cast<size_t>(width), ' ');
  auto place = [&](const Label& label) {
    if (label.row != row) return;
    std::string_view t = label.text;
    text.replace(label.col, t.size(), t);
  };
  for (const Label& label : kPanelLabels) place(label);
  place(kModeLabel);
  return text;
}

std::string FormatBanner() {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, kBannerFormat, kVersionMajor, kVersionMinor);
  return buffer;
}

// Adapter 1 selects the mono column; any other value gets the colour one.
void FillColorTable(int videoAdapter) {
  const bool mono = videoAdapter == 1;
  for (const ColorEntry& entry : kColorTable) {
    console::WinSetColor(entry.index, mono ? entry.mono : entry.color);
  }
}

// The buffer holds the whole help text while the viewport shows 21 rows of it, starting at the
// first line.
void CreateHelpWindow() {
  const std::vector<std::string> lines = HelpText();
  Screen.HelpLineCount = static_cast<int>(lines.size());
  // A kit buffer needs at least one row, even before the help text is written.
  Screen.HelpWindow = console::WinCreate(std::max(Screen.HelpLineCount, 1), 76, 4);
  console::WinSetViewport(Screen.HelpWindow, 21, 76, 0, 0);
  console::WinSetPosition(Screen.HelpWindow, 2 + Screen.layout.top, 2 + Screen.layout.left);
  console::WinSetBorder(Screen.HelpWindow, 2, kHelpBorder);
  console::WinSetTitle(Screen.HelpWindow, 2, -3, 2, HelpKeyLine());
  for (int i = 0; i < Screen.HelpLineCount; ++i) {
    console::WinPutText(Screen.HelpWindow, i, 0, 4, lines[i]);
  }
}

void CreateMainWindow() {
  // Two rows and two columns go to the border, which is why the window stands at 1, 1. Window row
  // r is therefore screen row r + 1.
  Screen.MainWindow = console::WinCreate(Screen.layout.rows - 2, Screen.layout.cols - 2, 4);
  // Nothing can be drawn without this window, so a negative handle ends the program with code 1
  // and the message goes to standard output.
  if (Screen.MainWindow < 0) {
    console::StdOut("Window unit initialization failure.  Program aborted.\r\n");
    console::EndProgram(1);
  }
  Screen.BannerText = FormatBanner();
  console::WinSetPosition(Screen.MainWindow, 1, 1);
  console::WinSetBorder(Screen.MainWindow, 3, kSingleBorder);
  console::WinSetTitle(Screen.MainWindow, 1, -3, 3, Screen.BannerText);
}

// The caller must make sure that rows holds count entries and that they fit below first; neither
// is checked here.
void WriteMenuRows(int first, const MenuRow* rows, size_t count) {
  for (size_t i = 0; i < count; ++i)
    console::WinPutText(Screen.MainWindow, first + static_cast<int>(i), 0, 15, rows[i].key);
  for (size_t i = 0; i < count; ++i)
    console::WinPutText(Screen.MainWindow, first + static_cast<int>(i), 6, 4, rows[i].description);
}

void WriteCommandMenu() {
  // Eight cells, the ten of " COMMANDS " and eight more make up the menu's 26 columns.
  const std::string bar = console::Cp437Repeat(0xCD, 8);
  console::WinPutText(Screen.MainWindow, kMenuHeadRow, 0, 4, bar + " COMMANDS " + bar);
  console::WinPutText(Screen.MainWindow, 8, 0, 15, "   Home End PgUp PgDn " + console::Cp437(0x12));
  WriteMenuRows(kFirstMenuRow, kMenuRows.data(), kMenuRows.size());
  const int below = kFirstMenuRow + static_cast<int>(kMenuRows.size());
  // Rows a larger layout had below the classic menu are blanked first.
  for (int row = below; row < Screen.layout.rows - 2; ++row)
    console::WinPutText(Screen.MainWindow, row, 0, 4, std::string(26, ' '));
  // The layout decides how many extra rows are written; the number must not exceed
  // ExtraMenuRowCount(), the size of the table read here.
  if (Screen.layout.extraKeys)
    WriteMenuRows(below, kExtraMenuRows.data(), static_cast<size_t>(Screen.layout.extraMenuRows));
}

// The texts of the main window that the layout's size shapes; the panel rows'
// blanks are written only from `panelFrom` on, so the panel's values stay.
void WriteFixedTexts(int panelFrom) {
  // The panel text is built for the full width and then cut at panelFrom, so columns keep their
  // places. When the width grows from 78 to 118, panelFrom 78 writes columns 78 to 117 only; when
  // it shrinks, panelFrom equals the width and no panel row is written.
  const int width = Screen.layout.cols - 2;
  WriteCommandMenu();
  console::WinPutText(Screen.MainWindow, 6, 26, 4, ListHeading(Screen.layout));
  for (int row = 0; row < 4; ++row) {
    const std::string text = PanelRowText(row, width);
    if (panelFrom < width)
      console::WinPutText(Screen.MainWindow, row, panelFrom, 10, text.substr(panelFrom));
  }
  console::WinPutText(Screen.MainWindow, 4, 0, 62, console::Cp437Repeat(0xDF, width));
}

// These offsets repeat the ones used when the windows are created; a position changed in one place
// must be changed in the other, or the window jumps at the first resize.
void PlaceDialogWindows() {
  const int top = Screen.layout.top, left = Screen.layout.left;
  console::WinSetPosition(Screen.HelpWindow, 2 + top, 2 + left);
  console::WinSetPosition(Screen.ErrorBox, 10 + top, 10 + left);
  console::WinSetPosition(Screen.ProgressWindow, 11 + top, 14 + left);
  console::WinSetPosition(Screen.ReportFileWindow, 10 + top, 10 + left);
}

Layout TerminalLayout() {
  int rows = 0, cols = 0;
  console::TerminalSize(rows, cols);
  return ComputeLayout(Screen.Wide, rows, cols);
}

// The windows are only prepared here and stay hidden until a function such as ShowError or
// ProgressStart shows them. Their widths are tied to constants elsewhere: the error box's 60 to
// kErrorCells, the progress window's 50 to kBarCells.
void CreateDialogWindows() {
  Screen.ErrorBox = console::WinCreate(5, 60, 14);
  console::WinSetPosition(Screen.ErrorBox, 10 + Screen.layout.top, 10 + Screen.layout.left);
  console::WinSetBorder(Screen.ErrorBox, 12, kDoubleBorder);
  console::WinSetTitle(Screen.ErrorBox, 2, 0, 12, kErrorBoxTitle);

  Screen.ProgressWindow = console::WinCreate(3, 50, 12);
  console::WinSetPosition(Screen.ProgressWindow, 11 + Screen.layout.top, 14 + Screen.layout.left);
  console::WinSetBorder(Screen.ProgressWindow, 12, kSingleBorder);
  console::WinSetTitle(Screen.ProgressWindow, 1, -3, 12, kProgressTitle);
  console::WinSetTitle(Screen.ProgressWindow, 2, -3, 12, kProgressBottom);
  // The text is 17 cells long from column 12, so it ends right before column 29, where the
  // progress code writes the time.
  console::WinPutText(Screen.ProgressWindow, 2, 12, 63, "Time remaining - ");

  Screen.ReportFileWindow = console::WinCreate(3, 60, 7);
  console::WinSetPosition(Screen.ReportFileWindow, 10 + Screen.layout.top, 10 + Screen.layout.left);
  console::WinSetBorder(Screen.ReportFileWindow, 7, kSingleBorder);
}

}  // namespace

// The main screen's windows live in the window kit, which is the process's one
// terminal; every drawing function of ui, fileops, report and viewer reaches
// them here.
ScreenState Screen{.BannerText = kBannerFormat, .layout = {}, .MessageText = {}};

void BuildMainScreen(const scan::Catalog& catalog) {
  Screen.layout = Screen.Wide ? TerminalLayout() : Layout{};
  console::SetScreenSize(Screen.layout.rows, Screen.layout.cols);
  // The message line comes first because the next call already writes to it, telling the user to
  // wait while the other windows are built.
  Screen.MessageLine = console::WinCreate(1, Screen.layout.cols - 2, 5);
  console::WinSetPosition(Screen.MessageLine, 6, 1);
  ShowMessage("  Now making internal preparations.  Please wait a moment.");
  FillColorTable(catalog.Run.VideoAdapter);
  CreateHelpWindow();
  CreateMainWindow();
  WriteFixedTexts(0);
  ShowModeField(catalog);
  ShowMaskField(catalog);

  Screen.ListWindow = console::WinCreate(Screen.layout.listRows, Screen.layout.lineCells, 1);
  // Column 27 is the border plus the menu's 26 cells. Row 8 is directly below the heading, which
  // stands in main window row 6 and so on screen row 7.
  console::WinSetPosition(Screen.ListWindow, 8, 27);
  CreateDialogWindows();

  ShowMessage("");
  // The list window lies inside the main window's area, so it is shown after it.
  console::WinShow(Screen.MainWindow, 1);
  console::WinShow(Screen.ListWindow, 1);
}

// Returns true only when the screen was laid out anew. The list's lines are not written here;
// FitListToWindow fills the resized list window. A MainWindow of 0 means that the screen has not
// been built yet.
bool LayOutScreen() {
  if (!Screen.Wide || Screen.MainWindow <= 0) return false;
  int rows = 0, cols = 0;
  console::TerminalSize(rows, cols);
  // Below the least size the notice shows and the screen keeps its last layout.
  if (rows < console::kScreenRows || cols < console::kScreenCols) return false;
  const Layout layout = ComputeLayout(true, rows, cols);
  // The kit's own screen size is compared too, so a kit that differs from the stored layout is
  // still brought into line.
  if (layout.rows == Screen.layout.rows && layout.cols == Screen.layout.cols &&
      console::ScreenRows() == layout.rows && console::ScreenCols() == layout.cols)
    return false;
  // Must be read before the layout is replaced: it tells WriteFixedTexts where the panel columns
  // already written end.
  const int oldWidth = Screen.layout.cols - 2;
  Screen.layout = layout;
  console::SetScreenSize(layout.rows, layout.cols);
  console::WinResize(Screen.MainWindow, layout.rows - 2, layout.cols - 2);
  console::WinResize(Screen.MessageLine, 1, layout.cols - 2);
  console::WinResize(Screen.ListWindow, layout.listRows, layout.lineCells);
  WriteFixedTexts(std::min(oldWidth, layout.cols - 2));
  PlaceDialogWindows();
  ShowMessage(Screen.MessageText);
  console::WinRedrawScreen();
  return true;
}

// Only forgets the handles and texts; no kit window is closed here. With MainWindow back at 0,
// LayOutScreen does nothing until BuildMainScreen has run again.
void ResetScreenState() {
  Screen.MessageLine = Screen.HelpWindow = Screen.MainWindow = Screen.ListWindow = 0;
  Screen.ErrorBox = Screen.ProgressWindow = Screen.ReportFileWindow = 0;
  Screen.BannerText = kBannerFormat;
  Screen.BannerFiltered = false;
  Screen.HelpLineCount = 0;
  Screen.Wide = false;
  Screen.layout = Layout{};
  Screen.MessageText.clear();
  console::SetResizeHandler(nullptr);
}

int ExtraMenuRowCount() { return static_cast<int>(kExtraMenuRows.size()); }

}  // namespace ui

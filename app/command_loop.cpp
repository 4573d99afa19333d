#include "app/command_loop.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/folder_commands.h"
#include "app/review.h"
#include "console/keyboard.h"
#include "console/process.h"
#include "console/screen.h"
#include "console/winkit.h"
#include "dups/group_order.h"
#include "fileops/compare.h"
#include "fileops/delete.h"
#include "fileops/keep_one.h"
#include "fileops/link.h"
#include "fileops/select_by_path.h"
#include "host/files.h"
#include "report/report.h"
#include "scan/drives.h"
#include "scan/run_flags.h"
#include "scan/tables.h"
#include "ui/drive_dialog.h"
#include "ui/drive_stats.h"
#include "ui/filter.h"
#include "ui/folder_view.h"
#include "ui/help.h"
#include "ui/list_window.h"
#include "ui/mask_dialog.h"
#include "ui/messages.h"
#include "ui/screen.h"
#include "ui/status_panel.h"
#include "ui/unattended.h"
#include "viewer/viewer.h"

namespace app {

// The loop drives the screen's own pieces (list window, messages, dialogs).
using namespace ui;

namespace {

bool firstEntry = true;
bool emptyNoticeShown = false;  // the empty list's line stands in the window

// The run's state for the commands, and what a command leaves for the loop:
// whether the cursor line must be drawn again, and whether the loop hands
// control back to the run sequence.
struct LoopState {
  RunState& run;
  bool redraw = false;
  bool leave = false;
};

using Command = void (*)(uint16_t key, LoopState& state);

bool ListEmpty() { return scan::Tables.DuplicateCount == 0; }

// After the drives or the mask changed, the old list means nothing any more.
void ForgetList(LoopState& state) {
  app::EndReview();
  app::LeaveFolderView(state.run.reclaim.folderTags);
  DropFilter();
  ClearListWindow();
  emptyNoticeShown = false;
  ClearPathField();
  scan::ResetTables();
}

void DriveStatistics(uint16_t key, LoopState&) {
  const int before = scan::Run.CurrentDrive;
  scan::Run.CurrentDrive = key - 1;
  if (!scan::LogInDrive()) scan::Run.CurrentDrive = before;
}

void Relayout();

// The help window stands over the main screen, which follows a resize meanwhile.
void Help(uint16_t, LoopState&) {
  console::SetResizeHandler(Screen.Wide ? Relayout : nullptr);
  ShowHelp();
  console::SetResizeHandler(nullptr);
}

void Drives(uint16_t, LoopState& state) {
  if (!SelectDrives()) return;
  scan::RestartDriveIteration();
  ForgetList(state);
}

void Mask(uint16_t, LoopState& state) {
  EditScanMask();
  ShowMaskField();
  ForgetList(state);
}

void ToggleMode(uint16_t, LoopState&) {
  scan::Run.ScanMode = scan::Run.ScanMode == scan::ALIAS ? scan::NAME : scan::ALIAS;
  ShowModeField();
}

void Process(uint16_t, LoopState& state) {
  scan::RestartDriveIteration();
  if (scan::NextSelectedDrive() == 0) {
    ShowError("A disk drive must be selected to begin processing", ui::kExitNoDrive);
    return;
  }
  scan::RestartDriveIteration();
  ShowWholeList();
  state.leave = true;
}

void Mark(uint16_t, LoopState& state) { state.redraw = ToggleMark(); }

// A list read from a report: the file must still be the one the report names
// (a scan's list is read as it is, as it always was).
bool StillReported(int line) {
  if (!scan::Tables.ListedFromReport) return true;
  const scan::Offset file = scan::ListedFile(static_cast<uint32_t>(line));
  return host::StillSameFile(scan::FileHostPath(file), scan::FileIdentityOf(file));
}

void Compare(uint16_t, LoopState&) {
  if (ListEmpty()) {
    ShowError(kEmptyListText);
    return;
  }
  if (ListView.MarkedLine >= 0 && ListView.MarkedLine != ListView.CurrentLine) {
    if (!StillReported(ListView.MarkedLine)) {
      ShowMessage("Cannot open marked file.  Compare aborted");
      return;
    }
    if (!StillReported(ListView.CurrentLine)) {
      ShowMessage("Cannot open file at cursor.  Compare aborted");
      return;
    }
  }
  fileops::CompareWithMarked();
}

void Delete(uint16_t, LoopState& state) {
  const int tagged =
      scan::Tables.TaggedCount > 0 ? fileops::DeleteTaggedFiles(state.run.reclaim) : 0;
  if (tagged == fileops::kTaggedDeleteCancelled) return;
  if (tagged) {
    // The window was cleared: rewrite it from the first line.
    ListView.TopLine = 1;
    MoveToTop();
    if (ListEmpty()) ListView.TopLine = ListView.CursorRow = 0;
    state.redraw = true;
    return;
  }
  if (ListEmpty()) {
    ShowError(kEmptyListText);
    return;
  }
  state.redraw = fileops::DeleteCurrentFile(state.run.reclaim.settings);
}

void Report(uint16_t, LoopState& state) { report::WriteReport(state.run.reports); }

void View(uint16_t, LoopState&) {
  if (ListEmpty()) {
    ShowError(kEmptyListText);
    return;
  }
  const scan::Offset file = scan::ListedFile(ListView.CurrentLine);
  if (!StillReported(ListView.CurrentLine)) {
    ShowError("           The viewer couldn't open that file");
    return;
  }
  switch (viewer::ViewFile(scan::FileHostPath(file), scan::FileFullPath(file))) {
    case 1:
      ShowError("           The viewer needs about 16k more memory");
      break;
    case 2:
      ShowError("           The viewer couldn't open that file");
      break;
    case 3:
      ShowError("           Why view a file of 0 length ?");
      break;
    default:
      break;
  }
}

void Line(uint16_t key, LoopState& state) { state.redraw = MoveCursorLine(key); }
void Page(uint16_t key, LoopState& state) { state.redraw = MovePage(key); }
void Top(uint16_t, LoopState& state) { state.redraw = MoveToTop(); }
void Bottom(uint16_t, LoopState& state) { state.redraw = MoveToBottom(); }
void Tag(uint16_t, LoopState& state) { state.redraw = fileops::ToggleTag(); }
void Untag(uint16_t, LoopState& state) { state.redraw = fileops::UntagAll(); }
void KeepOne(uint16_t, LoopState& state) { state.redraw = fileops::KeepOnePerGroup(); }
void Link(uint16_t, LoopState& state) {
  state.redraw = fileops::LinkTaggedFiles(state.run.reclaim.settings);
}
void Select(uint16_t, LoopState& state) { state.redraw = fileops::SelectByPath(); }
void Filter(uint16_t, LoopState& state) { state.redraw = FilterList(); }

// The groups by wasted space, largest first, or back in the order of the pass.
// The cursor and the F6 mark stay on their files; the tags are the files' own.
void Order(uint16_t, LoopState& state) {
  // A filter keeps its hidden groups in the order they had: every group is
  // shown again before the list is arranged anew.
  ShowWholeList();
  const bool toWasted = dups::ListedGroupOrder() == dups::GroupOrder::Size;
  const std::vector<uint32_t> movedTo =
      dups::ArrangeList(toWasted ? dups::GroupOrder::Wasted : dups::GroupOrder::Size);
  const bool byContents = scan::Tables.DuplicateCount != 0 ? scan::Tables.ListedByContents
                                                           : scan::Run.ScanMode == scan::ALIAS;
  ShowMessage(toWasted ? (byContents ? "Groups by wasted space, largest first"
                                     : "Groups by number of files, largest first")
                       : (byContents ? "Groups by size" : "Groups by name"));
  if (movedTo.empty()) return;
  if (ListView.MarkedLine >= 0)
    ListView.MarkedLine = static_cast<int>(movedTo[ListView.MarkedLine]);
  const int line = static_cast<int>(movedTo[ListView.CurrentLine]);
  const int rows = ListRows();
  if (line < ListView.TopLine || line >= ListView.TopLine + rows)
    ListView.TopLine = std::max(0, std::min(line - ListView.CursorRow,
                                            static_cast<int>(scan::Tables.DuplicateCount) - rows));
  ListView.TopLine = std::max(ListView.TopLine, 0);
  ListView.CursorRow = line - ListView.TopLine;
  if (FolderView.Shown) {
    RefreshFolderView();
  } else {
    RedrawList();
  }
  state.redraw = true;
}

void Folders(uint16_t, LoopState& state) { app::ToggleFolderView(state.redraw); }

void Quit(uint16_t, LoopState& state) {
  scan::Run.KeepRunning = 0;
  scan::Run.RescanNeeded = 0;
  state.leave = true;
}

using namespace console::key;

struct KeyRow {
  uint16_t key;
  Command command;
};

// The key table: adding a command is one row.
constexpr KeyRow kKeyRows[] = {
    {kF1, Help},        // the help window
    {kF2, Drives},      // the drive selection dialog
    {kF3, Mask},        // the scan-mask dialog
    {kF4, ToggleMode},  // NAME or ALIAS
    {kF5, Process},     // back to the run sequence for a pass
    {kF6, Mark},        // mark the first file of a comparison
    {kF7, Compare},     // compare the marked file with the current one
    {kF8, Delete},      // delete the tagged files or the current one
    {kF9, Report},      // the list to a report file
    {kF10, View},       // the viewer
    {kUp, Line},       {kDown, Line},  {kPgUp, Page},  {kPgDn, Page}, {kHome, Top},
    {kEnd, Bottom},    {'T', Tag},     {'t', Tag},     {'U', Untag},  {'u', Untag},
    {kEsc, Quit},      {'K', KeepOne}, {'k', KeepOne},  // tag all but one copy in every group
    {'L', Link},       {'l', Link},                     // replace the tagged files by links
    {'D', Folders},    {'d', Folders},                  // the duplicate folders, or back
    {'S', Select},     {'s', Select},                   // tag, untag or keep the files by path
    {'/', Filter},                                      // only the groups with a path matching
    {'O', Order},      {'o', Order},                    // by wasted space, or back
};

// Ctrl-C to Ctrl-Z switch the statistics to that drive. Enter, Tab and Backspace
// are Ctrl-M, Ctrl-I and Ctrl-H and so show drives M:, I: and H:.
constexpr uint16_t kCtrlC = 3, kCtrlZ = 26;

const std::unordered_map<uint16_t, Command>& KeyTable() {
  static const std::unordered_map<uint16_t, Command> table = [] {
    std::unordered_map<uint16_t, Command> keys;
    for (const KeyRow& row : kKeyRows) keys[row.key] = row.command;
    for (uint16_t ctrl = kCtrlC; ctrl <= kCtrlZ; ++ctrl) keys[ctrl] = DriveStatistics;
    return keys;
  }();
  return table;
}

void Dispatch(uint16_t key, LoopState& state) {
  if (FolderView.Shown && app::FolderViewCommand(key, state.run.reclaim, state.redraw)) return;
  const auto& table = KeyTable();
  const auto row = table.find(key);
  if (row == table.end()) {
    console::Beep(2000);
    return;
  }
  row->second(key, state);
}

void Enter(LoopState& state) {
  app::LeaveFolderView(state.run.reclaim.folderTags);
  DropFilter();  // the pass built the list anew
  ListView.MarkedLine = -1;
  console::WinShow(Screen.ProgressWindow, 0);
  ClearListWindow();
  emptyNoticeShown = false;
  ShowCounter(scan::Count::Duplicates, scan::Tables.DuplicateCount);
  ShowMessage("");
  state.redraw = !firstEntry || scan::Tables.ListedFromReport;
  if (firstEntry)
    ShowMessage(scan::Tables.ListedFromReport ? app::ReviewMessage()
                                              : "Select mode and drives to begin");
  firstEntry = false;
  ShowDuplicateTotals();
  for (int line = 0; line < ListRows() && line < static_cast<int64_t>(scan::Tables.DuplicateCount);
       ++line) {
    WriteListLine(line, line, 1);
  }
  ListView.TopLine = 0;
  ListView.CursorRow = 0;
}

void DrawCursorLine() {
  if (FolderView.Shown) {
    DrawFolderCursorLine();
    return;
  }
  if (ListEmpty()) {
    ShowEmptyList();
    emptyNoticeShown = true;
    return;
  }
  ShowCursorPath(scan::ListedFile(ListView.CurrentLine));
  WriteListLine(ListView.CurrentLine, ListView.CursorRow,
                ListView.CurrentLine == ListView.MarkedLine ? 8 : 11);
}

// Keys typed while a command worked are dropped; queued keys stay queued.
void DiscardTypeAhead() {
  while (KeyWaiting()) ReadKeyboardDirect();
}

// The wide layout follows a resize at once while the loop waits here, and one
// that came while a command worked, before the wait.
void Relayout() {
  if (!LayOutScreen()) return;
  FitListToWindow();
  ListView.CurrentLine = ListView.TopLine + ListView.CursorRow;
  if (ListEmpty()) {
    ClearPathField();
    if (emptyNoticeShown) ShowEmptyList();
    return;
  }
  DrawCursorLine();
}

uint16_t WaitForKey() {
  Relayout();
  console::SetResizeHandler(Screen.Wide ? Relayout : nullptr);
  const uint16_t key = GetKey();
  console::SetResizeHandler(nullptr);
  return key;
}

}  // namespace

void CommandLoop(RunState& run) {
  LoopState state{run};
  Enter(state);
  while (!state.leave) {
    ListView.CurrentLine = ListView.TopLine + ListView.CursorRow;
    if (state.redraw) {
      state.redraw = false;
      DrawCursorLine();
    }
    DiscardTypeAhead();
    const uint16_t key = WaitForKey();
    ShowMessage("");
    Dispatch(key, state);
  }
  // A pass shows its progress under the file list's header.
  app::LeaveFolderView(run.reclaim.folderTags);
}

void ResetCommandLoopState() { firstEntry = true; }

}  // namespace app

#include "app/command_loop.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/folder_commands.h"
#include "app/outcome.h"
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

// A command of the key table: the key, and the run's state for what it uses.
using Command = Outcome (*)(uint16_t key, RunState& run);

bool ListEmpty(scan::Catalog& catalog) { return catalog.Tables.DuplicateCount == 0; }

// After the drives or the mask changed, the old list means nothing any more.
void ForgetList(RunState& run) {
  app::EndReview(run.review);
  app::LeaveFolderView(run.folders, run.reclaim.folderTags);
  DropFilter(run.shown);
  ClearListWindow();
  run.loop.emptyNoticeShown = false;
  ClearPathField();
  scan::ResetTables(run.catalog);
}

Outcome DriveStatistics(uint16_t key, RunState& run) {
  const int before = run.catalog.Run.CurrentDrive;
  run.catalog.Run.CurrentDrive = key - 1;
  if (!scan::LogInDrive(run.catalog)) run.catalog.Run.CurrentDrive = before;
  return Outcome::Stay;
}

void FollowResize(RunState& run);

// The help window stands over the main screen, which follows a resize meanwhile.
Outcome Help(uint16_t, RunState& run) {
  FollowResize(run);
  ShowHelp();
  console::SetResizeHandler(nullptr);
  return Outcome::Stay;
}

Outcome Drives(uint16_t, RunState& run) {
  if (!SelectDrives(run.catalog)) return Outcome::Stay;
  scan::RestartDriveIteration(run.catalog.Drives);
  ForgetList(run);
  return Outcome::Stay;
}

Outcome Mask(uint16_t, RunState& run) {
  EditScanMask(run.catalog);
  ShowMaskField(run.catalog);
  ForgetList(run);
  return Outcome::Stay;
}

Outcome ToggleMode(uint16_t, RunState& run) {
  run.catalog.Run.ScanMode = run.catalog.Run.ScanMode == scan::ALIAS ? scan::NAME : scan::ALIAS;
  ShowModeField(run.catalog);
  return Outcome::Stay;
}

Outcome Process(uint16_t, RunState& run) {
  scan::RestartDriveIteration(run.catalog.Drives);
  if (scan::NextSelectedDrive(run.catalog.Drives) == 0) {
    ShowError(run.catalog.Run, "A disk drive must be selected to begin processing",
              ui::kExitNoDrive);
    return Outcome::Stay;
  }
  scan::RestartDriveIteration(run.catalog.Drives);
  ShowWholeList(run.catalog.Tables, run.shown);
  return Outcome::Leave;
}

Outcome Mark(uint16_t, RunState& run) { return RedrawIf(ToggleMark(run.catalog, run.list)); }

// A list read from a report: the file must still be the one the report names
// (a scan's list is read as it is, as it always was).
bool StillReported(scan::Catalog& catalog, int line) {
  if (!catalog.Tables.ListedFromReport) return true;
  const scan::Offset file = catalog.Tables.ListedFile(static_cast<uint32_t>(line));
  return host::StillSameFile(scan::FileHostPath(file), scan::FileIdentityOf(file));
}

Outcome Compare(uint16_t, RunState& run) {
  if (ListEmpty(run.catalog)) {
    ShowError(kEmptyListText);
    return Outcome::Stay;
  }
  if (run.list.MarkedLine >= 0 && run.list.MarkedLine != run.list.CurrentLine) {
    if (!StillReported(run.catalog, run.list.MarkedLine)) {
      ShowMessage("Cannot open marked file.  Compare aborted");
      return Outcome::Stay;
    }
    if (!StillReported(run.catalog, run.list.CurrentLine)) {
      ShowMessage("Cannot open file at cursor.  Compare aborted");
      return Outcome::Stay;
    }
  }
  fileops::CompareWithMarked(run.catalog, run.list);
  return Outcome::Stay;
}

Outcome Delete(uint16_t, RunState& run) {
  const int tagged = run.catalog.Tables.TaggedCount > 0
                         ? fileops::DeleteTaggedFiles(run.catalog, run.list, run.reclaim, run.shown)
                         : 0;
  if (tagged == fileops::kTaggedDeleteCancelled) return Outcome::Stay;
  if (tagged) {
    RestartAtTop(run.catalog, run.list);
    return Outcome::Redraw;
  }
  if (ListEmpty(run.catalog)) {
    ShowError(kEmptyListText);
    return Outcome::Stay;
  }
  return RedrawIf(
      fileops::DeleteCurrentFile(run.catalog, run.list, run.reclaim.settings, run.shown));
}

Outcome Report(uint16_t, RunState& run) {
  report::WriteReport(run.catalog, run.reports);
  return Outcome::Stay;
}

Outcome View(uint16_t, RunState& run) {
  if (ListEmpty(run.catalog)) {
    ShowError(kEmptyListText);
    return Outcome::Stay;
  }
  const scan::Offset file = run.catalog.Tables.ListedFile(run.list.CurrentLine);
  if (!StillReported(run.catalog, run.list.CurrentLine)) {
    ShowError("           The viewer couldn't open that file");
    return Outcome::Stay;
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
  return Outcome::Stay;
}

Outcome Line(uint16_t key, RunState& run) {
  return RedrawIf(MoveCursorLine(run.catalog, run.list, key));
}
Outcome Page(uint16_t key, RunState& run) { return RedrawIf(MovePage(run.catalog, run.list, key)); }
Outcome Top(uint16_t, RunState& run) { return RedrawIf(MoveToTop(run.catalog, run.list)); }
Outcome Bottom(uint16_t, RunState& run) { return RedrawIf(MoveToBottom(run.catalog, run.list)); }
Outcome Tag(uint16_t, RunState& run) { return RedrawIf(fileops::ToggleTag(run.catalog, run.list)); }
Outcome Untag(uint16_t, RunState& run) {
  return RedrawIf(fileops::UntagAll(run.catalog, run.list));
}
Outcome KeepOne(uint16_t, RunState& run) {
  return RedrawIf(fileops::KeepOnePerGroup(run.catalog, run.list));
}
Outcome Link(uint16_t, RunState& run) {
  return RedrawIf(fileops::LinkTaggedFiles(run.catalog, run.list, run.reclaim.settings, run.shown));
}
Outcome Select(uint16_t, RunState& run) {
  return RedrawIf(fileops::SelectByPath(run.catalog, run.list));
}
Outcome Filter(uint16_t, RunState& run) {
  return RedrawIf(FilterList(run.catalog, run.list, run.shown));
}

// The groups by wasted space, largest first, or back in the order of the pass.
// The cursor and the F6 mark stay on their files; the tags are the files' own.
Outcome Order(uint16_t, RunState& run) {
  // A filter keeps its hidden groups in the order they had: every group is
  // shown again before the list is arranged anew.
  ShowWholeList(run.catalog.Tables, run.shown);
  const bool toWasted = run.order.Listed() == dups::GroupOrder::Size;
  const std::vector<uint32_t> movedTo = run.order.Arrange(
      run.catalog.Tables, toWasted ? dups::GroupOrder::Wasted : dups::GroupOrder::Size);
  const bool byContents = run.catalog.Tables.DuplicateCount != 0
                              ? run.catalog.Tables.ListedByContents
                              : run.catalog.Run.ScanMode == scan::ALIAS;
  ShowMessage(toWasted ? (byContents ? "Groups by wasted space, largest first"
                                     : "Groups by number of files, largest first")
                       : (byContents ? "Groups by size" : "Groups by name"));
  if (movedTo.empty()) return Outcome::Stay;
  FollowMovedLines(run.catalog, run.list, movedTo);
  if (run.folders.Shown) {
    RefreshFolderView(run.catalog, run.folders);
  } else {
    RedrawList(run.catalog, run.list);
  }
  return Outcome::Redraw;
}

Outcome Folders(uint16_t, RunState& run) {
  return RedrawIf(app::ToggleFolderView(run.catalog, run.folders, run.list));
}

Outcome Quit(uint16_t, RunState& run) {
  run.catalog.Run.KeepRunning = 0;
  run.catalog.Run.RescanNeeded = 0;
  return Outcome::Leave;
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

Outcome Dispatch(uint16_t key, RunState& run) {
  if (run.folders.Shown) {
    if (const std::optional<bool> drawn =
            app::FolderViewCommand(run.catalog, run.folders, run.list, key, run.reclaim, run.shown))
      return RedrawIf(*drawn);
  }
  if (key >= kCtrlC && key <= kCtrlZ) return DriveStatistics(key, run);
  const auto* row = std::find_if(std::begin(kKeyRows), std::end(kKeyRows),
                                 [key](const KeyRow& r) { return r.key == key; });
  if (row == std::end(kKeyRows)) {
    console::Beep(2000);
    return Outcome::Stay;
  }
  return row->command(key, run);
}

// The list as the run sequence left it; Redraw unless this is the first time.
Outcome Enter(RunState& run) {
  app::LeaveFolderView(run.folders, run.reclaim.folderTags);
  DropFilter(run.shown);  // the pass built the list anew
  ForgetMark(run.list);
  console::WinShow(Screen.ProgressWindow, 0);
  ClearListWindow();
  run.loop.emptyNoticeShown = false;
  ShowCounter(scan::Count::Duplicates, run.catalog.Tables.DuplicateCount);
  ShowMessage("");
  const Outcome outcome = RedrawIf(!run.loop.firstEntry || run.catalog.Tables.ListedFromReport);
  if (run.loop.firstEntry)
    ShowMessage(run.catalog.Tables.ListedFromReport ? app::ReviewMessage(run.review)
                                                    : "Select mode and drives to begin");
  run.loop.firstEntry = false;
  ShowDuplicateTotals(run.catalog, run.shown);
  ShowFirstPage(run.catalog, run.list);
  return outcome;
}

void DrawCursorLine(RunState& run) {
  if (run.folders.Shown) {
    DrawFolderCursorLine(run.catalog, run.folders);
    return;
  }
  if (ListEmpty(run.catalog)) {
    ShowEmptyList();
    run.loop.emptyNoticeShown = true;
    return;
  }
  ShowCursorPath(run.catalog.Tables.ListedFile(run.list.CurrentLine));
  WriteListLine(run.catalog, run.list.CurrentLine, run.list.CursorRow,
                run.list.CurrentLine == run.list.MarkedLine ? 8 : 11);
}

// Keys typed while a command worked are dropped; queued keys stay queued.
void DiscardTypeAhead() {
  while (KeyWaiting()) ReadKeyboardDirect();
}

// The wide layout follows a resize at once while the loop waits here, and one
// that came while a command worked, before the wait.
void Relayout(RunState& run) {
  if (!LayOutScreen()) return;
  FitListToWindow(run.catalog, run.list);
  if (ListEmpty(run.catalog)) {
    ClearPathField();
    if (run.loop.emptyNoticeShown) ShowEmptyList();
    return;
  }
  DrawCursorLine(run);
}

// The resize handler relays out with the loop's state; it is set only while a
// key is awaited, from the loop's own frame.
void FollowResize(RunState& run) {
  if (!Screen.Wide) {
    console::SetResizeHandler(nullptr);
    return;
  }
  console::SetResizeHandler([&run] { Relayout(run); });
}

uint16_t WaitForKey(RunState& run) {
  Relayout(run);
  FollowResize(run);
  const uint16_t key = GetKey();
  console::SetResizeHandler(nullptr);
  return key;
}

}  // namespace

void CommandLoop(RunState& run) {
  for (Outcome outcome = Enter(run); outcome != Outcome::Leave;) {
    SettleCursor(run.list);
    if (outcome == Outcome::Redraw) DrawCursorLine(run);
    DiscardTypeAhead();
    const uint16_t key = WaitForKey(run);
    ShowMessage("");
    outcome = Dispatch(key, run);
  }
  // A pass shows its progress under the file list's header.
  app::LeaveFolderView(run.folders, run.reclaim.folderTags);
}

}  // namespace app

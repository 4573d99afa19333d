#include "app/run.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "app/command_loop.h"
#include "app/options.h"
#include "app/review.h"
#include "app/run_state.h"
#include "app/run_testing.h"
#include "app/usage.h"
#include "console/keyboard.h"
#include "console/process.h"
#include "console/screen.h"
#include "console/winkit.h"
#include "dups/alias_mode.h"
#include "dups/hash_cache.h"
#include "dups/name_mode.h"
#include "host/cpus.h"
#include "host/dirs.h"
#include "host/drives.h"
#include "host/errors.h"
#include "host/limits.h"
#include "host/system.h"
#include "report/report.h"
#include "scan/catalog.h"
#include "scan/drives.h"
#include "scan/tables.h"
#include "scan/walk.h"
#include "ui/drive_stats.h"
#include "ui/engine_view.h"
#include "ui/exit_screen.h"
#include "ui/filter.h"
#include "ui/folder_view.h"
#include "ui/key_queue.h"
#include "ui/list_window.h"
#include "ui/messages.h"
#include "ui/progress.h"
#include "ui/screen.h"
#include "ui/unattended.h"

namespace app {
namespace {

// Hides the progress window at the end of a phase.
void HideProgress() { console::WinShow(ui::Screen.ProgressWindow, 0); }

[[noreturn]] void StartupFailureExit() {
  ui::GiveBackScreen();
  console::StdOut("Problem logging to current disk.\n", 0x0F);
  console::EndProgram(2);
}

[[noreturn]] void NormalExit(scan::Catalog& catalog, const report::ReportState& reports) {
  catalog.Run.CurrentDrive = catalog.Run.StartDrive;
  scan::LogInDrive(catalog);
  host::SetCurrentDirParts(catalog.Run.StartDrive, catalog.Run.StartDirectoryParts);
  ui::GiveBackScreen();
  // A scheduled run must not look successful when its report was not written.
  console::EndProgram(catalog.Run.UnattendedRun && reports.ReportFailures ? ui::kExitReportRefused
                                                                          : 0);
}

bool InitialiseScreenAndTables(scan::Catalog& catalog) {
  if (console::WinUnitInit(-1, 3, 10, 1) != 0) {
    console::StdOut("Window unit initialization failure.  Program aborted.\r\n");
    console::EndProgram(1);
  }
  try {
    ui::BuildMainScreen(catalog);
  } catch (const std::bad_alloc&) {
    // The windows of the screen need memory before any other table does.
    console::WinRestoreScreen();
    console::StdErr("zuk: too little memory to build the screen\n");
    console::EndProgram(2);
  }
  host::DiskErrorFlag = 0;
  catalog.Run.CurrentDrive = catalog.Run.StartDrive = host::GetCurrentDrive();
  catalog.Run.StartDirectory = host::CurrentDirectoryText(catalog.Run.StartDrive);
  catalog.Run.StartDirectoryParts = host::GetCurrentDirParts(catalog.Run.StartDrive);
  if (host::DiskErrorFlag || !host::DriveExists(catalog.Run.StartDrive)) {
    ui::ShowError("Can't log to drive");
    return false;
  }
  if (!scan::AllocatePool(catalog)) {
    ui::ShowError("Memory allocation failure.  Program aborted.");
    return false;
  }
  scan::ResetTables(catalog);
  return true;
}

// The options are in effect: the screen and the tables.
void StartUp(scan::Catalog& catalog) {
  console::StdOut("Timing system...", 0x07);
  console::Beep(3000);
  catalog.Run.VideoAdapter = console::DetectVideoAdapter();
  console::ConsoleStart(catalog.Run.AllowTerminal);
  if (std::string problem = console::TerminalProblem(); !problem.empty()) {
    // Typing blind at a screen that cannot be shown helps nobody; an unattended
    // run needs no screen and goes on.
    if (!catalog.Run.UnattendedRun) {
      console::StdErr("\nzuk: " + problem +
                      ".\nZUK needs a terminal it can draw on, 80 x 25 or larger.\n"
                      "Set TERM (for example TERM=xterm-256color), or run unattended "
                      "with /l=FILE.\n");
      console::EndProgram(1);
    }
    console::StdErr("zuk: " + problem + "; running without the screen\n");
  }
  if (!InitialiseScreenAndTables(catalog)) StartupFailureExit();
  if (!scan::LogInDrive(catalog)) StartupFailureExit();
}

// After each step of a pass: an unattended run that ran short ends there.
void EndIfRanShort(scan::Catalog& catalog) {
  if (catalog.Run.UnattendedRun && catalog.Tables.RanShort) EndShortRun(*catalog.Tables.RanShort);
}

// The drive's used clusters are the walk's expected work.
int32_t ExpectedWalkWork(scan::Catalog& catalog) {
  return static_cast<int32_t>(std::min<uint64_t>(ui::UsedClusters(catalog.Disk), INT32_MAX));
}

// Walks every selected drive into the tables. False when a memory failure at a
// drive root sends the user back to the command loop.
bool ScanSelectedDrives(scan::Catalog& catalog, ui::ProgressState& progress,
                        dups::HashCacheSource& hashCaches) {
  scan::ResetTables(catalog);
  // The hashes of earlier nights are read while the drives are walked.
  if (catalog.Run.ScanMode == scan::ALIAS) hashCaches.StartLoading(catalog);
  ui::ShowMessage("Building file list.  Please wait...");
  catalog.Run.RescanNeeded = 0;
  scan::RestartDriveIteration(catalog.Drives);
  for (int drive = scan::NextSelectedDrive(catalog.Drives); drive != 0;
       drive = scan::NextSelectedDrive(catalog.Drives)) {
    int previous = catalog.Run.CurrentDrive;
    catalog.Run.CurrentDrive = drive;
    // A drive that went away since the start: unattended, the queued keys would be
    // read as commands after the log-in's boxes, so the run ends instead.
    if (ui::UnattendedScriptRunning(catalog.Run) && !host::DriveDirectoryPresent(drive))
      ui::EndUnattendedRun(ui::kExitNoDrive,
                           std::string(1, static_cast<char>('A' + drive)) +
                               ": is not available: its directory cannot be read");
    if (!scan::LogInDrive(catalog)) {
      catalog.Run.CurrentDrive = previous;
      continue;
    }
    ui::ProgressStart(progress);
    progress.ProgressTotal = ExpectedWalkWork(catalog);
    std::string root = std::string(1, static_cast<char>('A' + drive)) + ":";
    uint64_t device = 0, inode = 0;
    {
      host::DirHandle rootDir = host::OpenDriveRoot(drive);
      if (rootDir.valid()) {
        host::DirectoryIdentity(rootDir, device, inode);
      } else if (ui::UnattendedScriptRunning(catalog.Run)) {
        // A night's report that silently left out a drive would look complete.
        HideProgress();
        if (host::IsHandleShortage(host::LastHostError())) EndShortRun(scan::Shortage::FileHandles);
        ui::EndUnattendedRun(ui::kExitNoDrive,
                             root + " is not available: its directory cannot be read");
      }
    }
    scan::Offset rootEntry = scan::AddDirectory(catalog, 0, root, device);
    if (catalog.Run.MemoryFailed) {
      EndIfRanShort(catalog);
      catalog.Run.AbortRequested = 0;
      scan::ResetTables(catalog);
      HideProgress();
      return false;
    }
    scan::WalkDirectory(catalog, rootEntry, "");
    EndIfRanShort(catalog);
    HideProgress();
    if (catalog.Run.AbortRequested) {
      catalog.Run.AbortRequested = 0;
      catalog.Run.RescanNeeded = 1;
      break;
    }
  }
  scan::BuildFileIndex(catalog);
  EndIfRanShort(catalog);
  return true;
}

void IdentifyDuplicates(RunState& run) {
  run.catalog.Run.AbortRequested = 0;
  dups::NameRanks ranks;
  if (run.catalog.Run.ScanMode == scan::ALIAS)
    dups::SortBySize(run.catalog);
  else
    ranks = dups::SortByName(run.catalog);
  if (run.catalog.Run.AbortRequested) {
    run.catalog.Run.AbortRequested = 0;
    scan::ResetTables(run.catalog);
  }
  if (run.catalog.Run.ScanMode == scan::ALIAS)
    dups::IdentifyByContents(run.catalog, run.hashCaches);
  else
    dups::IdentifyByName(run.catalog, ranks);
  EndIfRanShort(run.catalog);
  if (run.catalog.Run.AbortRequested) {
    run.catalog.Run.AbortRequested = 0;
    run.catalog.Run.RescanNeeded = 1;
    HideProgress();
  }
}

// Memory refused to the main thread in the middle of a pass: the message (an
// unattended run ends there), and the half-built tables are let go.
void ProcessingPass(RunState& run) {
  EndReview(run.review);
  try {
    if (run.catalog.Run.RescanNeeded &&
        !ScanSelectedDrives(run.catalog, run.engineView.progress, run.hashCaches))
      return;
    IdentifyDuplicates(run);
    run.order.ArrangeNewList(run.catalog.Tables);
  } catch (const std::bad_alloc&) {
    HideProgress();
    scan::ReportMemoryFailure(run.catalog);
    EndIfRanShort(run.catalog);
    run.catalog.Run.AbortRequested = 0;
    scan::ResetTables(run.catalog);
  }
}

[[noreturn]] void MainLoop(RunState& run) {
  for (;;) {
    CommandLoop(run);
    if (!run.catalog.Run.KeepRunning) NormalExit(run.catalog, run.reports);
    ProcessingPass(run);
  }
}

int Run(RunState& run, int argc, char** argv) {
  if (const std::optional<int> end = ApplyOptions(ParseCommandLine(argc, argv), run)) return *end;
  StartUp(run.catalog);
  if (run.review.given) ListReview(run.catalog, run.review, run.order);
  MainLoop(run);
}

}  // namespace

void EndShortRun(scan::Shortage what) {
  console::ConsoleStop();
  console::StdErr(what == scan::Shortage::Memory
                      ? "zuk: too little memory to finish the scan; no report written\n"
                      : "zuk: too few file handles to finish the scan (see ulimit -n); "
                        "no report written\n");
  console::EndProgram(ui::kExitNoMemory);
}

int RunZuk(int argc, char** argv) {
  RunState run;
  return RunZuk(run, argc, argv);
}

int RunZuk(RunState& run, int argc, char** argv) {
  int code;
  try {
    code = Run(run, argc, argv);
  } catch (const console::ProgramExit& exit) {
    code = exit.code;
  } catch (const std::bad_alloc&) {
    // Memory refused outside a processing pass (start-up, a command): nothing
    // can be shown any more; the terminal is given back and the reason told.
    console::ConsoleStop();
    console::StdErr("zuk: too little memory to go on\n");
    code = run.catalog.Run.UnattendedRun ? 6 : 2;
  }
  console::ConsoleStop();
  // Nothing outlives the run that still points into its state; the observer
  // goes with the state's catalog.
  console::SetResizeHandler(nullptr);
  return code;
}

}  // namespace app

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
#include "scan/drives.h"
#include "scan/filters.h"
#include "scan/mask.h"
#include "scan/observer.h"
#include "scan/protected_dirs.h"
#include "scan/run_flags.h"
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

[[noreturn]] void NormalExit(const report::ReportState& reports) {
  scan::Run.CurrentDrive = scan::Run.StartDrive;
  scan::LogInDrive();
  host::SetCurrentDirParts(scan::Run.StartDrive, scan::Run.StartDirectoryParts);
  ui::GiveBackScreen();
  // A scheduled run must not look successful when its report was not written.
  console::EndProgram(scan::Run.UnattendedRun && reports.ReportFailures ? ui::kExitReportRefused
                                                                        : 0);
}

bool InitialiseScreenAndTables() {
  if (console::WinUnitInit(-1, 3, 10, 1) != 0) {
    console::StdOut("Window unit initialization failure.  Program aborted.\r\n");
    console::EndProgram(1);
  }
  try {
    ui::BuildMainScreen();
  } catch (const std::bad_alloc&) {
    // The windows of the screen need memory before any other table does.
    console::WinRestoreScreen();
    console::StdErr("zuk: too little memory to build the screen\n");
    console::EndProgram(2);
  }
  host::DiskErrorFlag = 0;
  scan::Run.CurrentDrive = scan::Run.StartDrive = host::GetCurrentDrive();
  scan::Run.StartDirectory = host::CurrentDirectoryText(scan::Run.StartDrive);
  scan::Run.StartDirectoryParts = host::GetCurrentDirParts(scan::Run.StartDrive);
  if (host::DiskErrorFlag || !host::DriveExists(scan::Run.StartDrive)) {
    ui::ShowError("Can't log to drive");
    return false;
  }
  if (!scan::AllocatePool()) {
    ui::ShowError("Memory allocation failure.  Program aborted.");
    return false;
  }
  scan::ResetTables();
  return true;
}

// The options are in effect: the screen and the tables.
void StartUp() {
  console::StdOut("Timing system...", 0x07);
  console::Beep(3000);
  scan::Run.VideoAdapter = console::DetectVideoAdapter();
  console::ConsoleStart(scan::Run.AllowTerminal);
  if (std::string problem = console::TerminalProblem(); !problem.empty()) {
    // Typing blind at a screen that cannot be shown helps nobody; an unattended
    // run needs no screen and goes on.
    if (!scan::Run.UnattendedRun) {
      console::StdErr("\nzuk: " + problem +
                      ".\nZUK needs a terminal it can draw on, 80 x 25 or larger.\n"
                      "Set TERM (for example TERM=xterm-256color), or run unattended "
                      "with /l=FILE.\n");
      console::EndProgram(1);
    }
    console::StdErr("zuk: " + problem + "; running without the screen\n");
  }
  if (!InitialiseScreenAndTables()) StartupFailureExit();
  if (!scan::LogInDrive()) StartupFailureExit();
}

// After each step of a pass: an unattended run that ran short ends there.
void EndIfRanShort() {
  if (scan::Run.UnattendedRun && scan::Tables.RanShort) EndShortRun(*scan::Tables.RanShort);
}

// The drive's used clusters are the walk's expected work.
int32_t ExpectedWalkWork() {
  return static_cast<int32_t>(std::min<uint64_t>(ui::UsedClusters(), INT32_MAX));
}

// Walks every selected drive into the tables. False when a memory failure at a
// drive root sends the user back to the command loop.
bool ScanSelectedDrives(ui::ProgressState& progress, dups::HashCacheSource& hashCaches) {
  scan::ResetTables();
  // The hashes of earlier nights are read while the drives are walked.
  if (scan::Run.ScanMode == scan::ALIAS) hashCaches.StartLoading();
  ui::ShowMessage("Building file list.  Please wait...");
  scan::Run.RescanNeeded = 0;
  scan::RestartDriveIteration();
  for (int drive = scan::NextSelectedDrive(); drive != 0; drive = scan::NextSelectedDrive()) {
    int previous = scan::Run.CurrentDrive;
    scan::Run.CurrentDrive = drive;
    // A drive that went away since the start: unattended, the queued keys would be
    // read as commands after the log-in's boxes, so the run ends instead.
    if (ui::UnattendedScriptRunning() && !host::DriveDirectoryPresent(drive))
      ui::EndUnattendedRun(ui::kExitNoDrive,
                           std::string(1, static_cast<char>('A' + drive)) +
                               ": is not available: its directory cannot be read");
    if (!scan::LogInDrive()) {
      scan::Run.CurrentDrive = previous;
      continue;
    }
    ui::ProgressStart(progress);
    progress.ProgressTotal = ExpectedWalkWork();
    std::string root = std::string(1, static_cast<char>('A' + drive)) + ":";
    uint64_t device = 0, inode = 0;
    {
      host::DirHandle rootDir = host::OpenDriveRoot(drive);
      if (rootDir.valid()) {
        host::DirectoryIdentity(rootDir, device, inode);
      } else if (ui::UnattendedScriptRunning()) {
        // A night's report that silently left out a drive would look complete.
        HideProgress();
        if (host::IsHandleShortage(host::LastHostError())) EndShortRun(scan::Shortage::FileHandles);
        ui::EndUnattendedRun(ui::kExitNoDrive,
                             root + " is not available: its directory cannot be read");
      }
    }
    scan::Offset rootEntry = scan::AddDirectory(0, root, device);
    if (scan::Run.MemoryFailed) {
      EndIfRanShort();
      scan::Run.AbortRequested = 0;
      scan::ResetTables();
      HideProgress();
      return false;
    }
    scan::WalkDirectory(rootEntry, "");
    EndIfRanShort();
    HideProgress();
    if (scan::Run.AbortRequested) {
      scan::Run.AbortRequested = 0;
      scan::Run.RescanNeeded = 1;
      break;
    }
  }
  scan::BuildFileIndex();
  EndIfRanShort();
  return true;
}

void IdentifyDuplicates(RunState& run) {
  scan::Run.AbortRequested = 0;
  dups::NameRanks ranks;
  if (scan::Run.ScanMode == scan::ALIAS)
    dups::SortBySize();
  else
    ranks = dups::SortByName();
  if (scan::Run.AbortRequested) {
    scan::Run.AbortRequested = 0;
    scan::ResetTables();
  }
  if (scan::Run.ScanMode == scan::ALIAS)
    dups::IdentifyByContents(run.hashCaches);
  else
    dups::IdentifyByName(ranks);
  EndIfRanShort();
  if (scan::Run.AbortRequested) {
    scan::Run.AbortRequested = 0;
    scan::Run.RescanNeeded = 1;
    HideProgress();
  }
}

// Memory refused to the main thread in the middle of a pass: the message (an
// unattended run ends there), and the half-built tables are let go.
void ProcessingPass(RunState& run) {
  EndReview(run.review);
  try {
    if (scan::Run.RescanNeeded && !ScanSelectedDrives(run.engineView.progress, run.hashCaches))
      return;
    IdentifyDuplicates(run);
    run.order.ArrangeNewList();
  } catch (const std::bad_alloc&) {
    HideProgress();
    scan::ReportMemoryFailure();
    EndIfRanShort();
    scan::Run.AbortRequested = 0;
    scan::ResetTables();
  }
}

[[noreturn]] void MainLoop(RunState& run) {
  for (;;) {
    CommandLoop(run);
    if (!scan::Run.KeepRunning) NormalExit(run.reports);
    ProcessingPass(run);
  }
}

int Run(RunState& run, int argc, char** argv) {
  if (const std::optional<int> end = ApplyOptions(ParseCommandLine(argc, argv), run)) return *end;
  StartUp();
  if (run.review.given) ListReview(run.review, run.order);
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
  // The screen shows what the scan and the passes report, for this run only.
  scan::SetObserver(&run.engineView);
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
    code = scan::Run.UnattendedRun ? 6 : 2;
  }
  console::ConsoleStop();
  // Nothing outlives the run that still points into its state; the observer
  // is given up with the state itself (RunState::release).
  console::SetResizeHandler(nullptr);
  return code;
}

void ResetProcess() {
  scan::SetObserver(nullptr);
  scan::ResetRunFlags();
  ui::EmptyKeyQueue();
  host::SetJobLimit(0);
  console::ConsoleStop();
  console::WinUnitReset();
  host::ResetHostServices();
  console::ResetConsoleServices();
  scan::ReleasePool();
  scan::ResetDrives();
  scan::ResetMask();
  ui::ResetScreenState();
  scan::ResetFilters();
  scan::ResetProtectedDirectories();
  console::RequestStdOut(false);
}

}  // namespace app

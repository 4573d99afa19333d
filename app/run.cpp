#include "app/run.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app/key_queue.h"
#include "app/options.h"
#include "app/state.h"
#include "dups/alias_mode.h"
#include "dups/hash_cache.h"
#include "dups/name_mode.h"
#include "dups/progress.h"
#include "platform/cpus.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "platform/winkit.h"
#include "report/report.h"
#include "scan/drives.h"
#include "scan/mask.h"
#include "scan/tables.h"
#include "scan/walk.h"
#include "ui/command_loop.h"
#include "ui/drive_stats.h"
#include "ui/list_window.h"
#include "ui/messages.h"
#include "ui/screen.h"

namespace app {
namespace {

constexpr const char* kVersionText = "zuk 1.50\n";

// Hides the progress window at the end of a phase.
void HideProgress() { platform::WinShow(ui::ProgressWindow, 0); }

[[noreturn]] void StartupFailureExit() {
  platform::WinRestoreScreen();
  PrintBanner();
  platform::StdOut("\n\n");
  platform::StdOut("Problem logging to current disk.\n", 0x0F);
  platform::EndProgram(2);
}

[[noreturn]] void NormalExit() {
  CurrentDrive = StartDrive;
  scan::LogInDrive();
  platform::SetCurrentDirParts(StartDrive, StartDirectoryParts);
  platform::WinRestoreScreen();
  PrintBanner();
  platform::StdOut("\n\n");
  // A scheduled run must not look successful when its report was not written.
  platform::EndProgram(UnattendedRun && report::ReportFailures ? 4 : 0);
}

bool InitialiseScreenAndTables() {
  if (platform::WinUnitInit(-1, 3, 10, 1) != 0) {
    platform::StdOut("Window unit initialization failure.  Program aborted.\r\n");
    platform::EndProgram(1);
  }
  try {
    ui::BuildMainScreen();
  } catch (const std::bad_alloc&) {
    // The windows of the screen need memory before any other table does.
    platform::WinRestoreScreen();
    platform::StdErr("zuk: too little memory to build the screen\n");
    platform::EndProgram(2);
  }
  platform::DiskErrorFlag = 0;
  CurrentDrive = StartDrive = platform::GetCurrentDrive();
  StartDirectory = platform::CurrentDirectoryText(StartDrive);
  StartDirectoryParts = platform::GetCurrentDirParts(StartDrive);
  if (platform::DiskErrorFlag || !platform::DriveExists(StartDrive)) {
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

void StartUp(int argc, char** argv) {
  ParseOptions(argc, argv);
  platform::StdOut("Timing system...", 0x07);
  platform::Beep(3000);
  VideoAdapter = platform::DetectVideoAdapter();
  platform::ConsoleStart(AllowTerminal);
  if (std::string problem = platform::TerminalProblem(); !problem.empty()) {
    // Typing blind at a screen that cannot be shown helps nobody; an unattended
    // run needs no screen and goes on.
    if (!UnattendedRun) {
      platform::StdErr("\nzuk: " + problem +
                       ".\nZUK needs a terminal it can draw on, 80 x 25 or larger.\n"
                       "Set TERM (for example TERM=xterm-256color), or run unattended "
                       "with /l=FILE.\n");
      platform::EndProgram(1);
    }
    platform::StdErr("zuk: " + problem + "; running without the screen\n");
  }
  if (!InitialiseScreenAndTables()) StartupFailureExit();
  if (!scan::LogInDrive()) StartupFailureExit();
}

// The drive's used clusters are the walk's expected work.
int32_t ExpectedWalkWork() {
  return static_cast<int32_t>(std::min<uint64_t>(ui::UsedClusters(), INT32_MAX));
}

// Walks every selected drive into the tables. False when a memory failure at a
// drive root sends the user back to the command loop.
bool ScanSelectedDrives() {
  scan::ResetTables();
  ui::ShowMessage("Building file list.  Please wait...");
  RescanNeeded = 0;
  scan::RestartDriveIteration();
  for (int drive = scan::NextSelectedDrive(); drive != 0; drive = scan::NextSelectedDrive()) {
    int previous = CurrentDrive;
    CurrentDrive = drive;
    if (!scan::LogInDrive()) {
      CurrentDrive = previous;
      continue;
    }
    dups::ProgressStart();
    dups::ProgressTotal = ExpectedWalkWork();
    std::string root = std::string(1, static_cast<char>('A' + drive)) + ":";
    uint64_t device = 0, inode = 0;
    {
      platform::DirHandle rootDir = platform::OpenDriveRoot(drive);
      if (rootDir.valid()) platform::DirectoryIdentity(rootDir, device, inode);
    }
    scan::Offset rootEntry = scan::AddDirectory(0, root, device);
    if (MemoryFailed) {
      AbortRequested = 0;
      scan::ResetTables();
      HideProgress();
      return false;
    }
    scan::WalkDirectory(rootEntry, "");
    HideProgress();
    if (AbortRequested) {
      AbortRequested = 0;
      RescanNeeded = 1;
      break;
    }
  }
  scan::BuildFileIndex();
  return true;
}

void IdentifyDuplicates() {
  AbortRequested = 0;
  if (ScanMode == ALIAS)
    dups::SortBySize();
  else
    dups::SortByName();
  if (AbortRequested) {
    AbortRequested = 0;
    scan::ResetTables();
  }
  if (ScanMode == ALIAS)
    dups::IdentifyByContents();
  else
    dups::IdentifyByName();
  if (AbortRequested) {
    AbortRequested = 0;
    RescanNeeded = 1;
    HideProgress();
  }
}

[[noreturn]] void MainLoop() {
  for (;;) {
    ui::CommandLoop();
    if (!KeepRunning) NormalExit();
    if (RescanNeeded && !ScanSelectedDrives()) continue;
    IdentifyDuplicates();
  }
}

// The message repeats the user's argument: its control bytes are shown as <HH>.
std::string VisibleControls(const std::string& text) {
  std::string out;
  platform::AppendEscapedControls(out, text);
  return out;
}

// Host options answered before anything else: they print and end at once.
bool HandleInformationOptions(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      PrintHelp();
      return true;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      platform::StdOut(kVersionText);
      return true;
    }
  }
  return false;
}

int Run(int argc, char** argv) {
  std::string error;
  if (!platform::TakeSubstOptions(argc, argv, error) || !TakeSpeedOptions(argc, argv, error)) {
    platform::StdErr("zuk: " + VisibleControls(error) + "\n");
    return 1;
  }
  if (HandleInformationOptions(argc, argv)) return 0;
  platform::BuildDriveMap();
  StartUp(argc, argv);
  MainLoop();
}

}  // namespace

int RunZuk(int argc, char** argv) {
  // The arguments are upper-cased in place: work on a copy the caller keeps.
  std::vector<std::string> copies(argv, argv + argc);
  std::vector<char*> args;
  for (auto& text : copies) args.push_back(text.data());
  args.push_back(nullptr);
  int code;
  try {
    code = Run(argc, args.data());
  } catch (const platform::ProgramExit& exit) {
    code = exit.code;
  }
  platform::ConsoleStop();
  return code;
}

void ResetProcess() {
  ResetState();
  EmptyKeyQueue();
  platform::SetJobLimit(0);
  dups::DisableHashCache();
  platform::ConsoleStop();
  platform::WinUnitReset();
  platform::ResetDriveMap();
  platform::ClearBeepLog();
  platform::ResetInput();
  platform::DiskErrorFlag = 0;
  scan::ReleasePool();
  scan::ResetDrives();
  scan::ResetMask();
  ui::ResetScreenState();
  ui::ResetListState();
  ui::ResetCommandLoopState();
  report::ReportFailures = 0;
}

}  // namespace app

#pragma once
// What the benchmarks set up before they time a pass: DIR as drive C:, the
// screen in memory, the screen's observer of the engine, the drive table and
// the record pool, as the program has them when F5 is pressed.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/winkit.h"
#include "host/dirs.h"
#include "host/drives.h"
#include "scan/drives.h"
#include "scan/observer.h"
#include "scan/tables.h"
#include "scan/walk.h"
#include "ui/engine_view.h"
#include "ui/progress.h"
#include "ui/screen.h"

namespace bench {

// The engine view the benchmark's screen shows what the engine reports with
// (that of the catalog SetUpOneDrive was given).
inline std::unique_ptr<ui::EngineView>& ScreenViewSlot() {
  static std::unique_ptr<ui::EngineView> view;
  return view;
}
inline ui::EngineView& ScreenView() { return *ScreenViewSlot(); }

// False (with the reason on standard error) when DIR cannot be drive C:.
inline bool SetUpOneDrive(scan::Catalog& catalog, const char* program, const char* dir) {
  const host::DriveDirectory root = host::CheckDriveDirectory(dir);
  if (root.root.empty()) {
    std::fprintf(stderr, "%s: C: %s\n", program, root.problem.c_str());
    return false;
  }
  host::SetSubstitutedDrives({{2, root.root}});
  host::BuildDriveMap();
  console::ConsoleStart(false);
  console::WinUnitInit(-1, 3, 10, 1);
  ui::BuildMainScreen(catalog);
  // The screen shows the walk's counters and path, as in the program.
  ScreenViewSlot() = std::make_unique<ui::EngineView>(catalog);
  catalog.SetObserver(&ScreenView());
  scan::BuildDriveTable(catalog.Drives);
  scan::AllocatePool(catalog);
  return true;
}

// Drive C: walked into the catalog's tables from nothing and indexed, as F5
// does before the passes, with the progress display the program shows.
inline void WalkDriveC(scan::Catalog& catalog) {
  scan::ResetTables(catalog);
  catalog.Run.CurrentDrive = 2;
  scan::LogInDrive(catalog);
  ui::ProgressStart(ScreenView().progress);
  ScreenView().progress.ProgressTotal = 1 << 30;
  const host::DirHandle root = host::OpenDriveRoot(2);
  uint64_t device = 0, inode = 0;
  host::DirectoryIdentity(root, device, inode);
  scan::WalkDirectory(catalog, scan::AddDirectory(catalog, 0, "C:", device), "");
  scan::BuildFileIndex(catalog);
}

}  // namespace bench

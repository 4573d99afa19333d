// Times the walk of a directory tree into the tables, with the screen in memory:
//   scan_walk DIR [READERS] [REPEATS]
// READERS is the number of threads reading directories ahead (default: the
// program's own choice; 0 reads on the walking thread alone).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host_dirs.h"
#include "platform/host_drives.h"
#include "platform/keyboard.h"
#include "platform/state.h"
#include "platform/system.h"
#include "platform/winkit.h"
#include "scan/drives.h"
#include "scan/observer.h"
#include "scan/tables.h"
#include "scan/walk.h"
#include "scan/walk_testing.h"
#include "ui/engine_view.h"
#include "ui/progress.h"
#include "ui/screen.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: scan_walk DIR [READERS] [REPEATS]\n");
    return 1;
  }
  if (argc > 2) scan::SetWalkReaders(std::atoi(argv[2]));
  const int repeats = argc > 3 ? std::atoi(argv[3]) : 3;
  std::vector<std::string> args{"scan_walk", "--subst", "C:", argv[1]};
  std::vector<char*> av;
  for (auto& a : args) av.push_back(a.data());
  int ac = static_cast<int>(av.size());
  std::string error;
  if (!platform::TakeSubstOptions(ac, av.data(), error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  platform::BuildDriveMap();
  platform::ConsoleStart(false);
  platform::WinUnitInit(-1, 3, 10, 1);
  ui::BuildMainScreen();
  // The screen shows the walk's counters and path, as in the program.
  ui::EngineView view;
  scan::SetObserver(&view);
  scan::BuildDriveTable();
  scan::AllocatePool();
  for (int run = 0; run < repeats; ++run) {
    const auto start = std::chrono::steady_clock::now();
    scan::ResetTables();
    platform::Run.CurrentDrive = 2;
    scan::LogInDrive();
    ui::ProgressStart();
    ui::Progress.ProgressTotal = 1 << 30;
    platform::DirHandle root = platform::OpenDriveRoot(2);
    uint64_t device = 0, inode = 0;
    platform::DirectoryIdentity(root, device, inode);
    scan::WalkDirectory(scan::AddDirectory(0, "C:", device), "");
    scan::BuildFileIndex();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("readers %d: %u directories, %u files in %.3f s\n", scan::WalkReaders(),
                scan::Tables.DirectoryCount, scan::Tables.FileCount, seconds);
  }
  platform::ConsoleStop();
  return 0;
}

// Times the walk of a directory tree into the tables, with the screen in memory:
//   scan_walk DIR [READERS] [REPEATS]
// READERS is the number of threads reading directories ahead (default: the
// program's own choice; 0 reads on the walking thread alone).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/one_drive.h"
#include "console/keyboard.h"
#include "console/winkit.h"
#include "host/drives.h"
#include "scan/drives.h"
#include "scan/observer.h"
#include "scan/run_flags.h"
#include "scan/tables.h"
#include "scan/walk.h"
#include "scan/walk_testing.h"
#include "ui/engine_view.h"
#include "ui/screen.h"

int main(int argc, char** argv) {
  scan::Catalog catalog;
  if (argc < 2) {
    std::fprintf(stderr, "usage: scan_walk DIR [READERS] [REPEATS]\n");
    return 1;
  }
  if (argc > 2) scan::SetWalkReaders(catalog, std::atoi(argv[2]));
  const int repeats = argc > 3 ? std::atoi(argv[3]) : 3;
  if (!bench::SetUpOneDrive(catalog, "scan_walk", argv[1])) return 1;
  for (int run = 0; run < repeats; ++run) {
    const auto start = std::chrono::steady_clock::now();
    bench::WalkDriveC(catalog);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("readers %d: %u directories, %u files in %.3f s\n", scan::WalkReaders(catalog),
                catalog.Tables.DirectoryCount, catalog.Tables.FileCount, seconds);
  }
  console::ConsoleStop();
  return 0;
}

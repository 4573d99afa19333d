// Times the folder view of a tree beside the scan that precedes it, and the
// heap it needs at its peak, with the screen in memory:
//   folder_view DIR [REPEATS]
// The scan is what F5 does in ALIAS mode: the walk, then the grouping by
// contents. The folder view is what D does: the folders found and drawn.
#include "ui/folder_view.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "bench/one_drive.h"
#include "console/keyboard.h"
#include "console/winkit.h"
#include "dups/alias_mode.h"
#include "dups/folder_groups.h"
#include "host/drives.h"
#include "scan/drives.h"
#include "scan/observer.h"
#include "scan/run_flags.h"
#include "scan/tables.h"
#include "ui/engine_view.h"
#include "ui/screen.h"

// Every allocation of the program counted, to see the heap's peak over a step.
namespace {
std::atomic<size_t> heapNow{0}, heapPeak{0};

void* Counted(size_t bytes) {
  void* block = std::malloc(bytes + 16);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<size_t*>(block) = bytes;
  const size_t now = heapNow.fetch_add(bytes) + bytes;
  size_t peak = heapPeak.load();
  while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(block) + 16;
}
void Uncounted(void* block) {
  if (block == nullptr) return;
  char* start = static_cast<char*>(block) - 16;
  heapNow.fetch_sub(*reinterpret_cast<size_t*>(start));
  std::free(start);
}
}  // namespace

void* operator new(size_t bytes) { return Counted(bytes); }
void* operator new[](size_t bytes) { return Counted(bytes); }
void operator delete(void* block) noexcept { Uncounted(block); }
void operator delete[](void* block) noexcept { Uncounted(block); }
void operator delete(void* block, size_t) noexcept { Uncounted(block); }
void operator delete[](void* block, size_t) noexcept { Uncounted(block); }

namespace {

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  scan::Catalog catalog;
  if (argc < 2) {
    std::fprintf(stderr, "usage: folder_view DIR [REPEATS]\n");
    return 1;
  }
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
  if (!bench::SetUpOneDrive(catalog, "folder_view", argv[1])) return 1;
  catalog.Run.ScanMode = scan::ALIAS;
  ui::FolderViewState folders;
  for (int run = 0; run < repeats; ++run) {
    ui::CloseFolderView(folders);
    auto start = std::chrono::steady_clock::now();
    bench::WalkDriveC(catalog);
    const double walk = Since(start);
    dups::SortBySize(catalog);
    dups::IdentifyByContents(catalog);
    const double scanned = Since(start);

    const size_t before = heapNow.load();
    heapPeak.store(before);
    start = std::chrono::steady_clock::now();
    ui::OpenFolderView(catalog, folders);  // found and drawn, as D shows them
    const double shown = Since(start);
    const size_t peak = heapPeak.load() - before;
    const size_t kept = heapNow.load() - before;
    const uint32_t files = catalog.Tables.FileCount;
    std::printf(
        "%u files, %u directories, %u listed, %zu folder groups of %zu folders\n"
        "  scan (walk %.3f s + contents) %.3f s   folder view %.3f s   ratio %.4f\n"
        "  heap for the folder view: peak %.2f B/file (%zu bytes), kept %.2f B/file\n",
        files, catalog.Tables.DirectoryCount, catalog.Tables.DuplicateCount,
        folders.Groups.groups.size(), folders.Groups.folders.size(), walk, scanned, shown,
        shown / scanned, double(peak) / files, peak, double(kept) / files);
  }
  console::ConsoleStop();
  return 0;
}

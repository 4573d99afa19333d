// Memory the tables take per file: adds a million file records (and their
// directories) the way a walk does, builds the index and the duplicate list,
// and prints the bytes per file beyond the bytes of its name.
//   mem_pool [FILES] [FILES_PER_DIRECTORY]
// The screen is kept in memory; no disk is read.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/keyboard.h"
#include "console/winkit.h"
#include "scan/observer.h"
#include "scan/run_flags.h"
#include "scan/tables.h"
#include "ui/engine_view.h"
#include "ui/screen.h"

int main(int argc, char** argv) {
  const uint32_t files = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
  const uint32_t perDirectory = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 20;
  scan::Catalog catalog;
  console::ConsoleStart(false);
  console::WinUnitInit(-1, 3, 10, 1);
  ui::BuildMainScreen(catalog);
  // The screen shows the walk's counters and path, as in the program.
  ui::EngineView view(catalog);
  catalog.SetObserver(&view);
  if (!scan::AllocatePool(catalog)) return 1;
  scan::ResetTables(catalog);
  const scan::Offset root = scan::AddDirectory(catalog, 0, "C:", 1);
  scan::Offset directory = root;
  uint64_t nameBytes = 0, directoryNameBytes = 0;
  for (uint32_t i = 0; i < files; ++i) {
    if (i % perDirectory == 0) {
      // Directories nest a few levels, as trees do; names like "dir01234".
      const std::string name = "dir" + std::to_string(10000 + i / perDirectory);
      directory =
          scan::AddDirectory(catalog, i % (perDirectory * 8) == 0 ? root : directory, name, 1);
      directoryNameBytes += name.size();
    }
    const std::string name = "photo_" + std::to_string(100000 + i % 400000) + ".jpg";
    scan::FindBlock block{0x20, 123456, 1000000 + i, 1700000000000000000LL, name};
    scan::AddFile(catalog, directory, block);
    nameBytes += name.size();
  }
  scan::BuildFileIndex(catalog);
  if (catalog.Run.MemoryFailed || catalog.Tables.FileCount != files) return 1;
  const uint64_t index = catalog.Tables.FileIndex.capacity() * sizeof(scan::Offset);
  const uint64_t list = catalog.Tables.DuplicateList.capacity() * sizeof(uint32_t);
  const uint64_t total = scan::PoolCapacity(catalog) + index + list;
  std::printf("files %u, directories %u (%u files each)\n", files,
              catalog.Tables.DirectoryCount - 1, perDirectory);
  std::printf("pool used %zu, reserved %zu; index %llu; duplicate list %llu bytes\n",
              scan::PoolUsed(catalog), scan::PoolCapacity(catalog), (unsigned long long)index,
              (unsigned long long)list);
  std::printf("file name bytes %llu, directory name bytes %llu\n", (unsigned long long)nameBytes,
              (unsigned long long)directoryNameBytes);
  std::printf("bytes per file beyond its name: %.2f (directory names counted as overhead)\n",
              double(total - nameBytes) / files);
  console::ConsoleStop();
  return 0;
}

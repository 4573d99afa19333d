#pragma once
// Everything one run knows of its drives and files: the record pool and its
// tables, the drive table and disk figures, the scan mask, the filters, the
// protected directories, the walk's bookkeeping and the run's flags. The
// program makes one for each run and passes it by reference to the walk, the
// passes, the list and the commands; a new run is a new catalog.
#include <cstdint>
#include <functional>
#include <set>
#include <utility>

#include "scan/drives.h"
#include "scan/filters.h"
#include "scan/mask.h"
#include "scan/observer.h"
#include "scan/pool.h"
#include "scan/protected_dirs.h"
#include "scan/run_flags.h"
#include "scan/tables.h"

namespace scan {

// What the walk keeps between the directories of a pass, and its test switches.
struct WalkState {
  // Directories walked in this pass, by device and inode: one reached again (two
  // overlapping drives, a bind mount) is not walked twice.
  std::set<std::pair<uint64_t, uint64_t>> walkedDirectories;
  // Threads reading ahead of the walk; -1: chosen from the processor count.
  int readers = -1;
  // Called after every entry the walk has handled, on the walking thread.
  std::function<void()> hook;
};

class Catalog {
 public:
  // The values of a program just started, with no pool yet (AllocatePool gets
  // it). Its pool becomes the one the record accessors read.
  Catalog();
  ~Catalog();
  Catalog(const Catalog&) = delete;
  Catalog& operator=(const Catalog&) = delete;

  // The observer the engine reports to (the silent one until one is set).
  Observer& Observe() const { return *observer_; }
  // Installs `observer` (nullptr: the silent one). The caller keeps it alive.
  void SetObserver(Observer* observer) { observer_ = observer != nullptr ? observer : &silent_; }

  // Makes this catalog's pool the one the record accessors read (done when it is
  // made, grown or let go).
  void UsePool();

  RunFlags Run;
  TableState Tables;
  DriveState Drives;
  DiskFigures Disk;
  MaskState Mask;
  Filters filters;
  ProtectedDirectories protectedDirs;
  WalkState walk;
  detail::Pool pool;
  // Test switch: the next BuildFileIndex finds its memory refused.
  bool failIndexAllocation = false;

 private:
  SilentObserver silent_{Run.AbortRequested};
  Observer* observer_ = &silent_;
};

}  // namespace scan

#include "scan/walk.h"

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>
#include <vector>

#include "host/cpus.h"
#include "host/dirs.h"
#include "host/drives.h"
#include "host/files.h"
#include "host/limits.h"
#include "host/system.h"
#include "scan/catalog.h"
#include "scan/dir_reader.h"
#include "scan/thread_plan.h"
#include "scan/walk_testing.h"

namespace scan {

namespace {

using detail::DirectoryReader;
using detail::Listing;

// The readers of the thread plan (scan/thread_plan.h), or the tests' own count.
int ReadersToUse(const WalkState& walk) {
  return walk.readers >= 0 ? walk.readers : PlanThreads().walkReaders;
}
int ColdReadersToUse(const WalkState& walk) {
  return walk.readers >= 0 ? walk.readers : PlanThreads().coldWalkReaders;
}

// One level of the walk: the directory's record, where its path ends in the
// walk's path, and its listing. The levels share one path (that of the deepest
// level), so a deep tree costs its path's bytes once, not once per level.
struct Level {
  Offset directory;
  size_t parentEnd;  // the parent path is the walk's path up to here
  size_t pathEnd;    // parent path, name, backslash
  Listing listing;
  size_t nextEntry = 0;
  size_t nextSubdirectory = 0;
};

uint64_t Clusters(const DiskFigures& disk, uint64_t size) {
  const uint64_t cluster = std::max<uint64_t>(disk.ClusterBytes, 1);
  return size / cluster + (size % cluster != 0);
}

// A listing the walk does not enter: a pseudo file system, or a directory already
// walked in this pass. One that could not be opened is entered as an empty one.
bool AlreadyWalkedOrPseudo(WalkState& walk, const Listing& listing) {
  if (listing.pseudo) return true;
  if (!listing.opened) return false;
  return !walk.walkedDirectories.emplace(listing.device, listing.inode).second;
}

// A listing that could not be held in memory, or not opened for want of a file
// handle even after the readers gave theirs back, stops the walk as a full pool
// does, rather than passing for an empty directory.
void NoteReadError(Catalog& catalog, const Listing& listing) {
  if (listing.error == ENOMEM && !catalog.Run.MemoryFailed) ReportMemoryFailure(catalog);
  if (host::IsHandleShortage(listing.error) && !catalog.Run.MemoryFailed)
    ReportMemoryFailure(catalog, Shortage::FileHandles);
  if (listing.error != 0) host::NoteHostError(listing.error);
}

class Walk {
 public:
  Walk(Catalog& catalog, Offset directory, const std::string& parentPath,
       const host::HostPath& start)
      : catalog_(catalog),
        observer_(catalog.Observe()),
        sameDevice_(!host::DriveIsSubst(start.drive)),
        reader_(catalog.filters, start.drive, start.parts, sameDevice_, ReadersToUse(catalog.walk),
                {}, ColdReadersToUse(catalog.walk)),
        path_(parentPath) {
    Listing listing = reader_.Take(reader_.Start());
    NoteReadError(catalog_, listing);
    if (AlreadyWalkedOrPseudo(catalog_.walk, listing)) listing = Listing{};
    Enter(directory, std::move(listing));
  }

  void Run() {
    while (!levels_.empty()) {
      if (catalog_.Run.MemoryFailed || observer_.ShouldStop() || AtEnd(levels_.back())) {
        Leave();
        continue;
      }
      Level& level = levels_.back();
      const host::HostEntry& entry = level.listing.entries[level.nextEntry++];
      if (reader_.Walkable(entry))
        Subdirectory(level, entry);
      else if (entry.kind == host::EntryKind::File)
        File(level.directory, entry);
      if (catalog_.walk.hook) catalog_.walk.hook();
    }
  }

 private:
  static bool AtEnd(const Level& level) { return level.nextEntry >= level.listing.entries.size(); }

  // Below the deepest level (or at the start): the walk's path grows by the name.
  void Enter(Offset directory, Listing listing) {
    Level& level = levels_.emplace_back();
    level.directory = directory;
    level.parentEnd = path_.size();
    path_ += DirName(directory);
    path_ += '\\';
    level.pathEnd = path_.size();
    level.listing = std::move(listing);
    observer_.DirectoryEntered(path_);
  }

  // Back to the parent level, which shows its own path again; subdirectories
  // not walked (Esc, no memory) are dropped from the readers.
  void Leave() {
    Level& level = levels_.back();
    reader_.Skip(level.listing.subdirectories, level.nextSubdirectory);
    path_.resize(level.parentEnd);
    observer_.DirectoryEntered(path_);
    reader_.GiveBack(std::move(level.listing));
    levels_.pop_back();
  }

  void Subdirectory(Level& level, const host::HostEntry& entry) {
    const auto& subdirectories = level.listing.subdirectories;
    if (level.nextSubdirectory >= subdirectories.size()) return;
    Listing listing = reader_.Take(subdirectories[level.nextSubdirectory++]);
    NoteReadError(catalog_, listing);
    if (AlreadyWalkedOrPseudo(catalog_.walk, listing)) {
      reader_.Skip(listing.subdirectories);
      return;
    }
    const Offset sub = AddDirectory(catalog_, level.directory, entry.name,
                                    listing.opened ? listing.device : entry.device);
    if (catalog_.Run.MemoryFailed) {
      reader_.Skip(listing.subdirectories);
      return;
    }
    Enter(sub, std::move(listing));
  }

  void File(Offset directory, const host::HostEntry& entry) {
    // A file mounted over from another file system is not part of a mount drive.
    if (sameDevice_ && entry.device != reader_.StartDevice()) return;
    observer_.WorkAdded(Clusters(catalog_.Disk, entry.size));
    if ((catalog_.Mask.MaskIsAll || MaskMatches(catalog_.Mask, entry.name)) &&
        SizeWanted(catalog_.filters, entry.size))
      AddFile(catalog_, directory,
              FindBlock{entry.attributes, entry.size, entry.inode, entry.mtimeNs, entry.name,
                        entry.links, entry.ctimeNs});
  }

  Catalog& catalog_;
  Observer& observer_;
  const bool sameDevice_;
  DirectoryReader reader_;
  std::string path_;  // the deepest level's path
  std::vector<Level> levels_;
};

}  // namespace

void WalkDirectory(Catalog& catalog, Offset directory, const std::string& parentPath) {
  const host::HostPath start = DirHostPath(directory);
  if (start.drive < 0) return;
  Walk walk(catalog, directory, parentPath, start);
  walk.Run();
}

void ForgetWalkedDirectories(Catalog& catalog) { catalog.walk.walkedDirectories.clear(); }

void SetWalkReaders(Catalog& catalog, int count) { catalog.walk.readers = count; }
int WalkReaders(const Catalog& catalog) { return ReadersToUse(catalog.walk); }

void SetWalkHook(Catalog& catalog, std::function<void()> hook) {
  catalog.walk.hook = std::move(hook);
}

}  // namespace scan

#include "scan/walk.h"

#include <cerrno>

#include <algorithm>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "app/state.h"
#include "dups/progress.h"
#include "platform/cpus.h"
#include "platform/system.h"
#include "scan/dir_reader.h"
#include "scan/mask.h"
#include "ui/drive_stats.h"
#include "ui/screen.h"

namespace scan {

namespace {

using detail::DirectoryReader;
using detail::Listing;

// Directories walked in this pass, by device and inode: one reached again (two
// overlapping drives, a bind mount) is not walked twice.
std::set<std::pair<uint64_t, uint64_t>> walkedDirectories;
int readerCount = -1;  // -1: chosen from the processor count
std::function<void()> walkHook;

// The walk's own thread reads the listings no reader has begun, so --jobs=N
// leaves N-1 readers. More readers than four only contend for the directory
// locks of the kernel and for the readers' own queue (measured with
// bench/scan_walk.sh); more than the processors the process may use only wait
// for each other.
int ReadersToUse() {
  if (readerCount >= 0) return readerCount;
  if (const unsigned jobs = platform::JobLimit(); jobs != 0) return static_cast<int>(jobs - 1);
  return static_cast<int>(std::clamp(platform::UsableCpus(), 2u, 4u));
}

// One level of the walk: the directory's record, its path and its listing.
struct Level {
  Offset directory;
  std::string parentPath;
  std::string path;  // parent path, name, backslash
  Listing listing;
  size_t nextEntry = 0;
  size_t nextSubdirectory = 0;
};

void AddProgress(uint64_t units) {
  const int64_t done = int64_t(dups::ProgressDone) + int64_t(std::min<uint64_t>(units, INT32_MAX));
  dups::ProgressDone = static_cast<int32_t>(std::min<int64_t>(done, INT32_MAX));
}

uint64_t Clusters(uint64_t size) {
  const uint64_t cluster = std::max<uint64_t>(ui::ClusterBytes, 1);
  return size / cluster + (size % cluster != 0);
}

// A listing the walk does not enter: a pseudo file system, or a directory already
// walked in this pass. One that could not be opened is entered as an empty one.
bool AlreadyWalkedOrPseudo(const Listing& listing) {
  if (listing.pseudo) return true;
  if (!listing.opened) return false;
  return !walkedDirectories.emplace(listing.device, listing.inode).second;
}

// A listing that could not be held in memory stops the walk as a full pool does,
// rather than passing for an empty directory.
void NoteReadError(const Listing& listing) {
  if (listing.error == ENOMEM && !app::MemoryFailed) ReportMemoryFailure();
  if (listing.error != 0) platform::NoteHostError(listing.error);
}

class Walk {
 public:
  Walk(Offset directory, const std::string& parentPath, const platform::HostPath& start)
      : sameDevice_(!platform::DriveIsSubst(start.drive)),
        reader_(start.drive, start.parts, sameDevice_, ReadersToUse()) {
    Listing listing = reader_.Take(reader_.Start());
    NoteReadError(listing);
    if (AlreadyWalkedOrPseudo(listing)) listing = Listing{};
    Enter(directory, parentPath, std::move(listing));
  }

  void Run() {
    while (!levels_.empty()) {
      if (app::MemoryFailed || app::AbortRequested || AtEnd(levels_.back())) {
        Leave();
        continue;
      }
      Level& level = levels_.back();
      const platform::HostEntry& entry = level.listing.entries[level.nextEntry++];
      if (reader_.Walkable(entry))
        Subdirectory(level, entry);
      else if (entry.kind == platform::EntryKind::File)
        File(level.directory, entry);
      if (walkHook) walkHook();
    }
  }

 private:
  static bool AtEnd(const Level& level) { return level.nextEntry >= level.listing.entries.size(); }

  void Enter(Offset directory, const std::string& parentPath, Listing listing) {
    Level& level = levels_.emplace_back();
    level.directory = directory;
    level.parentPath = parentPath;
    level.path = parentPath;
    level.path += DirName(directory);
    level.path += '\\';
    level.listing = std::move(listing);
    ui::ShowPathField(level.path);
  }

  // Back to the parent level, which shows its own path again; subdirectories
  // not walked (Esc, no memory) are dropped from the readers.
  void Leave() {
    Level& level = levels_.back();
    reader_.Skip(level.listing.subdirectories, level.nextSubdirectory);
    ui::ShowPathField(level.parentPath);
    levels_.pop_back();
  }

  void Subdirectory(Level& level, const platform::HostEntry& entry) {
    const auto& subdirectories = level.listing.subdirectories;
    if (level.nextSubdirectory >= subdirectories.size()) return;
    Listing listing = reader_.Take(subdirectories[level.nextSubdirectory++]);
    NoteReadError(listing);
    if (AlreadyWalkedOrPseudo(listing)) {
      reader_.Skip(listing.subdirectories);
      return;
    }
    const Offset sub = AddDirectory(level.directory, entry.name,
                                    listing.opened ? listing.device : entry.device);
    if (app::MemoryFailed) {
      reader_.Skip(listing.subdirectories);
      return;
    }
    const std::string parentPath = level.path;  // `level` moves when a level is added
    Enter(sub, parentPath, std::move(listing));
  }

  void File(Offset directory, const platform::HostEntry& entry) {
    // A file mounted over from another file system is not part of a mount drive.
    if (sameDevice_ && entry.device != reader_.StartDevice()) return;
    AddProgress(Clusters(entry.size));
    dups::ProgressUpdate();
    if (MaskIsAll || MaskMatches(entry.name))
      AddFile(directory, FindBlock{entry.attributes, entry.size, entry.inode, entry.mtimeNs,
                                   entry.name});
  }

  const bool sameDevice_;
  DirectoryReader reader_;
  std::vector<Level> levels_;
};

}  // namespace

void WalkDirectory(Offset directory, const std::string& parentPath) {
  const platform::HostPath start = DirHostPath(directory);
  if (start.drive < 0) return;
  Walk walk(directory, parentPath, start);
  walk.Run();
}

void ForgetWalkedDirectories() { walkedDirectories.clear(); }

void SetWalkReaders(int count) { readerCount = count; }
int WalkReaders() { return ReadersToUse(); }

void SetWalkHook(std::function<void()> hook) { walkHook = std::move(hook); }

}  // namespace scan

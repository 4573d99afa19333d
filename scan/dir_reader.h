#pragma once
// Reads the directories of a walk ahead of it on worker threads. The walk takes
// each directory's listing in its own depth-first order; the readers always read
// next the queued directory that comes first in that order (its place is the
// list of subdirectory positions from the start, compared lexicographically),
// and stay a bounded number of directories, entries and open handles ahead. A
// listing the walk asks for that no reader has begun is read on the walk's
// thread at once, so the walk never waits on the bounds.
//
// Only host directory services are used here: the tables and the screen belong
// to the walk's thread.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <vector>

#include "host/dirs.h"
#include "scan/filters.h"

namespace scan::detail {

using ListingId = uint32_t;

struct Listing {
  bool opened = false;  // the directory could be opened
  bool pseudo = false;  // it lies on a pseudo file system: not to be walked
  int error = 0;        // host error of the open or the read, 0 when none
  uint64_t device = 0, inode = 0;
  uint64_t mount = 0;     // the mount it lies on, 0 when unknown
  bool readOnly = false;  // that mount is read-only
  std::vector<host::HostEntry> entries;
  // One per entry that Walkable() accepts, in listing order.
  std::vector<ListingId> subdirectories;
};

// How far the readers may run ahead of the walk.
struct ReadAhead {
  size_t listings = 2048;
  size_t entries = 100000;
  // Handles kept open for subdirectories still to be opened from them; well
  // below the usual limit of 1024 descriptors, and at most half the handle
  // budget the process has.
  size_t handles = 256;
};

class DirectoryReader {
 public:
  // The directory `parts` below the root of `drive` is the first listing. With
  // `sameDevice`, subdirectories on another device than that directory are not
  // walked (a mount drive stays on its file system). `workers` readers read at
  // once, or up to `coldWorkers` while that many read more entries a second (a
  // walk whose inodes and directories are not in memory yet).
  // `filters` are read by the reader threads and must not change while they run.
  DirectoryReader(const Filters& filters, int drive, std::vector<std::string> parts,
                  bool sameDevice, int workers, ReadAhead bounds = {}, int coldWorkers = 0);
  ~DirectoryReader();
  DirectoryReader(const DirectoryReader&) = delete;
  DirectoryReader& operator=(const DirectoryReader&) = delete;

  ListingId Start() const { return 0; }
  // The listing, read by now or read here; each id is taken at most once.
  Listing Take(ListingId id);
  // The walk will not take these: their reading and everything below is dropped.
  void Skip(const std::vector<ListingId>& ids, size_t from = 0);
  // A listing the walk is done with: handed to the readers in batches, which
  // free it, so that the walk's thread does not free what they allocated.
  void GiveBack(Listing listing);
  // Device of the first listing (valid once it has been taken).
  uint64_t StartDevice() const { return startDevice_; }
  // Whether an entry is a subdirectory the walk enters (one listing each).
  bool Walkable(const host::HostEntry& entry) const;

 private:
  enum class State : uint8_t { Queued, Running, Done };
  struct Node {
    ListingId parent = 0;
    bool hasParent = false;
    State state = State::Queued;
    bool cancelled = false;
    bool taken = false;
    bool walkOnly = false;  // a reader ran out of handles on it: the walk reads it
    uint32_t unopened = 0;  // subdirectories not yet opened from `handle`
    size_t aheadEntries = 0;
    std::string name;
    std::string path;             // below the drive root, kept only for --exclude paths
    std::vector<uint32_t> place;  // subdirectory positions from the start
    host::DirHandle handle;
    Listing listing;
  };

  void WorkerLoop();
  void FreeGivenBack(std::unique_lock<std::mutex>& lock);
  bool WellBelowBounds() const;
  bool CanStartWork() const;
  bool Throttled() const;
  void WakeWorkers(size_t tasks);
  bool Claim(ListingId id);
  void Read(Node& node, const host::DirHandle* parentHandle, const Listing& parent);
  void ReadClaimed(std::unique_lock<std::mutex>& lock, ListingId id, bool onWalk);
  void NoteRead(size_t entries);
  void ReadOnWalk(std::unique_lock<std::mutex>& lock, ListingId id);
  void ReadUnlocked(std::unique_lock<std::mutex>& lock, Node& node);
  void Finish(ListingId id);
  void QueueSubdirectories(ListingId id);
  void DropSubdirectories(ListingId id);
  void ParentOpened(ListingId id);
  void CancelSubtree(ListingId id);
  void MaybeFree(ListingId id);
  ListingId NewNode(ListingId parent, std::string name, uint32_t position);

  const Filters& filters_;
  const int drive_;
  const std::vector<std::string> parts_;
  const bool sameDevice_;
  const ReadAhead bounds_;
  uint64_t startDevice_ = 0;

  std::mutex mutex_;
  std::condition_variable workReady_;
  std::condition_variable listingDone_;
  bool stop_ = false;
  std::deque<Node> nodes_;  // stable addresses: readers hold references unlocked
  std::vector<ListingId> freeNodes_;
  // Queued listings, the first in walk order on top. An entry whose node was
  // taken or dropped meanwhile is passed over when it comes up.
  struct Task {
    std::vector<uint32_t> place;
    ListingId id;
    bool operator>(const Task& other) const { return place > other.place; }
  };
  std::priority_queue<Task, std::vector<Task>, std::greater<Task>> queue_;
  size_t aheadListings_ = 0, aheadEntries_ = 0, openHandles_ = 0;
  size_t handleLimit_;       // bounds_.handles, lowered each time the host runs out
  size_t runningReads_ = 0;  // listings readers are reading now
  size_t warmReaders_ = 0, coldReaders_ = 0;
  size_t readingLimit_ = 0;  // readers that may read at once: warm or cold
  // The entries read a second at each limit, over windows of entries.
  std::chrono::steady_clock::time_point windowStart_{};
  size_t windowEntries_ = 0;
  double warmRate_ = 0;
  unsigned coldWindows_ = 0;        // at the cold limit since the last warm window
  bool mayTryCold_ = true;          // false once the cold limit lost a trial
  bool paused_ = false;             // the walk waits for the readers' handles
  bool wakeWhenBelow_ = false;      // readers wait for the walk to fall well behind
  std::vector<Listing> givenBack_;  // for the readers to free
  std::vector<Listing> toGive_;     // the walk's, handed over when enough
  size_t idleWorkers_ = 0;
  static constexpr ListingId kNobody = UINT32_MAX;
  ListingId awaited_ = kNobody;  // the listing the walk waits for
  std::vector<std::thread> workers_;
};

}  // namespace scan::detail

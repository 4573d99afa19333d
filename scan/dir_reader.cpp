#include "scan/dir_reader.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <new>
#include <system_error>
#include <utility>

#include "host/dirs.h"
#include "host/errors.h"
#include "host/limits.h"
#include "host/memory.h"
#include "scan/filters.h"

namespace scan::detail {

namespace {

// Handles opened beside the readers' own: the walk's, the terminal's, a few
// the program holds from the start.
constexpr size_t kSpareHandles = 64;

host::DirHandle OpenStart(int drive, const std::vector<std::string>& parts) {
  host::DirHandle dir = host::OpenDriveRoot(drive);
  for (const std::string& part : parts) {
    if (!dir.valid()) break;
    dir = host::OpenSubdirectory(dir, part);
  }
  return dir;
}

}  // namespace

DirectoryReader::DirectoryReader(const Filters& filters, int drive, std::vector<std::string> parts,
                                 bool sameDevice, int workers, ReadAhead bounds, int coldWorkers)
    : filters_(filters),
      drive_(drive),
      parts_(std::move(parts)),
      sameDevice_(sameDevice),
      bounds_(bounds),
      handleLimit_(std::clamp<size_t>(host::HandleBudget() / 2, 1, bounds.handles)) {
  NewNode(0, {}, 0);
  nodes_[0].hasParent = false;
  nodes_[0].place.clear();
  if (PathExcludesGiven(filters_))
    for (const std::string& part : parts_) nodes_[0].path = BelowRoot(nodes_[0].path, part);
  // Fewer readers than asked when the host refuses threads: the walk reads the
  // rest itself.
  warmReaders_ = static_cast<size_t>(std::max(workers, 0));
  coldReaders_ = std::max(warmReaders_, static_cast<size_t>(std::max(coldWorkers, 0)));
  readingLimit_ = warmReaders_;
  // The handles the readers keep and those being read, grown into before
  // they start.
  host::MakeRoomForHandles(handleLimit_ + coldReaders_ + kSpareHandles);
  try {
    workers_.reserve(coldReaders_);
    for (size_t i = 0; i < warmReaders_; ++i) workers_.emplace_back([this] { WorkerLoop(); });
  } catch (const std::exception&) {  // std::system_error, or std::bad_alloc
  }
}

DirectoryReader::~DirectoryReader() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  workReady_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

// Listings given back this many at a time: one lock for them all.
constexpr size_t kGiveBackAtOnce = 32;

void DirectoryReader::GiveBack(Listing listing) {
  if (workers_.empty()) return;  // freed here: no reader to hand it to
  try {
    toGive_.push_back(std::move(listing));
    if (toGive_.size() < kGiveBackAtOnce) return;
    std::lock_guard lock(mutex_);
    if (givenBack_.empty()) {
      givenBack_.swap(toGive_);
    } else {
      for (Listing& given : toGive_) givenBack_.push_back(std::move(given));
      toGive_.clear();
    }
  } catch (const std::bad_alloc&) {
    // Freed here, as it goes out of scope.
  }
}

// A reader frees the listings given back, with the lock released.
void DirectoryReader::FreeGivenBack(std::unique_lock<std::mutex>& lock) {
  if (givenBack_.empty()) return;
  std::vector<Listing> freeing;
  freeing.swap(givenBack_);
  lock.unlock();
  freeing.clear();
  lock.lock();
}

// The walk has fallen behind the readers' bounds by an eighth of them: woken
// then rather than at each listing it takes, a reader reads a good many
// before the bounds stop it again.
bool DirectoryReader::WellBelowBounds() const {
  return aheadListings_ + bounds_.listings / 8 <= bounds_.listings &&
         aheadEntries_ + bounds_.entries / 8 <= bounds_.entries &&
         openHandles_ + runningReads_ < handleLimit_;
}

bool DirectoryReader::Walkable(const host::HostEntry& entry) const {
  return entry.kind == host::EntryKind::Directory && (!sameDevice_ || entry.device == startDevice_);
}

ListingId DirectoryReader::NewNode(ListingId parent, std::string name, uint32_t position) {
  ListingId id;
  if (!freeNodes_.empty()) {
    id = freeNodes_.back();
    freeNodes_.pop_back();
    nodes_[id] = Node{};
  } else {
    id = static_cast<ListingId>(nodes_.size());
    nodes_.emplace_back();
  }
  Node& node = nodes_[id];
  node.parent = parent;
  node.hasParent = true;
  node.name = std::move(name);
  if (PathExcludesGiven(filters_)) node.path = BelowRoot(nodes_[parent].path, node.name);
  node.place = nodes_[parent].place;
  node.place.push_back(position);
  return id;
}

// A listing being read holds a handle, and keeps it once read while it has
// subdirectories to open: it counts against the limit from its start, so the
// readers together never hold more than the limit.
bool DirectoryReader::Throttled() const {
  return aheadListings_ >= bounds_.listings || aheadEntries_ >= bounds_.entries ||
         openHandles_ + runningReads_ >= handleLimit_;
}

bool DirectoryReader::CanStartWork() const {
  return !queue_.empty() && !paused_ && !Throttled() && runningReads_ < readingLimit_;
}

// More readers at once help while every lookup has to go to the disk and
// search its directory, and only hinder once the inodes are in memory (the
// readers then contend for the directory locks). So the limit tries itself out:
// after a window at the warm limit, a window at the cold one, kept while it
// reads a good part more entries a second (and checked against the warm limit
// again from time to time); once it does not, the walk stays at the warm limit.
void DirectoryReader::NoteRead(size_t entries) {
  if (coldReaders_ == warmReaders_) return;
  constexpr size_t kWindowEntries = 30000;
  constexpr unsigned kColdStay = 16;
  constexpr double kFastRate = 600000;  // entries a second
  const auto now = std::chrono::steady_clock::now();
  if (windowStart_ == std::chrono::steady_clock::time_point{}) {
    windowStart_ = now;
    return;
  }
  windowEntries_ += entries;
  if (windowEntries_ < kWindowEntries || now <= windowStart_) return;
  const double rate =
      double(windowEntries_) / std::chrono::duration<double>(now - windowStart_).count();
  windowStart_ = now;
  windowEntries_ = 0;
  if (readingLimit_ == warmReaders_) {
    warmRate_ = rate;
    // Faster than a disk-bound walk ever reads here (a warm walk read over a
    // million entries a second, a cold one a third of that): no trial, so no
    // further readers and no heaps of their own.
    if (rate > kFastRate) mayTryCold_ = false;
    if (!mayTryCold_) return;
    coldWindows_ = 0;
    // The readers beyond the warm limit start with the first trial (the vector
    // was reserved for them; no more start once the reader is stopping).
    try {
      while (!stop_ && workers_.size() < coldReaders_)
        workers_.emplace_back([this] { WorkerLoop(); });
    } catch (const std::exception&) {  // std::system_error: fewer readers, as ever
    }
    readingLimit_ = std::max(warmReaders_, std::min(coldReaders_, workers_.size()));
    WakeWorkers(queue_.size());
  } else if (rate < warmRate_ * 1.15) {
    readingLimit_ = warmReaders_;
    mayTryCold_ = false;
  } else if (++coldWindows_ >= kColdStay) {
    readingLimit_ = warmReaders_;  // one window to measure the warm limit again
  }
}

void DirectoryReader::WorkerLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    FreeGivenBack(lock);
    ++idleWorkers_;
    workReady_.wait(lock, [this] { return stop_ || CanStartWork(); });
    --idleWorkers_;
    if (stop_) {
      host::LeaveArenaForTrim();  // the walk frees this reader's listings
      return;
    }
    const ListingId id = queue_.top().id;
    queue_.pop();
    if (Claim(id)) ReadClaimed(lock, id, false);
  }
}

// Marks a queued listing as being read; a cancelled one is settled instead.
bool DirectoryReader::Claim(ListingId id) {
  Node& node = nodes_[id];
  if (node.state != State::Queued || node.walkOnly) return false;
  if (node.cancelled) {
    node.state = State::Done;
    ParentOpened(node.parent);
    MaybeFree(id);
    return false;
  }
  node.state = State::Running;
  return true;
}

// Reads a claimed listing with the lock released; its parent's handle stays
// open until every subdirectory has been opened from it. A reader that finds
// no handle left keeps fewer open from then on and leaves the listing to the
// walk, which waits for the readers' handles before it tries again: a
// directory is never taken as unreadable for want of a handle.
void DirectoryReader::ReadClaimed(std::unique_lock<std::mutex>& lock, ListingId id, bool onWalk) {
  Node& node = nodes_[id];
  if (!onWalk) ++runningReads_;
  ReadUnlocked(lock, node);
  if (!onWalk) {
    --runningReads_;
    NoteRead(node.listing.entries.size());
    listingDone_.notify_all();
  }
  if (host::IsHandleShortage(node.listing.error)) {
    handleLimit_ = std::max<size_t>(1, std::min(handleLimit_, openHandles_) / 2);
    if (onWalk) {
      ReadOnWalk(lock, id);
    } else if (!node.cancelled) {
      node.listing = Listing{};
      node.state = State::Queued;
      node.walkOnly = true;
      if (awaited_ == id) listingDone_.notify_all();
      return;
    }
  }
  Finish(id);
}

// Once more on the walk's thread, when no reader is reading (their handles of
// the moment are closed again) and none may start: still refused, the listing
// keeps the error and the walk reports that handles ran short.
void DirectoryReader::ReadOnWalk(std::unique_lock<std::mutex>& lock, ListingId id) {
  paused_ = true;
  listingDone_.wait(lock, [&] { return runningReads_ == 0; });
  ReadUnlocked(lock, nodes_[id]);
  paused_ = false;
  WakeWorkers(queue_.size());
}

// Reads the node's listing afresh with the lock released. A listing that
// cannot be held in memory is given to the walk with ENOMEM, which stops it.
void DirectoryReader::ReadUnlocked(std::unique_lock<std::mutex>& lock, Node& node) {
  const host::DirHandle* parentHandle = node.hasParent ? &nodes_[node.parent].handle : nullptr;
  // What the reading needs of the parent's listing, which the walk may take meanwhile.
  Listing parent;
  if (node.hasParent) {
    const Listing& held = nodes_[node.parent].listing;
    parent.device = held.device;
    parent.mount = held.mount;
    parent.readOnly = held.readOnly;
  }
  node.listing = Listing{};
  lock.unlock();
  try {
    Read(node, parentHandle, parent);
  } catch (const std::bad_alloc&) {
    node.listing = Listing{};
    node.listing.error = ENOMEM;
    node.handle = host::DirHandle();
  }
  lock.lock();
}

void DirectoryReader::Read(Node& node, const host::DirHandle* parentHandle, const Listing& parent) {
  Listing& listing = node.listing;
  host::DirHandle dir =
      parentHandle ? host::OpenSubdirectory(*parentHandle, node.name) : OpenStart(drive_, parts_);
  if (!dir.valid()) {
    listing.error = host::LastHostError();
    return;
  }
  listing.opened = true;
  host::DirectoryIdentity(dir, listing.device, listing.inode, listing.mount);
  if ((!parentHandle || listing.device != parent.device) && host::IsPseudoFileSystem(dir)) {
    listing.pseudo = true;
    return;
  }
  // A subdirectory on its parent's mount shares its read-only state.
  const bool parentsMount = parentHandle && listing.mount != 0 && listing.mount == parent.mount;
  listing.readOnly = parentsMount ? parent.readOnly : host::ReadOnlyMount(dir);
  if (!host::ReadOpenedDirectory(dir, listing.entries, listing.readOnly))
    listing.error = host::LastHostError();
  // An excluded directory is never queued, so no reader opens it.
  RemoveExcluded(filters_, listing.entries, node.path);
  node.handle = std::move(dir);
}

// Settles a read listing: queues its subdirectories (first one on top) or, when
// the walk dropped it meanwhile, lets it go.
void DirectoryReader::Finish(ListingId id) {
  Node& node = nodes_[id];
  node.state = State::Done;
  if (node.hasParent) ParentOpened(node.parent);
  if (node.cancelled) {
    node.listing = Listing{};
    node.handle = host::DirHandle();
    MaybeFree(id);
    if (awaited_ == id) listingDone_.notify_all();
    return;
  }
  if (!node.hasParent) startDevice_ = node.listing.device;
  try {
    QueueSubdirectories(id);
  } catch (const std::bad_alloc&) {
    DropSubdirectories(id);
  }
  // NewNode may have grown the deque: refer to the node afresh.
  Node& settled = nodes_[id];
  settled.unopened = static_cast<uint32_t>(settled.listing.subdirectories.size());
  if (settled.unopened == 0)
    settled.handle = host::DirHandle();
  else if (settled.handle.valid())
    ++openHandles_;
  const auto& subs = settled.listing.subdirectories;
  settled.aheadEntries = settled.listing.entries.size();
  ++aheadListings_;
  aheadEntries_ += settled.aheadEntries;
  if (awaited_ == id) listingDone_.notify_all();
  WakeWorkers(subs.size());
}

// A node for each subdirectory the walk enters, queued for the readers.
void DirectoryReader::QueueSubdirectories(ListingId id) {
  std::vector<ListingId>& subdirectories = nodes_[id].listing.subdirectories;
  for (const host::HostEntry& entry : nodes_[id].listing.entries) {
    if (Walkable(entry)) {
      subdirectories.reserve(subdirectories.size() + 1);
      subdirectories.push_back(
          NewNode(id, entry.name, static_cast<uint32_t>(subdirectories.size())));
    }
  }
  if (workers_.empty()) return;
  for (ListingId sub : nodes_[id].listing.subdirectories) queue_.push(Task{nodes_[sub].place, sub});
}

// No memory for the subdirectories' nodes or tasks: the listing is given to
// the walk as one that could not be held in memory (the walk stops there as a
// full pool stops it), never as a smaller directory.
void DirectoryReader::DropSubdirectories(ListingId id) {
  Node& node = nodes_[id];
  for (ListingId sub : node.listing.subdirectories) {
    nodes_[sub].cancelled = true;
    nodes_[sub].state = State::Done;
    MaybeFree(sub);
  }
  node.listing = Listing{};
  node.listing.error = ENOMEM;
  node.handle = host::DirHandle();
}

// Wakes as many sleeping readers as there is work for; the one finishing goes on
// by itself.
void DirectoryReader::WakeWorkers(size_t tasks) {
  // No more than may start reading: the others would only wake to sleep again.
  tasks = std::min(tasks, readingLimit_ > runningReads_ ? readingLimit_ - runningReads_ : 0);
  if (tasks == 0 || idleWorkers_ == 0) return;
  if (tasks >= idleWorkers_)
    workReady_.notify_all();
  else
    for (size_t i = 0; i < tasks; ++i) workReady_.notify_one();
}

void DirectoryReader::ParentOpened(ListingId id) {
  Node& parent = nodes_[id];
  if (parent.unopened == 0 || --parent.unopened != 0) return;
  if (parent.handle.valid()) {
    parent.handle = host::DirHandle();
    if (openHandles_-- == handleLimit_) WakeWorkers(queue_.size());
  }
  MaybeFree(id);
}

void DirectoryReader::MaybeFree(ListingId id) {
  Node& node = nodes_[id];
  if (node.state != State::Done || node.unopened != 0 || !(node.taken || node.cancelled)) return;
  node = Node{};
  node.state = State::Done;
  node.taken = true;  // a stale id in the queue finds nothing to do
  try {
    freeNodes_.push_back(id);
  } catch (const std::bad_alloc&) {
    // Not reused: the slot stays settled and empty.
  }
}

void DirectoryReader::CancelSubtree(ListingId id) {
  Node& node = nodes_[id];
  if (node.cancelled || node.taken) return;
  node.cancelled = true;
  if (node.state == State::Queued && node.walkOnly) {  // no reader will claim it
    node.state = State::Done;
    if (node.hasParent) ParentOpened(node.parent);
    MaybeFree(id);
    return;
  }
  if (node.state != State::Done) return;  // settled when claimed or finished
  const bool wasThrottled = Throttled();
  --aheadListings_;
  aheadEntries_ -= node.aheadEntries;
  const std::vector<ListingId> subdirectories = std::move(node.listing.subdirectories);
  node.listing = Listing{};
  for (ListingId sub : subdirectories) CancelSubtree(sub);
  MaybeFree(id);
  if (wasThrottled && !Throttled()) WakeWorkers(queue_.size());
}

Listing DirectoryReader::Take(ListingId id) {
  std::unique_lock lock(mutex_);
  while (nodes_[id].state != State::Done) {
    if (nodes_[id].state == State::Queued) {
      nodes_[id].state = State::Running;
      ReadClaimed(lock, id, true);
      continue;
    }
    awaited_ = id;
    listingDone_.wait(lock, [&] { return nodes_[id].state != State::Running; });
    awaited_ = kNobody;
  }
  Node& node = nodes_[id];
  node.taken = true;
  const bool wasThrottled = Throttled();
  --aheadListings_;
  aheadEntries_ -= node.aheadEntries;
  node.aheadEntries = 0;
  Listing listing = std::move(node.listing);
  // Still what its subdirectories' reading needs of their parent.
  node.listing.device = listing.device;
  node.listing.mount = listing.mount;
  node.listing.readOnly = listing.readOnly;
  MaybeFree(id);
  if (wasThrottled && !Throttled()) wakeWhenBelow_ = true;
  if (wakeWhenBelow_ && WellBelowBounds()) {
    wakeWhenBelow_ = false;
    WakeWorkers(queue_.size());
  }
  return listing;
}

void DirectoryReader::Skip(const std::vector<ListingId>& ids, size_t from) {
  std::lock_guard lock(mutex_);
  for (size_t i = from; i < ids.size(); ++i) CancelSubtree(ids[i]);
}

}  // namespace scan::detail

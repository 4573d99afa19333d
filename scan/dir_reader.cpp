#include "scan/dir_reader.h"

#include <cerrno>
#include <new>
#include <system_error>
#include <utility>

namespace scan::detail {

namespace {

platform::DirHandle OpenStart(int drive, const std::vector<std::string>& parts) {
  platform::DirHandle dir = platform::OpenDriveRoot(drive);
  for (const std::string& part : parts) {
    if (!dir.valid()) break;
    dir = platform::OpenSubdirectory(dir, part);
  }
  return dir;
}

}  // namespace

DirectoryReader::DirectoryReader(int drive, std::vector<std::string> parts, bool sameDevice,
                                 int workers, ReadAhead bounds)
    : drive_(drive), parts_(std::move(parts)), sameDevice_(sameDevice), bounds_(bounds) {
  NewNode(0, {}, 0);
  nodes_[0].hasParent = false;
  nodes_[0].place.clear();
  // Fewer readers than asked when the host refuses threads: the walk reads the
  // rest itself.
  try {
    for (int i = 0; i < workers; ++i) workers_.emplace_back([this] { WorkerLoop(); });
  } catch (const std::system_error&) {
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

bool DirectoryReader::Walkable(const platform::HostEntry& entry) const {
  return entry.kind == platform::EntryKind::Directory &&
         (!sameDevice_ || entry.device == startDevice_);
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
  node.place = nodes_[parent].place;
  node.place.push_back(position);
  return id;
}

bool DirectoryReader::Throttled() const {
  return aheadListings_ >= bounds_.listings || aheadEntries_ >= bounds_.entries ||
         openHandles_ >= bounds_.handles;
}

bool DirectoryReader::CanStartWork() const { return !queue_.empty() && !Throttled(); }

void DirectoryReader::WorkerLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idleWorkers_;
    workReady_.wait(lock, [this] { return stop_ || CanStartWork(); });
    --idleWorkers_;
    if (stop_) return;
    const ListingId id = queue_.top().id;
    queue_.pop();
    if (Claim(id)) ReadClaimed(lock, id);
  }
}

// Marks a queued listing as being read; a cancelled one is settled instead.
bool DirectoryReader::Claim(ListingId id) {
  Node& node = nodes_[id];
  if (node.state != State::Queued) return false;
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
// open until every subdirectory has been opened from it.
void DirectoryReader::ReadClaimed(std::unique_lock<std::mutex>& lock, ListingId id) {
  Node& node = nodes_[id];
  const platform::DirHandle* parentHandle = nullptr;
  uint64_t parentDevice = 0;
  if (node.hasParent) {
    parentHandle = &nodes_[node.parent].handle;
    parentDevice = nodes_[node.parent].listing.device;
  }
  lock.unlock();
  try {
    Read(node, parentHandle, parentDevice);
  } catch (const std::bad_alloc&) {
    // No memory for the listing: the directory is read as an empty one.
    node.listing = Listing{};
    node.listing.error = ENOMEM;
    node.handle = platform::DirHandle();
  }
  lock.lock();
  Finish(id);
}

void DirectoryReader::Read(Node& node, const platform::DirHandle* parentHandle,
                           uint64_t parentDevice) {
  Listing& listing = node.listing;
  platform::DirHandle dir = parentHandle ? platform::OpenSubdirectory(*parentHandle, node.name)
                                         : OpenStart(drive_, parts_);
  if (!dir.valid()) {
    listing.error = platform::LastHostError();
    return;
  }
  listing.opened = true;
  platform::DirectoryIdentity(dir, listing.device, listing.inode);
  if ((!parentHandle || listing.device != parentDevice) && platform::IsPseudoFileSystem(dir)) {
    listing.pseudo = true;
    return;
  }
  if (!platform::ReadDirectory(dir, listing.entries)) listing.error = platform::LastHostError();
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
    node.handle = platform::DirHandle();
    MaybeFree(id);
    if (awaited_ == id) listingDone_.notify_all();
    return;
  }
  if (!node.hasParent) startDevice_ = node.listing.device;
  std::vector<ListingId>& subdirectories = node.listing.subdirectories;
  for (const platform::HostEntry& entry : node.listing.entries) {
    if (Walkable(entry))
      subdirectories.push_back(
          NewNode(id, entry.name, static_cast<uint32_t>(subdirectories.size())));
  }
  // NewNode may have grown the deque: refer to the node afresh.
  Node& settled = nodes_[id];
  settled.unopened = static_cast<uint32_t>(settled.listing.subdirectories.size());
  if (settled.unopened == 0)
    settled.handle = platform::DirHandle();
  else if (settled.handle.valid())
    ++openHandles_;
  const auto& subs = settled.listing.subdirectories;
  if (!workers_.empty()) {
    for (ListingId sub : subs) queue_.push(Task{nodes_[sub].place, sub});
  }
  settled.aheadEntries = settled.listing.entries.size();
  ++aheadListings_;
  aheadEntries_ += settled.aheadEntries;
  if (awaited_ == id) listingDone_.notify_all();
  WakeWorkers(subs.size());
}

// Wakes as many sleeping readers as there is work for; the one finishing goes on
// by itself.
void DirectoryReader::WakeWorkers(size_t tasks) {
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
    parent.handle = platform::DirHandle();
    if (openHandles_-- == bounds_.handles) WakeWorkers(queue_.size());
  }
  MaybeFree(id);
}

void DirectoryReader::MaybeFree(ListingId id) {
  Node& node = nodes_[id];
  if (node.state != State::Done || node.unopened != 0 || !(node.taken || node.cancelled)) return;
  node = Node{};
  node.state = State::Done;
  node.taken = true;  // a stale id in the queue finds nothing to do
  freeNodes_.push_back(id);
}

void DirectoryReader::CancelSubtree(ListingId id) {
  Node& node = nodes_[id];
  if (node.cancelled || node.taken) return;
  node.cancelled = true;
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
  if (nodes_[id].state == State::Queued) {
    nodes_[id].state = State::Running;
    ReadClaimed(lock, id);
  }
  if (nodes_[id].state != State::Done) {
    awaited_ = id;
    listingDone_.wait(lock, [&] { return nodes_[id].state == State::Done; });
    awaited_ = kNobody;
  }
  Node& node = nodes_[id];
  node.taken = true;
  const bool wasThrottled = Throttled();
  --aheadListings_;
  aheadEntries_ -= node.aheadEntries;
  node.aheadEntries = 0;
  Listing listing = std::move(node.listing);
  node.listing.device = listing.device;  // still the parent device of its subdirectories
  MaybeFree(id);
  if (wasThrottled && !Throttled()) WakeWorkers(queue_.size());
  return listing;
}

void DirectoryReader::Skip(const std::vector<ListingId>& ids, size_t from) {
  std::lock_guard lock(mutex_);
  for (size_t i = from; i < ids.size(); ++i) CancelSubtree(ids[i]);
}

}  // namespace scan::detail

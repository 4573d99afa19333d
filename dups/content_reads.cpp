#include "dups/content_reads.h"

#include <cstring>
#include <span>

#include <xxhash.h>

namespace dups {

namespace {

constexpr size_t kStreamBytes = 256 * 1024;

Hash128 ToHash(XXH128_hash_t h) { return {h.low64, h.high64}; }

// Reads exactly `bytes`; false on an error or when the file ended early.
bool ReadExactly(platform::File& file, uint8_t* data, size_t bytes) {
  return file.Read(std::span<uint8_t>(data, bytes)) == static_cast<long>(bytes);
}

// True when the file still has the length scanned: one that grew or shrank while
// it was read is not taken as equal to anything.
bool StillScannedLength(const platform::File& file, uint64_t size) {
  return file.Length() == size;
}

}  // namespace

ReadBuffers::ReadBuffers() : a(kStreamBytes), b(kStreamBytes) {}

DirCache::Handle DirCache::Find(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = handles_.find(key);
  return it == handles_.end() ? nullptr : it->second;
}

void DirCache::Put(const std::string& key, const Handle& handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!handles_.emplace(key, handle).second) return;
  order_.push_back(key);
  while (order_.size() > kCapacity) {
    handles_.erase(order_.front());
    order_.pop_front();
  }
}

// Keys are the drive letter and the names of the chain, joined by NUL, which no
// name holds; the deepest cached ancestor is the starting point of a miss.
DirCache::Handle DirCache::Get(const platform::HostPath& directory) {
  std::vector<std::string> keys(directory.parts.size() + 1);
  keys[0] = std::string(1, static_cast<char>('A' + directory.drive));
  for (size_t k = 0; k < directory.parts.size(); ++k) {
    keys[k + 1] = keys[k] + '\0' + directory.parts[k];
  }
  size_t depth = keys.size();
  std::shared_ptr<platform::DirHandle> handle;
  while (depth > 0 && !(handle = Find(keys[depth - 1]))) --depth;
  if (!handle) {
    handle = std::make_shared<platform::DirHandle>(platform::OpenDriveRoot(directory.drive));
    if (!handle->valid()) return nullptr;
    Put(keys[0], handle);
    depth = 1;
  }
  for (; depth < keys.size(); ++depth) {
    auto next = std::make_shared<platform::DirHandle>(
        platform::OpenSubdirectory(*handle, directory.parts[depth - 1]));
    if (!next->valid()) return nullptr;
    Put(keys[depth], next);
    handle = std::move(next);
  }
  return handle;
}

DirCache::Handle LocalDirs::Get(const platform::HostPath* directory) {
  for (const auto& [key, handle] : recent_) {
    if (key == directory) return handle;
  }
  DirCache::Handle handle = shared_.Get(*directory);
  if (!handle) return handle;
  if (recent_.size() < kCapacity) {
    recent_.emplace_back(directory, handle);
  } else {
    recent_[next_] = {directory, handle};
    next_ = (next_ + 1) % kCapacity;
  }
  return handle;
}

bool ReadWhole(platform::File& file, uint64_t size, std::vector<uint8_t>& out) {
  out.resize(static_cast<size_t>(size));
  if (size > 0 && !ReadExactly(file, out.data(), out.size())) return false;
  uint8_t extra = 0;
  if (file.Read(std::span<uint8_t>(&extra, 1)) != 0) return false;
  return StillScannedLength(file, size);
}

bool OpenAsScanned(const FileRef& ref, LocalDirs& dirs, platform::File& file) {
  const DirCache::Handle dir = dirs.Get(ref.directory.get());
  if (!dir || !platform::OpenDirectoryFile(*dir, ref.name, file)) return false;
  const platform::FileIdentity now = file.Identity();
  if (now.device == ref.expected.device && now.inode == ref.expected.inode &&
      now.size == ref.expected.size) {
    return true;
  }
  file.Close();
  return false;
}

bool EdgeHash(platform::File& file, uint64_t size, ReadBuffers& buffers, Hash128& out) {
  uint8_t* data = buffers.a.data();
  const size_t first = static_cast<size_t>(size < kEdgeBlock ? size : kEdgeBlock);
  size_t last = 0;
  if (size > kEdgeBlock) last = static_cast<size_t>(size - kEdgeBlock < kEdgeBlock ? size - kEdgeBlock : kEdgeBlock);
  if (file.ReadAt(std::span<uint8_t>(data, first), 0) != static_cast<long>(first)) return false;
  if (last > 0 && file.ReadAt(std::span<uint8_t>(data + first, last), size - last) !=
                      static_cast<long>(last)) {
    return false;
  }
  if (!StillScannedLength(file, size)) return false;
  out = ToHash(XXH3_128bits(data, first + last));
  return true;
}

bool FullHash(const FileRef& ref, LocalDirs& dirs, uint64_t size, ReadBuffers& buffers,
              const std::atomic<bool>& stop, Hash128& out) {
  platform::File file;
  if (!OpenAsScanned(ref, dirs, file)) return false;
  XXH3_state_t* state = XXH3_createState();
  if (state == nullptr) return false;
  XXH3_128bits_reset(state);
  uint64_t done = 0;
  bool ok = true;
  while (done < size) {
    if (stop.load(std::memory_order_relaxed)) {
      ok = false;
      break;
    }
    const size_t want = static_cast<size_t>(size - done < kStreamBytes ? size - done : kStreamBytes);
    if (!ReadExactly(file, buffers.a.data(), want)) {
      ok = false;
      break;
    }
    XXH3_128bits_update(state, buffers.a.data(), want);
    done += want;
  }
  if (ok) ok = StillScannedLength(file, size);
  if (ok) out = ToHash(XXH3_128bits_digest(state));
  XXH3_freeState(state);
  return ok;
}

Confirm ConfirmSame(const FileRef& leader, const FileRef& member, LocalDirs& dirs,
                    uint64_t size, ReadBuffers& buffers, const std::atomic<bool>& stop) {
  platform::File first, second;
  if (!OpenAsScanned(leader, dirs, first)) return Confirm::LeaderFailed;
  if (!OpenAsScanned(member, dirs, second)) return Confirm::MemberFailed;
  uint64_t done = 0;
  while (done < size) {
    if (stop.load(std::memory_order_relaxed)) return Confirm::Stopped;
    const size_t want = static_cast<size_t>(size - done < kStreamBytes ? size - done : kStreamBytes);
    if (!ReadExactly(first, buffers.a.data(), want)) return Confirm::LeaderFailed;
    if (!ReadExactly(second, buffers.b.data(), want)) return Confirm::MemberFailed;
    if (std::memcmp(buffers.a.data(), buffers.b.data(), want) != 0) return Confirm::Differ;
    done += want;
  }
  if (!StillScannedLength(first, size)) return Confirm::LeaderFailed;
  if (!StillScannedLength(second, size)) return Confirm::MemberFailed;
  return Confirm::Equal;
}

}  // namespace dups

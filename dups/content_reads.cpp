#include "dups/content_reads.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <span>

#include "host/dirs.h"
#include "host/errors.h"
#include "host/files.h"
#include "host/limits.h"

namespace dups {

namespace {

constexpr size_t kStreamBytes = 32 * 1024;
constexpr size_t kFloorBytes = 2 * kEdgeBlock + 1;  // EdgeHash reads one byte past both blocks

[[noreturn]] void HandlesRanShort() { throw HandlesShort{}; }

Hash128 ToHash(XXH128_hash_t h) { return {h.low64, h.high64}; }

// Reads exactly `bytes`; false on an error or when the file ended early.
bool ReadExactly(host::File& file, uint8_t* data, size_t bytes) {
  return file.Read(std::span<uint8_t>(data, bytes)) == static_cast<long>(bytes);
}

// True when the file still has the length scanned: one that grew or shrank while
// it was read is not taken as equal to anything.
bool StillScannedLength(const host::File& file, uint64_t size) { return file.Length() == size; }

}  // namespace

Hash128 ToHash128(const uint8_t* data, size_t bytes) { return ToHash(XXH3_128bits(data, bytes)); }

ReadBuffers::ReadBuffers() {
  for (size_t bytes = kStreamBytes;; bytes /= 2) {
    if (bytes < kFloorBytes) bytes = kFloorBytes;
    try {
      a.resize(bytes);
      b.resize(bytes);
      return;
    } catch (const std::bad_alloc&) {
      ReadBytes().swap(a);
      ReadBytes().swap(b);
      if (bytes == kFloorBytes) throw;
    }
  }
}

bool ReadBuffers::Shrink() {
  if (a.size() <= kFloorBytes) return false;
  const size_t bytes = std::max(kFloorBytes, a.size() / 2);
  // Released first: the smaller ones are taken from what was given back.
  ReadBytes().swap(a);
  ReadBytes().swap(b);
  a.resize(bytes);
  b.resize(bytes);
  return true;
}

// The records lie at a fixed stride in memory, which a plain remainder would
// map onto a few shards only: the address is mixed first.
DirCache::Shard& DirCache::ShardOf(const DirRef* directory) {
  const uint64_t mixed = uint64_t(reinterpret_cast<uintptr_t>(directory)) * 0x9e3779b97f4a7c15u;
  return shards_[(mixed >> 32) % shardCount_];
}

DirCache::DirCache() {
  const size_t handles = std::max<size_t>(1, host::HandleBudget() / 4);
  shardCount_ = std::clamp<size_t>(handles / 8, 1, kShards);
  perShard_ = std::max<size_t>(handles / shardCount_, 1);
}

void DirCache::Clear() { ClearPart(0, 1); }

void DirCache::ClearPart(size_t part, size_t parts) {
  for (size_t k = part; k < shardCount_; k += parts) {
    std::unordered_map<const DirRef*, Handle> closing;  // closed after the lock
    std::lock_guard<std::mutex> lock(shards_[k].mutex);
    closing.swap(shards_[k].handles);
    shards_[k].order.clear();
  }
}

// A directory is opened in one step from the nearest directory of its chain
// that is open already (else from its drive's root), never following a link, so
// a miss costs one short open however deep the directory lies.
DirCache::Handle DirCache::Open(const DirRef* directory) {
  std::vector<std::string_view> names;
  const DirRef* base = directory;
  Handle held;
  for (; base->parent != nullptr; base = base->parent) {
    names.push_back(base->name);
    if ((held = Peek(base->parent))) {
      base = base->parent;
      break;
    }
  }
  if (names.empty()) return std::make_shared<host::DirHandle>(host::OpenDriveRoot(base->drive));
  std::reverse(names.begin(), names.end());
  if (!held) held = Get(base);
  if (!held) return nullptr;
  return std::make_shared<host::DirHandle>(host::OpenDirectoryBelow(*held, names));
}

DirCache::Handle DirCache::Peek(const DirRef* directory) {
  Shard& shard = ShardOf(directory);
  std::lock_guard<std::mutex> lock(shard.mutex);
  auto it = shard.handles.find(directory);
  return it == shard.handles.end() ? nullptr : it->second;
}

DirCache::Handle DirCache::Get(const DirRef* directory) {
  Shard& shard = ShardOf(directory);
  {
    std::lock_guard<std::mutex> lock(shard.mutex);
    auto it = shard.handles.find(directory);
    if (it != shard.handles.end()) return it->second;
  }
  Handle handle = Open(directory);
  if (!handle || !handle->valid()) {
    if (host::IsHandleShortage(host::LastHostError())) HandlesRanShort();
    return nullptr;
  }
  std::vector<Handle> evicted;  // closed after the lock is given back
  std::lock_guard<std::mutex> lock(shard.mutex);
  auto [it, added] = shard.handles.emplace(directory, handle);
  if (!added) return it->second;
  shard.order.push_back(directory);
  while (shard.order.size() > perShard_) {
    auto old = shard.handles.find(shard.order.front());
    evicted.push_back(std::move(old->second));
    shard.handles.erase(old);
    shard.order.pop_front();
  }
  return handle;
}

LocalDirs::LocalDirs(DirCache& shared)
    : capacity_(std::clamp<size_t>(host::HandleBudget() / 64, 1, 16)), shared_(shared) {}

void LocalDirs::Clear() {
  recent_.clear();
  next_ = 0;
}

DirCache::Handle LocalDirs::Get(const DirRef* directory) {
  for (const auto& [key, handle] : recent_) {
    if (key == directory) return handle;
  }
  DirCache::Handle handle = shared_.Get(directory);
  // A failure is not remembered, so the next file of that directory tries the open again.
  if (!handle) return handle;
  if (recent_.size() < capacity_) {
    recent_.emplace_back(directory, handle);
  } else {
    // Once full, the list is a ring: with a capacity of 3, slots 0, 1, 2 and then 0 again are
    // overwritten.
    recent_[next_] = {directory, handle};
    next_ = (next_ + 1) % capacity_;
  }
  return handle;
}

bool OpenAsScanned(const FileRef& ref, LocalDirs& dirs, host::File& file) {
  const DirCache::Handle dir = dirs.Get(ref.directory);
  if (!dir) return false;
  if (!host::OpenDirectoryFile(*dir, ref.name, file)) {
    if (host::IsHandleShortage(host::LastHostError())) HandlesRanShort();
    return false;
  }
  const host::FileIdentity now = file.Identity();
  if (now.device == ref.expected.device && now.inode == ref.expected.inode &&
      now.size == ref.expected.size) {
    return true;
  }
  file.Close();
  return false;
}

bool EdgeHash(host::File& file, uint64_t size, ReadBuffers& buffers, Hash128& out) {
  uint8_t* data = buffers.a.data();
  const size_t first = static_cast<size_t>(size < kEdgeBlock ? size : kEdgeBlock);
  size_t last = 0;
  if (size > kEdgeBlock)
    last = static_cast<size_t>(size - kEdgeBlock < kEdgeBlock ? size - kEdgeBlock : kEdgeBlock);
  // When the two blocks cover the whole file, the last read asks for one byte
  // more: getting it means the file grew, so no separate length check is needed.
  const bool whole = first + last == size;
  const size_t firstAsk = whole && last == 0 ? first + 1 : first;
  if (file.ReadAtLeast(std::span<uint8_t>(data, firstAsk), 0, first) != static_cast<long>(first))
    return false;
  if (last > 0) {
    const size_t lastAsk = whole ? last + 1 : last;
    if (file.ReadAtLeast(std::span<uint8_t>(data + first, lastAsk), size - last, last) !=
        static_cast<long>(last)) {
      return false;
    }
  }
  if (!whole && !StillScannedLength(file, size)) return false;
  out = ToHash(XXH3_128bits(data, first + last));
  return true;
}

bool HashWhole(host::File& file, uint64_t size, ReadBuffers& buffers, const ReadStop& stop,
               Hash128& out) {
  XXH3_state_t* state = XXH3_createState();
  if (state == nullptr) throw std::bad_alloc();
  XXH3_128bits_reset(state);
  uint64_t done = 0;
  bool ok = true;
  const size_t chunk = buffers.a.size();
  while (ok && done < size) {
    const size_t want = static_cast<size_t>(size - done < chunk ? size - done : chunk);
    ok = !stop() && ReadExactly(file, buffers.a.data(), want);
    if (ok) XXH3_128bits_update(state, buffers.a.data(), want);
    done += want;
  }
  if (ok) ok = StillScannedLength(file, size);
  if (ok) out = ToHash(XXH3_128bits_digest(state));
  XXH3_freeState(state);
  return ok;
}

bool FullHash(const FileRef& ref, LocalDirs& dirs, uint64_t size, ReadBuffers& buffers,
              const ReadStop& stop, Hash128& out) {
  host::File file;
  return OpenAsScanned(ref, dirs, file) && HashWhole(file, size, buffers, stop, out);
}

bool CompareSideBySide(std::span<host::File> files, uint64_t begin, uint64_t end, uint64_t size,
                       ReadBytes& bytes, size_t chunk, const ReadStop& stop,
                       std::vector<int32_t>& labels) {
  // The files still alike, part by part, each part in file order; a file
  // alone is settled and no longer read.
  std::vector<std::vector<uint32_t>> parts(1), next;
  for (uint32_t m = 0; m < files.size(); ++m)
    if (labels[m] >= 0) parts[0].push_back(m);
  if (parts[0].size() < 2) parts.clear();
  for (const auto& part : parts)
    for (uint32_t m : part) labels[m] = int32_t(part[0]);
  // Each file's block is read into the first free slot and compared with the
  // blocks of the part's files that differed from those before them, so that
  // the bytes in use stay few (a slot for each such file, and one).
  std::vector<uint32_t> firsts;  // of the part: files that differ from all before them
  std::vector<std::vector<uint32_t>> alike;
  for (uint64_t at = begin; at < end && !parts.empty(); at += chunk) {
    if (stop()) return false;
    const size_t want = size_t(std::min<uint64_t>(chunk, end - at));
    next.clear();
    for (const auto& part : parts) {
      firsts.clear();
      alike.clear();
      for (uint32_t m : part) {
        const size_t slot = firsts.size();
        if (bytes.size() < (slot + 1) * chunk) bytes.resize((slot + 1) * chunk);
        uint8_t* block = bytes.data() + slot * chunk;
        if (files[m].ReadAt(std::span<uint8_t>(block, want), at) != long(want)) {
          labels[m] = kUnreadable;
          continue;
        }
        size_t k = 0;
        while (k < firsts.size() && std::memcmp(bytes.data() + k * chunk, block, want) != 0) ++k;
        if (k == firsts.size()) {
          firsts.push_back(m);
          alike.emplace_back();
        }
        alike[k].push_back(m);
      }
      for (auto& same : alike) {
        for (uint32_t m : same) labels[m] = int32_t(same[0]);
        if (same.size() >= 2) next.push_back(std::move(same));
      }
    }
    parts.swap(next);
  }
  for (const auto& part : parts)
    for (uint32_t m : part)
      if (!StillScannedLength(files[m], size)) labels[m] = kUnreadable;
  return true;
}

Confirm ConfirmSame(const FileRef& leader, const FileRef& member, LocalDirs& dirs, uint64_t size,
                    ReadBuffers& buffers, const ReadStop& stop) {
  host::File first, second;
  if (!OpenAsScanned(leader, dirs, first)) return Confirm::LeaderFailed;
  if (!OpenAsScanned(member, dirs, second)) return Confirm::MemberFailed;
  const size_t chunk = std::min(buffers.a.size(), buffers.b.size());
  uint64_t done = 0;
  while (done < size) {
    if (stop()) return Confirm::Stopped;
    const size_t want = static_cast<size_t>(size - done < chunk ? size - done : chunk);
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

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

bool OpenAsScanned(const FileRef& ref, platform::File& file) {
  if (!platform::OpenForReading(ref.path, file)) return false;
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

bool FullHash(const FileRef& ref, uint64_t size, ReadBuffers& buffers,
              const std::atomic<bool>& stop, Hash128& out) {
  platform::File file;
  if (!OpenAsScanned(ref, file)) return false;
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

Confirm ConfirmSame(const FileRef& leader, const FileRef& member, uint64_t size,
                    ReadBuffers& buffers, const std::atomic<bool>& stop) {
  platform::File first, second;
  if (!OpenAsScanned(leader, first)) return Confirm::LeaderFailed;
  if (!OpenAsScanned(member, second)) return Confirm::MemberFailed;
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

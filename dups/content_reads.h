#pragma once
// What a worker thread does with one file of a size run: open it as the scan saw
// it, hash its first and last blocks or its whole contents, compare two files
// byte for byte. Nothing here touches the tables or the screen.
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/host.h"

namespace dups {

// A listed file as the grouping needs it, prepared on the main thread.
struct FileRef {
  platform::HostPath path;
  platform::FileIdentity expected;  // device, inode and size from the scan
};

struct Hash128 {
  uint64_t low = 0, high = 0;
  auto operator<=>(const Hash128&) const = default;
};

// The first and the last block hashed; files up to twice the block are read
// whole, so for them this is the hash of the whole contents.
constexpr uint64_t kEdgeBlock = 4096;
constexpr uint64_t kEdgeCovers = 2 * kEdgeBlock;

// Per-worker read buffers.
struct ReadBuffers {
  std::vector<uint8_t> a, b;
  ReadBuffers();
};

// Opens the file through its chain and checks that it is still the file scanned
// (same device, inode and size).
bool OpenAsScanned(const FileRef& ref, platform::File& file);
// Hashes the first and last blocks of an open file; false on a read error or a
// short read (the file changed).
bool EdgeHash(platform::File& file, uint64_t size, ReadBuffers& buffers, Hash128& out);
// Opens and hashes the whole contents; false when it cannot, or `stop` was set.
bool FullHash(const FileRef& ref, uint64_t size, ReadBuffers& buffers,
              const std::atomic<bool>& stop, Hash128& out);

enum class Confirm { Equal, Differ, LeaderFailed, MemberFailed, Stopped };
// Opens both files and compares them byte for byte.
Confirm ConfirmSame(const FileRef& leader, const FileRef& member, uint64_t size,
                    ReadBuffers& buffers, const std::atomic<bool>& stop);

}  // namespace dups

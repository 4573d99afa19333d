#pragma once
// What a worker thread does with one file of a size run: open it as the scan saw
// it, hash its first and last blocks or its whole contents, compare two files
// byte for byte. Nothing here touches the tables or the screen.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/dirs.h"
#include "host/files.h"

namespace dups {

// A directory of a listed file: its name and its parent's record, so that a
// worker can reach it from the drive's root; the root record has no parent.
// The content pass keeps every record until its workers have stopped.
struct DirRef {
  const DirRef* parent = nullptr;
  std::string name;
  int drive = -1;
};

// A listed file as the grouping needs it, prepared on the main thread. The
// name lies in its run's block of names, so a file costs no allocation.
struct FileRef {
  const DirRef* directory = nullptr;
  const char* name = nullptr;
  host::FileIdentity expected;  // device, inode and size from the scan
};

// Directory handles shared by the workers, so that opening a file costs one
// open of the file instead of one per directory of its chain. Every directory is
// reached from the drive's root without following a link, as the scan reached
// it; the oldest handles are closed when too many are open. Sharded, so that the
// workers seldom wait for each other.
class DirCache {
 public:
  using Handle = std::shared_ptr<host::DirHandle>;
  DirCache();
  Handle Get(const DirRef* directory);
  // Closes every handle no worker holds at the moment (the host ran out).
  void Clear();
  // The same for every `parts`-th shard from `part` on: workers that stop
  // close the handles together.
  void ClearPart(size_t part, size_t parts);
  // The most handles it keeps open.
  size_t Capacity() const { return perShard_ * shardCount_; }

 private:
  static constexpr size_t kShards = 16;
  // A quarter of the handle budget, spread over as many shards as hold eight
  // each (one at the least).
  size_t shardCount_ = kShards;
  size_t perShard_;
  Handle Open(const DirRef* directory);
  Handle Peek(const DirRef* directory);  // the handle if one is open, without opening
  struct Shard {
    std::mutex mutex;
    std::unordered_map<const DirRef*, Handle> handles;
    std::deque<const DirRef*> order;
  };
  Shard& ShardOf(const DirRef* directory);
  std::array<Shard, kShards> shards_;
};

// A worker's own most recent directory handles, in front of the shared ones.
class LocalDirs {
 public:
  explicit LocalDirs(DirCache& shared);
  DirCache::Handle Get(const DirRef* directory);
  // Lets go of the handles (an idle worker holds none).
  void Clear();

 private:
  size_t capacity_;  // 16, fewer under a small handle budget
  DirCache& shared_;
  std::vector<std::pair<const DirRef*, DirCache::Handle>> recent_;
  size_t next_ = 0;
};

struct Hash128 {
  uint64_t low = 0, high = 0;
  // NOLINTNEXTLINE(modernize-use-nullptr): clang-tidy 14 misreads the defaulted <=>
  auto operator<=>(const Hash128&) const = default;
};

// The hash of `bytes` bytes in memory, as EdgeHash hashes a file it reads whole.
Hash128 ToHash128(const uint8_t* data, size_t bytes);

// The first and the last block hashed; files up to twice the block are read
// whole, so for them this is the hash of the whole contents.
constexpr uint64_t kEdgeBlock = 4096;
constexpr uint64_t kEdgeCovers = 2 * kEdgeBlock;

// Bytes that files are read into start on a cache line: the kernel copies
// from its pages to a place a few bytes past the start of a page at a quarter
// of its speed. They are not cleared when the block grows: every byte is read
// into before it is looked at, and clearing a block of a run's files costs as
// much as reading them.
template <class T>
struct LineAligned {
  using value_type = T;
  static constexpr std::align_val_t kLine{64};
  LineAligned() = default;
  template <class U>
  explicit LineAligned(const LineAligned<U>& /*other*/) {}
  T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kLine)); }
  void deallocate(T* p, size_t /*n*/) { ::operator delete(p, kLine); }
  template <class U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  bool operator==(const LineAligned& /*other*/) const { return true; }
};
using ReadBytes = std::vector<uint8_t, LineAligned<uint8_t>>;

// Per-worker read buffers. Under memory pressure they shrink, halving down to
// a floor that still holds the first and last blocks of a file together.
struct ReadBuffers {
  ReadBytes a, b;
  ReadBuffers();  // the largest size the host grants; std::bad_alloc below the floor
  // Halves both buffers; false when they are at the floor already.
  bool Shrink();
};

// What a long read looks at between its blocks: the engine's stop flag and,
// where the reads run on the thread that keeps the screen live, a check of the
// keyboard now and then (true: stop).
class ReadStop {
 public:
  explicit ReadStop(const std::atomic<bool>& flag, std::function<bool()> poll = {})
      : flag_(flag), poll_(std::move(poll)) {}
  bool operator()() const { return flag_.load(std::memory_order_relaxed) || (poll_ && poll_()); }

 private:
  const std::atomic<bool>& flag_;
  std::function<bool()> poll_;
};

// Thrown by the reads when the host has no file handle left (EMFILE, ENFILE):
// the file is not unreadable, the worker has to wait for handles and retry.
struct HandlesShort {};

// Opens the file through its chain and checks that it is still the file scanned
// (same device, inode and size). Throws HandlesShort when no handle was left.
bool OpenAsScanned(const FileRef& ref, LocalDirs& dirs, host::File& file);
// Hashes the first and last blocks of an open file; false on a read error or a
// short read (the file changed).
bool EdgeHash(host::File& file, uint64_t size, ReadBuffers& buffers, Hash128& out);
// Hashes the whole contents of an open file at its start; false on a read error,
// a changed length, or when `stop` was set.
bool HashWhole(host::File& file, uint64_t size, ReadBuffers& buffers, const ReadStop& stop,
               Hash128& out);
// Opens and hashes the whole contents; false when it cannot, or `stop` was set.
bool FullHash(const FileRef& ref, LocalDirs& dirs, uint64_t size, ReadBuffers& buffers,
              const ReadStop& stop, Hash128& out);

// Open files of one length compared byte for byte side by side over the bytes
// [begin, end), each read once, `chunk` bytes at a time (held in `bytes`).
// labels[m] comes in as 0 or more for a file to compare, or kUnreadable for one
// that is not (it did not open); it goes out as the first file (by index) whose
// bytes equal its own over the range, itself when no other's do, or
// kUnreadable when the file could not be read or no longer has `size` bytes.
// A file that differs from all the others is read no further. False when
// `stop` was set (the labels then say nothing).
constexpr int32_t kUnreadable = -1;
bool CompareSideBySide(std::span<host::File> files, uint64_t begin, uint64_t end, uint64_t size,
                       ReadBytes& bytes, size_t chunk, const ReadStop& stop,
                       std::vector<int32_t>& labels);

enum class Confirm { Equal, Differ, LeaderFailed, MemberFailed, Stopped };
// Opens both files and compares them byte for byte.
Confirm ConfirmSame(const FileRef& leader, const FileRef& member, LocalDirs& dirs, uint64_t size,
                    ReadBuffers& buffers, const ReadStop& stop);

}  // namespace dups

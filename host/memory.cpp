#include "host/memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "host/internal.h"
#include "host/testing.h"

namespace host {

namespace {

// Address space only: pages are made usable as the block grows. A block never
// moves, so its size limits it; 4 GiB covers every 32-bit record offset.
constexpr size_t kFullReserve = size_t(4) << 30;
constexpr size_t kSmallestTry = size_t(16) << 20;

std::atomic<size_t> memoryLimit{0};
std::atomic<size_t> memoryInUse{0};

// Blocks from 128 KiB up are mapped on their own and unmapped when freed. glibc
// would raise that threshold to the largest such block freed so far, and from
// then on a phase's big scratch (a size run's groups, a sort's vectors) is
// taken from the heaps and stays there as idle pages through the phases after
// it, in each worker thread's heap; a threshold set once keeps it fixed.
const bool heapThresholdFixed = mallopt(M_MMAP_THRESHOLD, 128 * 1024) == 1;

size_t PageBytes() {
  static const size_t page = size_t(sysconf(_SC_PAGESIZE));
  return page;
}

size_t RoundUpToPage(size_t bytes) {
  size_t page = PageBytes();
  return (bytes + page - 1) / page * page;
}

// Counts `extra` bytes against the test limit; false when it would pass it.
bool ClaimMemory(size_t extra) {
  size_t used = memoryInUse.load();
  for (;;) {
    size_t limit = memoryLimit.load();
    if (limit != 0 && (used > limit || extra > limit - used)) return false;
    if (memoryInUse.compare_exchange_weak(used, used + extra)) return true;
  }
}

// Reserves the largest range that the host grants, down to `needed`: an
// address-space limit gets a smaller block rather than none, and leaves room
// for the other allocations (each try is a quarter of the one before).
// Under an address-space limit a block takes at most a quarter of it, so that
// thread stacks and the other allocations still find room (a block that may
// move grows past its reservation).
size_t AddressSpaceShare() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  return static_cast<size_t>(limit.rlim_cur / 4);
}

void* ReserveRange(size_t needed, size_t& reserved) {
  size_t tries[] = {std::max(kFullReserve, needed),
                    size_t(1) << 30,
                    size_t(256) << 20,
                    size_t(64) << 20,
                    kSmallestTry,
                    needed};
  const size_t share = AddressSpaceShare();
  for (size_t bytes : tries) {
    if (bytes < needed || (bytes > share && bytes != needed)) continue;
    // PROT_NONE private pages are not charged until made writable, so a
    // strict overcommit policy refuses the growth, not the reservation.
    void* base = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base != MAP_FAILED) {
      reserved = bytes;
      return base;
    }
  }
  return nullptr;
}

}  // namespace

ReservedBlock::~ReservedBlock() { Release(); }

bool ReservedBlock::Grow(size_t bytes) {
  if (bytes <= size_) return true;
  if (bytes > SIZE_MAX - PageBytes()) return false;
  if (!ClaimMemory(bytes - size_)) return false;
  size_t wanted = RoundUpToPage(bytes);
  if (base_ == nullptr) {
    void* base = ReserveRange(wanted, reserved_);
    base_ = static_cast<uint8_t*>(base);
  }
  size_t committed = RoundUpToPage(size_);
  bool fits = base_ != nullptr && (wanted <= reserved_ || (mayMove_ && MoveLarger(wanted)));
  if (!fits || (wanted > committed &&
                mprotect(base_ + committed, wanted - committed, PROT_READ | PROT_WRITE) != 0)) {
    memoryInUse -= bytes - size_;
    return false;
  }
  // Fresh pages are zero; the tail of the last page in use may hold old bytes.
  std::memset(base_ + size_, 0, std::min(committed, bytes) - size_);
  size_ = bytes;
  return true;
}

// The reservation is used up: the block is remapped to a larger one, half as
// large again when the host grants that, else just what is wanted. The kernel
// counts only the growth against an address-space limit, never the old and
// the new block together, so the block grows as far as the limit allows.
bool ReservedBlock::MoveLarger(size_t wanted) {
  // One mapping to remap: the unused end of the reservation is made usable
  // too (untouched pages cost no memory until written).
  const size_t committed = RoundUpToPage(size_);
  if (reserved_ > committed &&
      mprotect(base_ + committed, reserved_ - committed, PROT_READ | PROT_WRITE) != 0)
    return false;
  const size_t larger = RoundUpToPage(std::max(wanted, reserved_ + reserved_ / 2));
  for (size_t bytes : {larger, wanted}) {
    void* moved = mremap(base_, reserved_, bytes, MREMAP_MAYMOVE);
    if (moved != MAP_FAILED) {
      base_ = static_cast<uint8_t*>(moved);
      reserved_ = bytes;
      return true;
    }
  }
  return false;
}

void ReservedBlock::Release() {
  if (base_ != nullptr) munmap(base_, reserved_);
  memoryInUse -= size_;
  base_ = nullptr;
  reserved_ = size_ = 0;
}

void SetMemoryLimit(size_t bytes) { memoryLimit = bytes; }

namespace {

std::mutex endBlocksMutex;
// One at the end of each left arena; those still held when the program ends are
// freed with it, so that no block is left unowned.
struct EndBlocks : std::vector<void*> {
  EndBlocks() = default;
  EndBlocks(const EndBlocks&) = delete;
  EndBlocks& operator=(const EndBlocks&) = delete;
  ~EndBlocks() { FreeAll(); }
  void FreeAll() {
    // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): taken by LeaveArenaForTrim
    for (void* block : *this) std::free(block);
    clear();
  }
} endBlocks;
// Walks that end without a trim (stopped, or in tests) take no more than these.
constexpr size_t kMostEndBlocks = 64;

}  // namespace

void ReleaseZeroPages(void* data, size_t bytes) {
  auto* const base = static_cast<uint8_t*>(data);
  const size_t page = PageBytes();
  const size_t misaligned = reinterpret_cast<uintptr_t>(base) % page;
  const size_t skip = misaligned == 0 ? 0 : page - misaligned;
  if (bytes <= skip) return;
  const size_t whole = (bytes - skip) / page * page;
  // Anonymous private pages dropped this way are zero-filled when touched.
  if (whole > 0) madvise(base + skip, whole, MADV_DONTNEED);
}

void LeaveArenaForTrim() {
  // Above the fast bins' sizes and below the mapping threshold: from the
  // arena's end, and a free that shrinks the arena.
  constexpr size_t kEndBlock = 96 * 1024;
  try {
    std::lock_guard lock(endBlocksMutex);
    if (endBlocks.size() >= kMostEndBlocks) return;
    endBlocks.reserve(endBlocks.size() + 1);
    // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): a block of the heap, not an object
    if (void* block = std::malloc(kEndBlock)) endBlocks.push_back(block);
  } catch (const std::bad_alloc&) {
  }
}

void ReturnFreeMemory() {
  malloc_trim(0);
  std::lock_guard lock(endBlocksMutex);
  endBlocks.FreeAll();
}

}  // namespace host

#include "host/memory.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

#include "host/testing.h"
#include "tests/harness/sanitizer.h"

namespace {

using host::ReservedBlock;

bool AllZero(const uint8_t* from, size_t n) {
  return std::all_of(from, from + n, [](uint8_t b) { return b == 0; });
}

TEST(ReservedBlock, GrowsInPlaceZeroFilledAndKeepsItsBytes) {
  ReservedBlock block;
  EXPECT_EQ(block.data(), nullptr);
  ASSERT_TRUE(block.Grow(16000));
  uint8_t* base = block.data();
  ASSERT_NE(base, nullptr);
  EXPECT_TRUE(AllZero(base, 16000));
  std::fill(base, base + 16000, uint8_t(0xAB));
  ASSERT_TRUE(block.Grow(32000));
  EXPECT_EQ(block.data(), base) << "the address never moves";
  EXPECT_EQ(block.size(), 32000u);
  EXPECT_EQ(base[15999], 0xAB);
  EXPECT_TRUE(AllZero(base + 16000, 16000));
  ASSERT_TRUE(block.Grow(size_t(64) << 20));
  EXPECT_EQ(block.data(), base);
  EXPECT_EQ(base[0], 0xAB);
  EXPECT_TRUE(block.Grow(100)) << "never smaller";
  EXPECT_EQ(block.size(), size_t(64) << 20);
  block.Release();
  EXPECT_EQ(block.data(), nullptr);
  EXPECT_EQ(block.size(), 0u);
}

using harness::kAddressSanitizer;

// The address space this process maps now (VmSize), in bytes.
size_t MappedBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::stoul(line.substr(7)) * 1024;
  return 0;
}

// What went wrong in the child below, by its exit code.
const char* const kLimitSteps[] = {"",
                                   "the limit could not be set",
                                   "the first growths were refused",
                                   "a fixed block grew past its reservation",
                                   "a movable block stopped growing",
                                   "a movable block lost its bytes",
                                   "a movable block's new bytes were not zero"};

// Under an address-space limit the first reservation is a quarter of the limit
// at most: a block that may move grows past it as far as the limit allows and
// keeps its bytes; one that may not stays within its reservation. In a child,
// so that the limit binds nothing else.
TEST(ReservedBlock, UnderAnAddressSpaceLimitAMovableBlockGrowsPastItsReservation) {
  if (kAddressSanitizer) GTEST_SKIP() << "built with AddressSanitizer";
  constexpr size_t kMiB = size_t(1) << 20;
  const size_t mapped = MappedBytes();
  ASSERT_GT(mapped, 0u);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{mapped + 96 * kMiB, RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(1);
    ReservedBlock fixed, movable(true);
    if (!fixed.Grow(16000) || !movable.Grow(16000)) _exit(2);
    std::fill(movable.data(), movable.data() + 16000, uint8_t(0xAB));
    // Past a quarter of the limit, whatever the process mapped before.
    if (fixed.Grow(limit.rlim_cur / 4 + kMiB)) _exit(3);
    for (size_t size = 32000; size <= 48 * kMiB; size *= 2) {
      const size_t before = movable.size();
      if (!movable.Grow(size)) _exit(4);
      const uint8_t* data = movable.data();
      if (data[0] != 0xAB || data[15999] != 0xAB || (before > 16000 && data[before - 1] != 7))
        _exit(5);
      if (!AllZero(data + before, size - before)) _exit(6);
      movable.data()[size - 1] = 7;
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  const int step = WEXITSTATUS(status);
  EXPECT_EQ(step, 0) << (step < 7 ? kLimitSteps[step] : "exit code unknown");
}

// Only the whole pages inside the zeroed range go back: the bytes around it,
// in the pages it shares with them, keep their values, and the range reads as
// zeros and takes new values, for ranges on and off page boundaries.
TEST(ReleaseZeroPages, TheRangeReadsAsZerosAndTheBytesAroundItStay) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  struct Case {
    size_t from, bytes;
  } cases[] = {{0, 8 * page}, {100, 6 * page + 123}, {page - 1, 2}, {3, page - 10}, {page, 0}};
  for (const Case& c : cases) {
    std::vector<uint8_t> block(10 * page, 0xAB);
    std::fill_n(block.begin() + static_cast<std::ptrdiff_t>(c.from), c.bytes, uint8_t(0));
    host::ReleaseZeroPages(block.data() + c.from, c.bytes);
    EXPECT_TRUE(AllZero(block.data() + c.from, c.bytes)) << c.from;
    EXPECT_TRUE(std::all_of(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(c.from),
                            [](uint8_t b) { return b == 0xAB; }))
        << c.from;
    EXPECT_TRUE(std::all_of(block.begin() + static_cast<std::ptrdiff_t>(c.from + c.bytes),
                            block.end(), [](uint8_t b) { return b == 0xAB; }))
        << c.from;
    std::fill_n(block.begin() + static_cast<std::ptrdiff_t>(c.from), c.bytes, uint8_t(7));
    EXPECT_TRUE(std::all_of(block.begin() + static_cast<std::ptrdiff_t>(c.from),
                            block.begin() + static_cast<std::ptrdiff_t>(c.from + c.bytes),
                            [](uint8_t b) { return b == 7; }))
        << c.from;
  }
}

// The limit is process-wide: it goes back to none however the test ends.
class MemoryLimit : public ::testing::Test {
 protected:
  void TearDown() override { host::SetMemoryLimit(0); }
};

TEST_F(MemoryLimit, RefusesGrowthAcrossBlocks) {
  ReservedBlock pool, index;
  host::SetMemoryLimit(40000);
  ASSERT_TRUE(pool.Grow(16000));
  ASSERT_TRUE(pool.Grow(32000));
  pool.data()[100] = 7;
  EXPECT_FALSE(pool.Grow(48000));
  EXPECT_EQ(pool.size(), 32000u) << "a refused growth leaves the block as it was";
  EXPECT_EQ(pool.data()[100], 7);
  EXPECT_FALSE(index.Grow(8001)) << "the limit counts every block";
  EXPECT_TRUE(index.Grow(8000));
  pool.Release();
  EXPECT_TRUE(index.Grow(40000)) << "released bytes count no more";
  host::SetMemoryLimit(0);
  EXPECT_TRUE(pool.Grow(48000));
}

}  // namespace

/*
 * Checks that a reserved block grows without moving, hands out its new bytes as zeros and gives
 * everything back on release, and that one process-wide limit bounds the sum of the blocks' sizes.
 * The tests write marks into a block and read them back after a further growth, granted or
 * refused.
 */
#include "platform/host_memory.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/host_testing.h"

namespace {

using platform::ReservedBlock;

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

// The limit is process-wide: it goes back to none however the test ends.
class MemoryLimit : public ::testing::Test {
 protected:
  void TearDown() override { platform::SetMemoryLimit(0); }
};

TEST_F(MemoryLimit, RefusesGrowthAcrossBlocks) {
  ReservedBlock pool, index;
  platform::SetMemoryLimit(40000);
  ASSERT_TRUE(pool.Grow(16000));
  ASSERT_TRUE(pool.Grow(32000));
  pool.data()[100] = 7;
  EXPECT_FALSE(pool.Grow(48000));
  EXPECT_EQ(pool.size(), 32000u) << "a refused growth leaves the block as it was";
  EXPECT_EQ(pool.data()[100], 7);
  // The pool still holds 32000 of the 40000, so 8001 more would make 40001, while 8000 lands
  // exactly on the limit and is granted.
  EXPECT_FALSE(index.Grow(8001)) << "the limit counts every block";
  EXPECT_TRUE(index.Grow(8000));
  pool.Release();
  // With the pool's 32000 bytes given back, this block alone may fill the limit.
  EXPECT_TRUE(index.Grow(40000)) << "released bytes count no more";
  platform::SetMemoryLimit(0);
  EXPECT_TRUE(pool.Grow(48000));
}

}  // namespace

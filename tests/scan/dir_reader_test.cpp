// The readers that list directories ahead of the walk: whatever their number
// and however tight their bounds, the walk gets every listing it asks for, in
// its own order, and dropped subtrees are never waited for.
#include "scan/dir_reader.h"

#include <random>
#include <string>
#include <vector>

#include "host/dirs.h"
#include "tests/scan/scan_fixture.h"

namespace scantest {
namespace {

// Readers that leave nothing out.
const scan::Filters kNoFilters;

using scan::detail::DirectoryReader;
using scan::detail::Listing;

// Names in the order a depth-first walk meets them; every `skipEvery`-th
// subdirectory is dropped unread (0 = none).
void Consume(DirectoryReader& reader, Listing listing, const std::string& path, int skipEvery,
             int& seen, std::vector<std::string>& out) {
  size_t next = 0;
  for (const host::HostEntry& entry : listing.entries) {
    if (!reader.Walkable(entry)) {
      out.push_back(path + entry.name);
      continue;
    }
    const scan::detail::ListingId id = listing.subdirectories.at(next++);
    if (skipEvery != 0 && ++seen % skipEvery == 0) {
      reader.Skip({id});
      continue;
    }
    out.push_back(path + entry.name + "/");
    Consume(reader, reader.Take(id), path + entry.name + "/", skipEvery, seen, out);
  }
}

std::vector<std::string> WalkWith(int workers, scan::detail::ReadAhead bounds, int skipEvery) {
  DirectoryReader reader(kNoFilters, 2, {}, false, workers, bounds);
  std::vector<std::string> out;
  int seen = 0;
  Consume(reader, reader.Take(reader.Start()), "", skipEvery, seen, out);
  return out;
}

class DirReaderTest : public ScanTest {
 protected:
  void SetUp() override {
    ScanTest::SetUp();
    std::mt19937 random(42);
    std::vector<std::string> dirs{""};
    for (int i = 0; i < 300; ++i) {
      const std::string& parent = dirs[random() % dirs.size()];
      dirs.push_back((parent.empty() ? "" : parent + "/") + "d" + std::to_string(i));
      tree.Dir(dirs.back());
    }
    for (int i = 0; i < 600; ++i) {
      const std::string& dir = dirs[random() % dirs.size()];
      tree.File((dir.empty() ? "" : dir + "/") + "f" + std::to_string(i), "");
    }
    Map({{"C:", ""}});
  }
};

TEST_F(DirReaderTest, TightBoundsAndManyReadersGiveTheSequentialListings) {
  for (int skip : {0, 3}) {
    const std::vector<std::string> expected = WalkWith(0, {}, skip);
    ASSERT_EQ(expected.size() == 900u, skip == 0);  // 300 directories, 600 files
    for (int run = 0; run < 10; ++run) {
      SCOPED_TRACE(run);
      EXPECT_EQ(WalkWith(4, {2, 10, 2}, skip), expected);
      EXPECT_EQ(WalkWith(3, {1, 1, 1}, skip), expected);
      EXPECT_EQ(WalkWith(8, {}, skip), expected);
    }
  }
}

TEST_F(DirReaderTest, AWalkStoppedEarlyLeavesNoReaderWaiting) {
  for (int run = 0; run < 20; ++run) {
    DirectoryReader reader(kNoFilters, 2, {}, false, 4, {3, 20, 3});
    Listing root = reader.Take(reader.Start());
    ASSERT_FALSE(root.subdirectories.empty());
    Listing first = reader.Take(root.subdirectories.front());
    EXPECT_TRUE(first.opened);
    // Destroyed here with most of the tree queued, read or being read.
  }
}

}  // namespace
}  // namespace scantest

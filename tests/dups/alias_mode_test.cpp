#include "dups/alias_mode.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "host/cpus.h"
#include "host/files.h"
#include "host/testing.h"
#include "tests/dups/dups_fixture.h"
#include "tests/dups/exchange_passes.h"
#include "ui/drive_stats.h"
#include "ui/screen.h"

namespace dupstest {
namespace {

namespace fs = std::filesystem;

using AliasMode = DupsTest;

// `size` bytes of a pattern; `variant` changes one byte near the start, the
// middle or the end, so that files of one size differ early, inside or late.
std::string Contents(size_t size, int variant) {
  std::string data(size, '\0');
  for (size_t k = 0; k < size; ++k) data[k] = static_cast<char>((k * 131 + size) % 251);
  if (size == 0 || variant == 0) return data;
  const size_t where = variant == 1 ? size - 1 : variant == 2 ? 0 : size / 2;
  data[where] = static_cast<char>(data[where] ^ (0x40 + variant));
  return data;
}

bool Identical(const std::string& first, const std::string& second, AliasMode& t) {
  t.tree.File("x/first", first);
  t.tree.File("x/second", second);
  host::HostPath a{2, {"x", "first"}}, b{2, {"x", "second"}};
  host::File fa, fb;
  EXPECT_TRUE(host::OpenForReading(a, fa));
  EXPECT_TRUE(host::OpenForReading(b, fb));
  const dups::Comparison found = dups::CompareContents(fa, fb);
  EXPECT_TRUE(found == dups::Comparison::Same || found == dups::Comparison::Different);
  return found == dups::Comparison::Same;
}

TEST_F(AliasMode, FilesIdenticalComparesTheWholeContents) {
  struct Case {
    const char* what;
    std::string first, second;
    bool identical;
  } cases[] = {
      {"two empty files", "", "", true},
      {"511 bytes differing in the last", Contents(511, 0), Contents(511, 1), false},
      {"512 bytes equal", Contents(512, 0), Contents(512, 0), true},
      {"100000 bytes differing in the last", Contents(100000, 0), Contents(100000, 1), false},
      {"100000 bytes equal", Contents(100000, 0), Contents(100000, 0), true},
      {"one ends first", Contents(16512, 0), Contents(16512, 0) + "x", false},
      {"first block differs", Contents(3000, 0), Contents(3000, 2), false},
  };
  for (const Case& c : cases) EXPECT_EQ(Identical(c.first, c.second, *this), c.identical) << c.what;
}

TEST_F(AliasMode, FilesIdenticalWithAFileNotOpen) {
  tree.File("a", "abc");
  host::File open, closed;
  ASSERT_TRUE(host::OpenForReading({2, {"a"}}, open));
  EXPECT_FALSE(dups::FilesIdentical(open, closed));
  EXPECT_EQ(dups::CompareContents(open, closed), dups::Comparison::NotOpen);
  EXPECT_FALSE(dups::FilesIdentical(closed, open));
  EXPECT_EQ(dups::CompareContents(closed, open), dups::Comparison::NotOpen);
}

// The grouping loop as it is described, opening and comparing every candidate
// with its leader. Also gives the directory whose path was shown last.
std::string LiteralIdentifyByContents(scan::Catalog& catalog) {
  std::vector<scan::Offset>& index = catalog.Tables.FileIndex;
  const uint32_t n = static_cast<uint32_t>(index.size());
  catalog.Tables.DuplicateCount = 0;
  catalog.Tables.GroupCount = 0;
  for (scan::Offset file : index) scan::SetFileGroup(file, 0);
  auto size = [&](uint32_t k) { return scan::FileSize(index[k]); };
  auto append = [&catalog](uint32_t position) {
    catalog.Tables.DuplicateList[catalog.Tables.DuplicateCount++] = position;
  };
  std::string shown;
  uint32_t i = 0, j = 1;
  while (j < n) {
    if (size(i) != size(j)) {
      ++i;
      ++j;
      continue;
    }
    shown = scan::DirectoryPath(scan::FileDirectory(index[i]));
    host::File leader;
    if (!host::OpenForReading(scan::FileHostPath(index[i]), leader)) {
      ++i;
      ++j;
      continue;
    }
    uint32_t p = i + 1;
    for (; j < n && size(j) == size(i); ++j) {
      shown = scan::DirectoryPath(scan::FileDirectory(index[j]));
      host::File candidate;
      if (!host::OpenForReading(scan::FileHostPath(index[j]), candidate)) continue;
      if (dups::FilesIdentical(leader, candidate)) {
        if (scan::FileGroup(index[i]) == 0) {
          append(i);
          scan::SetFileGroup(index[i], ++catalog.Tables.GroupCount);
        }
        scan::SetFileGroup(index[j], catalog.Tables.GroupCount);
        if (j > p) std::swap(index[p], index[j]);
        append(p++);
      }
      leader.Seek(0);
    }
    ++i;
    while (i < n && scan::FileGroup(index[i]) != 0) ++i;
    j = i + 1;
  }
  // Names of one inode are one copy: a group the loop formed of one inode is no
  // group, and the others are numbered on from 1.
  uint32_t kept = 0, groups = 0;
  for (uint32_t first = 0, end = 0; first < catalog.Tables.DuplicateCount; first = end) {
    const scan::Offset head = index[catalog.Tables.DuplicateList[first]];
    bool twoInodes = false;
    for (end = first + 1; end < catalog.Tables.DuplicateCount; ++end) {
      const scan::Offset file = index[catalog.Tables.DuplicateList[end]];
      if (scan::FileGroup(file) != scan::FileGroup(head)) break;
      twoInodes |=
          scan::FileInode(file) != scan::FileInode(head) ||
          scan::DirDevice(scan::FileDirectory(file)) != scan::DirDevice(scan::FileDirectory(head));
    }
    if (twoInodes) ++groups;
    for (uint32_t line = first; line < end; ++line) {
      const uint32_t position = catalog.Tables.DuplicateList[line];
      scan::SetFileGroup(index[position], twoInodes ? groups : 0);
      if (twoInodes) catalog.Tables.DuplicateList[kept++] = position;
    }
  }
  catalog.Tables.DuplicateCount = kept;
  catalog.Tables.GroupCount = groups;
  return shown;
}

struct Outcome {
  std::vector<scan::Offset> index;
  std::vector<uint32_t> groups, listed;
  uint32_t groupCount;
  bool operator==(const Outcome&) const = default;
};

Outcome Take(scan::Catalog& catalog) {
  return {catalog.Tables.FileIndex, DupsTest::IndexGroups(catalog),
          DupsTest::ListedPositions(catalog), catalog.Tables.GroupCount};
}

// The recorded files sorted by size, then grouped by the leader loop and by
// the pass from that same order: both must give the same index and groups.
void ExpectTheLeaderLoopsGrouping(scan::Catalog& catalog) {
  dups::SortBySize(catalog);
  const std::vector<scan::Offset> sorted = catalog.Tables.FileIndex;
  LiteralIdentifyByContents(catalog);
  const Outcome expected = Take(catalog);
  catalog.Tables.FileIndex = sorted;
  dups::IdentifyByContents(catalog);
  EXPECT_EQ(Take(catalog), expected);
}

// A random tree: sizes that collide, contents equal or differing early, in the
// middle or late, hard links, files that cannot be opened or vanish after the
// scan.
struct Fates {
  std::vector<std::string> unreadable, vanishing, linked;
};

void MakeFixture(std::mt19937& random, harness::TempTree& tree, Fates& fates) {
  const std::vector<size_t> palette = {0, 1, 100, 511, 512, 513, 4096, 8192, 8193, 16512, 40000};
  std::vector<size_t> sizes;
  for (int k = 1 + random() % 3; k >= 0; --k) sizes.push_back(palette[random() % palette.size()]);
  const char* dirs[] = {"", "a/", "b/c/", "d/"};
  std::vector<std::string> made;
  const int files = 2 + random() % 20;
  for (int f = 0; f < files; ++f) {
    const std::string rel = std::string(dirs[random() % 4]) + "f" + std::to_string(f);
    if (!made.empty() && random() % 6 == 0) {
      tree.Dir(fs::path(rel).parent_path().string());
      fs::create_hard_link(tree.Abs(made[random() % made.size()]), tree.Abs(rel));
    } else {
      tree.File(rel, Contents(sizes[random() % sizes.size()], static_cast<int>(random() % 4)));
    }
    made.push_back(rel);
    const unsigned fate = random() % 14;
    if (fate == 0) fates.unreadable.push_back(rel);
    if (fate == 1) fates.vanishing.push_back(rel);
    if (fate == 2) fates.linked.push_back(rel);
  }
  if (random() % 5 == 0 && fs::exists(tree.Abs("b/c"))) fates.unreadable.push_back("b/c");
}

// After the scan: files made unreadable (root still reads them), removed, or
// replaced by a symbolic link, which is never followed.
void ApplyFates(harness::TempTree& tree, const Fates& fates, fs::perms perms) {
  for (const std::string& rel : fates.vanishing) fs::remove(tree.Abs(rel));
  for (const std::string& rel : fates.linked) {
    if (!fs::exists(tree.Abs(rel))) continue;
    fs::rename(tree.Abs(rel), tree.Abs(rel + ".target"));
    fs::create_symlink(tree.Abs(rel + ".target"), tree.Abs(rel));
  }
  // Taken away children first and given back parents first: inside a directory
  // without permissions nothing can be reached, not even to give them back.
  std::vector<std::string> order = fates.unreadable;
  std::stable_sort(order.begin(), order.end(),
                   [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
  if (perms == fs::perms::none) std::reverse(order.begin(), order.end());
  for (const std::string& rel : order) {
    if (fs::exists(tree.Abs(rel))) fs::permissions(tree.Abs(rel), perms);
  }
}

TEST_F(AliasMode, GroupingMatchesTheLeaderLoopOnRandomTrees) {
  std::mt19937 random(31337);
  int exchanged = 0, grouped = 0;
  for (int round = 0; round < 250; ++round) {
    // Emptied, not replaced: the drive keeps the directory it opened at start-up.
    for (const auto& entry : fs::directory_iterator(tree.path())) fs::remove_all(entry.path());
    Fates fates;
    MakeFixture(random, tree, fates);
    Record();
    ApplyFates(tree, fates, fs::perms::none);
    std::shuffle(catalog.Tables.FileIndex.begin(), catalog.Tables.FileIndex.end(), random);
    dups::SortBySize(catalog);
    const std::vector<scan::Offset> sorted = catalog.Tables.FileIndex;
    const std::string shown = LiteralIdentifyByContents(catalog);
    const Outcome expected = Take(catalog);
    catalog.Tables.FileIndex = sorted;
    dups::IdentifyByContents(catalog);
    const Outcome got = Take(catalog);
    fates.vanishing.clear();
    fates.linked.clear();
    ApplyFates(tree, fates, fs::perms::owner_all);
    exchanged += expected.index != sorted;
    grouped += expected.groupCount >= 2;
    ASSERT_EQ(got.index, expected.index) << "round " << round;
    ASSERT_EQ(got.groups, expected.groups) << "round " << round;
    ASSERT_EQ(got.listed, expected.listed) << "round " << round;
    ASSERT_EQ(got.groupCount, expected.groupCount) << "round " << round;
    if (!shown.empty()) {
      ASSERT_EQ(WindowText(ui::Screen.MainWindow, 0, 13, 64), console::FitTextTail(shown, 64))
          << "round " << round;
    }
  }
  // The trees are rich enough to move files and to form several groups.
  EXPECT_GT(exchanged, 100);
  EXPECT_GT(grouped, 100);
}

TEST_F(AliasMode, TheWorkedRunOfThreeFilesOfOneSize) {
  // After the sort: P, Q, R of 10 bytes, then S of 20; P and R are identical.
  tree.File("p", "0123456789");
  tree.File("q", "abcdefghij");
  tree.File("r", "0123456789");
  tree.File("s", "01234567890123456789");
  Record();
  std::vector<scan::Offset> order(4);
  for (scan::Offset file : catalog.Tables.FileIndex) order[scan::FileName(file)[0] - 'p'] = file;
  catalog.Tables.FileIndex = order;
  dups::SortBySize(catalog);
  ASSERT_EQ(IndexNames(catalog), (std::vector<std::string>{"p", "q", "r", "s"}));
  dups::IdentifyByContents(catalog);
  EXPECT_EQ(IndexNames(catalog), (std::vector<std::string>{"p", "r", "q", "s"}));
  EXPECT_EQ(IndexGroups(catalog), (std::vector<uint32_t>{1, 1, 0, 0}));
  EXPECT_EQ(ListedPositions(catalog), (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(WindowText(ui::Screen.MainWindow, 3, 13, 6), "     2");
  EXPECT_NE(MessageText().find("Identifying duplicates by file contents"), std::string::npos);
  EXPECT_FALSE(console::WinVisible(ui::Screen.ProgressWindow));
  EXPECT_EQ(catalog.Tables.TaggedCount, 0);
}

// A run of empty files longer than the pieces the workers take at a time:
// files that vanish or become links before it is grouped (so that a later one
// leads, and the rest move), names of one inode, and files of another size,
// all grouped as the plain loop groups them.
TEST_F(AliasMode, AManyPieceRunOfEmptyFilesGroupsAsThePlainLoop) {
  const int files = 1300;
  const auto name = [](int k) { return "e/" + std::to_string(k % 7) + "/f" + std::to_string(k); };
  for (int k = 0; k < files; ++k) tree.File(name(k), "");
  for (int k = 0; k < 4; ++k) {
    tree.File("x" + std::to_string(k), "xyz");
    fs::create_hard_link(tree.Abs(name(5)), tree.Abs("link" + std::to_string(k)));
  }
  Record();
  for (int k = 0; k < files; k += 37) fs::remove(tree.Abs(name(k)));
  for (int k = 1; k < files; k += 101) {
    fs::rename(tree.Abs(name(k)), tree.Abs(name(k) + ".target"));
    fs::create_symlink(tree.Abs(name(k) + ".target"), tree.Abs(name(k)));
  }
  ExpectTheLeaderLoopsGrouping(catalog);
  EXPECT_EQ(catalog.Tables.GroupCount, 2u);
}

TEST_F(AliasMode, AFileChangedSinceTheScanIsInNoGroup) {
  tree.File("a", Contents(20000, 0));
  tree.File("b", Contents(20000, 0));
  tree.File("c", Contents(20000, 0));
  tree.File("d", "x");
  tree.File("e", "x");
  Record();
  dups::SortBySize(catalog);
  // c grows, e is replaced by another file of the same size and contents.
  tree.File("c", Contents(20000, 0) + "!");
  tree.File("e.new", "x");  // made while e still exists: another inode
  fs::rename(tree.Abs("e.new"), tree.Abs("e"));
  dups::IdentifyByContents(catalog);
  for (scan::Offset file : catalog.Tables.FileIndex) {
    const std::string name(scan::FileName(file));
    EXPECT_EQ(scan::FileGroup(file) != 0, name == "a" || name == "b") << name;
  }
}

// Small files of one size are opened, read and closed together, and a name is
// looked at again only where its bytes match another's: a file changed after
// the scan is still in no group however it changed, a FIFO put in a file's
// place is never read, and the unchanged copies beside it stay grouped.
// Through the kernel's ring and through the plain calls, which a run of a few
// files takes even where the ring is allowed.
TEST_F(AliasMode, SmallFilesChangedSinceTheScanAreInNoGroupAndAFifoIsNeverRead) {
  // Each change in a run of its own size, beside two or five copies that stay.
  const char* changes[] = {"grown", "shrunk", "copied", "rewritten", "fifo", "linked"};
  auto bytes = [](size_t k, char c) { return std::string(100 + k, c); };
  const std::vector<std::string> few = {"a", "b", "z"}, more = {"a", "b", "c", "d", "e", "z"};
  for (const auto& [names, ring] : std::vector<std::pair<std::vector<std::string>, bool>>{
           {few, true}, {few, false}, {more, true}, {more, false}}) {
    host::SetFileRingsAllowed(ring);
    fs::remove_all(tree.Abs("t"));
    for (size_t k = 0; k < std::size(changes); ++k)
      for (const std::string& name : names)
        tree.File("t/" + std::string(changes[k]) + "/" + name, bytes(k, 's'));
    Record();
    dups::SortBySize(catalog);
    tree.File("t/grown/z", bytes(0, 's') + "!");
    tree.File("t/shrunk/z", bytes(0, 's'));
    tree.File("t/copied/new", bytes(2, 's'));  // another inode with the same bytes
    fs::rename(tree.Abs("t/copied/new"), tree.Abs("t/copied/z"));
    tree.File("t/rewritten/new", bytes(3, 'o'));
    fs::rename(tree.Abs("t/rewritten/new"), tree.Abs("t/rewritten/z"));
    fs::remove(tree.Abs("t/linked/z"));  // a link to a copy is not the file scanned
    fs::create_symlink(tree.Abs("t/linked/a"), tree.Abs("t/linked/z"));
    fs::remove(tree.Abs("t/fifo/z"));
    ASSERT_EQ(mkfifo(tree.Abs("t/fifo/z").c_str(), 0644), 0);
    const int pipe = open(tree.Abs("t/fifo/z").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(pipe, 0);
    ASSERT_EQ(write(pipe, bytes(4, 's').data(), 104), 104);
    dups::IdentifyByContents(catalog);
    for (scan::Offset file : catalog.Tables.FileIndex) {
      const std::string name(scan::FileName(file));
      EXPECT_EQ(scan::FileGroup(file) != 0, name != "z")
          << scan::DirName(scan::FileDirectory(file)) << "/" << name << " ring " << ring
          << " files " << names.size();
    }
    char left[200];
    EXPECT_EQ(read(pipe, left, sizeof left), 104) << "ring " << ring << " files " << names.size();
    close(pipe);
  }
  host::SetFileRingsAllowed(true);
}

// Files whose edges agree are compared side by side, a large file's length in
// segments that several workers read at once: files that differ in any one
// segment are apart, the rest together, as the plain loop finds them.
TEST_F(AliasMode, LargeFilesComparedInSegmentsGroupAsThePlainLoop) {
  host::SetJobLimit(4);
  constexpr off_t kSize = 12 << 20;  // three segments of 4 MiB
  // Sparse files, alike but for one byte at `at` (none: -1).
  const auto sparse = [&](const std::string& name, off_t at) {
    tree.File(name, "");
    const int fd = open(tree.Abs(name).c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, kSize), 0);
    for (const off_t mark : {off_t(0), off_t(5 << 20), kSize - 1})
      ASSERT_EQ(pwrite(fd, "m", 1, mark), 1);
    if (at >= 0) {
      ASSERT_EQ(pwrite(fd, "d", 1, at), 1);
    }
    close(fd);
  };
  sparse("s/one", -1);
  sparse("s/two", -1);
  sparse("s/three", -1);
  sparse("s/first1", 1 << 20);  // the first segment differs, alike in the two files
  sparse("s/first2", 1 << 20);
  sparse("s/middle", 6 << 20);
  sparse("s/last", kSize - 5000);
  fs::create_hard_link(tree.Abs("s/two"), tree.Abs("s/link"));
  Record();
  ExpectTheLeaderLoopsGrouping(catalog);
  EXPECT_EQ(catalog.Tables.GroupCount, 2u);
  EXPECT_EQ(catalog.Tables.DuplicateCount, 6u);
}

TEST_F(AliasMode, HardLinksAndLargeFilesOfOneSize) {
  // Seven files of 300000 bytes: two copies, two hard links of one of them, and
  // three that differ only in the middle, which the first and last blocks miss.
  tree.File("big/one", Contents(300000, 0));
  tree.File("big/two", Contents(300000, 0));
  fs::create_hard_link(tree.Abs("big/one"), tree.Abs("big/link1"));
  fs::create_hard_link(tree.Abs("big/one"), tree.Abs("big/link2"));
  tree.File("big/mid1", Contents(300000, 3));
  tree.File("big/mid2", Contents(300000, 3));
  tree.File("big/mid3", Contents(300000, 0).replace(150001, 1, "#"));
  Record();
  ExpectTheLeaderLoopsGrouping(catalog);
  EXPECT_EQ(catalog.Tables.GroupCount, 2u);
  EXPECT_EQ(catalog.Tables.DuplicateCount, 6u);
}

TEST_F(AliasMode, ProgressCountsClustersOfTheFiles) {
  catalog.Disk.ClusterBytes = 512;
  tree.File("a", "");
  tree.File("b", "x");
  tree.File("c", std::string(512, 'c'));
  tree.File("d", std::string(513, 'd'));
  tree.File("e", std::string(513, 'd'));
  Record();
  dups::SortBySize(catalog);
  dups::IdentifyByContents(catalog);
  EXPECT_EQ(harness::ScreenView().progress.ProgressTotal, 0 + 1 + 1 + 2 + 2);
  EXPECT_EQ(catalog.Tables.GroupCount, 1u);
  // Files too large for a 32-bit total count in larger units, keeping the ratio.
  catalog.Disk.ClusterBytes = 1;
  RecordNames(catalog, {"X", "Y", "Z"}, {5000000000ull, 5000000000ull, 5000000000ull});
  dups::IdentifyByContents(catalog);
  EXPECT_EQ(harness::ScreenView().progress.ProgressTotal, 15000000000ll / 7);
  EXPECT_EQ(catalog.Tables.GroupCount, 0u);  // names without files never open
}

// Random trees of `palette`'s sizes, sorted as the exchange passes order them.
void ExpectSortAsTheExchangePasses(scan::Catalog& catalog, unsigned seed,
                                   const std::vector<uint64_t>& palette, int rounds, size_t most) {
  std::mt19937 random(seed);
  for (int round = 0; round < rounds; ++round) {
    const size_t n = 1 + random() % most;
    std::vector<std::string> names(n);
    std::vector<uint64_t> sizes(n);
    for (size_t k = 0; k < n; ++k) {
      names[k] = "F" + std::to_string(k);
      sizes[k] = palette[random() % palette.size()];
    }
    DupsTest::RecordNames(catalog, names, sizes);
    std::vector<scan::Offset> expected = catalog.Tables.FileIndex;
    ExchangePasses(expected, [](scan::Offset a, scan::Offset b) {
      return scan::FileSize(a) > scan::FileSize(b);
    });
    dups::SortBySize(catalog);
    ASSERT_EQ(catalog.Tables.FileIndex, expected) << "round " << round;
  }
}

TEST_F(AliasMode, SortBySizeLeavesTheOrderOfTheExchangePasses) {
  ExpectSortAsTheExchangePasses(catalog, 5, {0, 1, 512, 4096, 4096, 70000, 5000000000ull}, 100, 50);
  EXPECT_NE(MessageText().find("Sorting by file size"), std::string::npos);
}

// Sizes from 2^32 - 1 up are ranked by their own values, among the others.
TEST_F(AliasMode, SortBySizeOrdersSizesPastThirtyTwoBits) {
  ExpectSortAsTheExchangePasses(
      catalog, 7,
      {0, 0xFFFFFFFEull, 0xFFFFFFFFull, 1ull << 32, 5000000000ull, (1ull << 40) + 3, UINT64_MAX},
      50, 40);
}

}  // namespace
}  // namespace dupstest

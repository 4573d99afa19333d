// The record pool and the tables: counters on the panel, stable offsets across
// growth, paths, the index order and both memory failures.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console/keyboard_testing.h"
#include "console/process_testing.h"
#include "host/files.h"
#include "host/system.h"
#include "host/testing.h"
#include "scan/run_flags.h"
#include "scan/tables_testing.h"
#include "tests/scan/scan_fixture.h"

namespace scantest {
namespace {

constexpr const char* kTooLittleMemory = "Too little memory.  Execution terminated.";

// Leaves ctimeNs and links at the defaults of FindBlock; a test that depends on them sets them
// itself. The modification time is 1700000000 seconds, expressed in nanoseconds.
scan::FindBlock Block(const std::string& name, uint64_t size = 0, uint64_t inode = 0) {
  scan::FindBlock block;
  block.attributes = 0x20;
  block.size = size;
  block.inode = inode;
  block.mtimeNs = 1700000000LL * 1000000000LL;
  block.name = name;
  return block;
}

using TablesTest = ScanTest;

// Fills the tables, the index and the flags first, so that each value checked after the reset has
// to be written by the reset and cannot just be left over.
TEST_F(TablesTest, ResetShowsOneDirectoryNoFilesNoDuplicates) {
  const scan::Offset root = scan::AddDirectory(catalog, 0, "C:", 1);
  scan::AddFile(catalog, root, Block("A.TXT"));
  scan::AddFile(catalog, root, Block("B.TXT"));
  scan::AddFile(catalog, root, Block("C.TXT"));
  // The reserved record counts as a directory: with C: added that makes 2, and right after a reset
  // it makes 1.
  EXPECT_EQ(PanelText(1, 13, 6), "     2");
  EXPECT_EQ(PanelText(2, 13, 6), "     3");
  scan::BuildFileIndex(catalog);
  // Both flags get the opposite of what a reset must leave, 1 for RescanNeeded and 0 for
  // MemoryFailed.
  catalog.Run.RescanNeeded = 0;
  catalog.Run.MemoryFailed = 1;

  scan::ResetTables(catalog);
  EXPECT_EQ(catalog.Tables.DirectoryCount, 1u);
  EXPECT_EQ(catalog.Tables.FileCount, 0u);
  EXPECT_EQ(catalog.Tables.DuplicateCount, 0u);
  EXPECT_EQ(catalog.Tables.FileListHead, 0u);
  EXPECT_FALSE(catalog.Tables.FileIndexExists);
  EXPECT_TRUE(catalog.Tables.FileIndex.empty());
  EXPECT_EQ(catalog.Run.RescanNeeded, 1);
  EXPECT_EQ(catalog.Run.MemoryFailed, 0);
  // The panel has to follow the reset at once, without waiting for the next record to redraw the
  // counters.
  EXPECT_EQ(PanelText(1, 13, 6), "     1");
  EXPECT_EQ(PanelText(2, 13, 6), "     0");
  EXPECT_EQ(PanelText(3, 13, 6), "     0");
  // Column 18 is the last of the six cells that start at column 13, so this is the cell holding
  // the digit 1.
  EXPECT_EQ(console::WinGetCell(ui::Screen.MainWindow, 1, 18).color, 2);
  // Offset 0 is the reserved, empty directory record.
  EXPECT_TRUE(scan::IsDirectoryRecord(0));
  EXPECT_EQ(scan::DirName(0), "");
}

// Up to 99999999 the number is written in full. From 100000000 on it is given in thousands with a
// K, cut and not rounded: 4294967295 becomes 4294967K.
TEST_F(TablesTest, CountersWiderThanSixDigitsStayLeftOfTheNextLabel) {
  struct Case {
    uint32_t value;
    const char* text;
  } cases[] = {{0, "     0"},           {65535, " 65535"},       {123456, " 123456"},
               {99999999, " 99999999"}, {100000000, " 100000K"}, {UINT32_MAX, " 4294967K"}};
  for (const Case& c : cases) {
    EXPECT_EQ(scan::CounterText(c.value), c.text) << c.value;
    // Column 13 plus the text must end before "Disk total :" at column 22.
    EXPECT_LE(13 + scan::CounterText(c.value).size(), 22u) << c.value;
  }
}

// Offsets taken while the pool had its first size must still find the same records after it has
// grown several times. Callers keep offsets across adds, so growth may not renumber anything.
TEST_F(TablesTest, GrowthKeepsEveryRecordAtItsOffset) {
  EXPECT_EQ(scan::PoolCapacity(catalog), scan::kPoolStep);
  const scan::Offset root = scan::AddDirectory(catalog, 0, "C:", 7);
  std::vector<scan::Offset> dirs;
  for (int i = 0; i < 40; ++i)
    dirs.push_back(scan::AddDirectory(catalog, root, "DIR" + std::to_string(i), 7));
  const size_t before = scan::PoolUsed(catalog);
  // Name, size, inode and directory all follow from i, so a record that was moved or mixed up with
  // another shows in the checks below.
  for (int i = 0; i < 2000; ++i)
    scan::AddFile(catalog, dirs[i % 40], Block("FILE" + std::to_string(i), i, i));
  EXPECT_GT(scan::PoolCapacity(catalog), 3 * scan::kPoolStep);
  // The pool grows by whole steps, so its capacity stays a multiple of kPoolStep.
  EXPECT_EQ(scan::PoolCapacity(catalog) % scan::kPoolStep, 0u);
  EXPECT_GE(scan::PoolCapacity(catalog), scan::PoolUsed(catalog));
  EXPECT_GT(scan::PoolUsed(catalog), before);

  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(scan::DirName(dirs[i]), "DIR" + std::to_string(i));
    EXPECT_EQ(scan::DirParent(dirs[i]), root);
    EXPECT_EQ(scan::DirDevice(dirs[i]), 7u);
  }
  scan::BuildFileIndex(catalog);
  ASSERT_EQ(catalog.Tables.FileIndex.size(), 2000u);
  for (uint32_t k = 0; k < 2000; ++k) {
    // The index runs from the newest file to the oldest: k = 0 is FILE1999 in dirs[39], and k =
    // 1999 is FILE0 in dirs[0].
    const int i = 1999 - static_cast<int>(k);
    const scan::Offset file = catalog.Tables.FileIndex[k];
    EXPECT_EQ(scan::FileName(file), "FILE" + std::to_string(i));
    EXPECT_EQ(scan::FileSize(file), static_cast<uint64_t>(i));
    EXPECT_EQ(scan::FileDirectory(file), dirs[i % 40]);
  }
}

TEST_F(TablesTest, PathsAreBuiltFromTheParentChain) {
  // Drive numbers count from A: as 0, so 3 agrees with the root's name D:.
  catalog.Run.CurrentDrive = 3;
  const scan::Offset root = scan::AddDirectory(catalog, 0, "D:", 1);
  const scan::Offset dos = scan::AddDirectory(catalog, root, "DOS", 1);
  const scan::Offset util = scan::AddDirectory(catalog, dos, "util\\odd", 1);
  scan::AddFile(catalog, util, Block("Read Me.txt"));
  const scan::Offset file = catalog.Tables.FileListHead;

  EXPECT_EQ(scan::DirectoryPath(0), "");
  // A directory path ends in a backslash, so a file's full path is that path with the name put
  // directly behind it.
  EXPECT_EQ(scan::DirectoryPath(root), "D:\\");
  EXPECT_EQ(scan::DirectoryPath(util), "D:\\DOS\\util\\odd\\");
  EXPECT_EQ(scan::FileFullPath(file), "D:\\DOS\\util\\odd\\Read Me.txt");
  // The chain keeps a name holding a backslash as one component.
  const host::HostPath host = scan::FileHostPath(file);
  EXPECT_EQ(host.drive, 3);
  EXPECT_EQ(host.parts, (std::vector<std::string>{"DOS", "util\\odd", "Read Me.txt"}));
  // The root adds no component of its own: the drive number stands for it, and the parts begin
  // with the first directory below.
  EXPECT_TRUE(scan::DirHostPath(root).parts.empty());
  EXPECT_EQ(scan::DirHostPath(root).drive, 3);
}

TEST_F(TablesTest, FileFieldsKeepWhatTheWalkSaw) {
  catalog.Run.CurrentDrive = 5;
  const scan::Offset root = scan::AddDirectory(catalog, 0, "F:", 99);
  const std::string longName(255, 'x');
  // The explicit length covers five bytes: a, 0x01, 0xff, a backslash and b. Names are kept as raw
  // bytes, even when they are not valid UTF-8.
  const std::string oddName = std::string("a\x01\xff\\b", 5);
  // Size and inode are both above 4294967295, so neither fits in 32 bits.
  scan::FindBlock block = Block(longName, 5000000000ULL, 1234567890123ULL);
  block.attributes = 0x23;
  scan::AddFile(catalog, root, block);
  const scan::Offset longFile = catalog.Tables.FileListHead;
  scan::AddFile(catalog, root, Block(oddName));
  const scan::Offset oddFile = catalog.Tables.FileListHead;

  EXPECT_EQ(scan::FileName(longFile), longName);
  EXPECT_EQ(scan::FileName(oddFile), oddName);
  EXPECT_EQ(scan::FileSize(longFile), 5000000000ULL);
  EXPECT_EQ(scan::FileAttributes(longFile), 0x23);
  EXPECT_EQ(scan::FileDrive(longFile), 5);
  EXPECT_FALSE(scan::FileTagged(longFile));
  EXPECT_EQ(scan::FileGroup(longFile), 0u);
  const host::FileIdentity identity = scan::FileIdentityOf(longFile);
  // The device is the one given to the root directory; the block itself sets none.
  EXPECT_EQ(identity.device, 99u);
  EXPECT_EQ(identity.inode, 1234567890123ULL);
  EXPECT_EQ(identity.size, 5000000000ULL);
  EXPECT_EQ(identity.mtimeNs, block.mtimeNs);
  uint16_t time = 0, date = 0;
  // The expected pair comes from the host's own conversion, so the test holds no DOS date or time
  // worked out by hand.
  host::DosTimeDate(block.mtimeNs, time, date);
  EXPECT_EQ(scan::FileDosTime(longFile), time);
  EXPECT_EQ(scan::FileDosDate(longFile), date);

  scan::SetFileTagged(longFile, true);
  // 70000 is above 65535, so a group number kept in 16 bits would come back wrong.
  scan::SetFileGroup(longFile, 70000);
  EXPECT_TRUE(scan::FileTagged(longFile));
  // The tag is bit 0 and the drive number starts at bit 1, so drive 5 with the tag gives 11.
  EXPECT_EQ(scan::FileFlags(longFile), (5 << 1) | 1);
  EXPECT_EQ(scan::FileGroup(longFile), 70000u);
  // Bits 6-15 of the flags stay 0; neighbouring fields are untouched.
  scan::SetFileFlags(longFile, 0xFFFF);
  EXPECT_EQ(scan::FileFlags(longFile), 0x3F);
  EXPECT_EQ(scan::FileAttributes(longFile), 0x23);
  scan::SetFileTagged(longFile, false);
  // Clearing the tag takes away bit 0 alone: 0x3F becomes 0x3E and the drive bits stay set.
  EXPECT_EQ(scan::FileFlags(longFile), 0x3E);
  EXPECT_EQ(scan::FileName(oddFile), oddName);
}

// Sizes and inodes past 32 bits and change times apart from the modification
// time are kept beside the records: each file reads back its own values exactly,
// between files that need none, after a change of its change time, and not
// after the tables are reset and the offsets taken by other files.
TEST_F(TablesTest, WideSizesInodesAndTimesReadBackExactly) {
  // The values step over the 32-bit edge, reach both ends of the signed time range, and include a
  // pair of times that differ by a single nanosecond.
  struct Case {
    uint64_t size, inode;
    int64_t mtimeNs, ctimeNs;
  } cases[] = {
      {0, 0, 0, 0},
      {0xFFFFFFFEULL, 0xFFFFFFFEULL, -1, -1},
      {0xFFFFFFFFULL, 0xFFFFFFFFULL, -1000000001LL, 5},
      {1ULL << 32, 1ULL << 32, INT64_MIN, INT64_MAX},
      {UINT64_MAX, UINT64_MAX, INT64_MAX, INT64_MIN},
      {5000000000ULL, 7, 1700000000123456789LL, 1700000000123456789LL},
      {1, 1ULL << 40, 1700000000123456789LL, 1700000000123456790LL},
  };
  catalog.Run.CurrentDrive = 3;
  const scan::Offset root = scan::AddDirectory(catalog, 0, "C:", 1);
  auto add = [&](const std::string& name, uint64_t size, uint64_t inode, int64_t mtimeNs,
                 int64_t ctimeNs, uint32_t links = 1) {
    scan::FindBlock block = Block(name, size, inode);
    block.mtimeNs = mtimeNs;
    block.ctimeNs = ctimeNs;
    block.links = links;
    scan::AddFile(catalog, root, block);
    return catalog.Tables.FileListHead;
  };
  // Compares the single-field readers and the combined identity with the same case, so the two
  // ways of reading a record cannot drift apart.
  auto expect = [](scan::Offset file, const Case& c, const std::string& what) {
    const host::FileIdentity id = scan::FileIdentityOf(file);
    EXPECT_EQ(scan::FileSize(file), c.size) << what;
    EXPECT_EQ(scan::FileInode(file), c.inode) << what;
    EXPECT_EQ(scan::FileMtimeNs(file), c.mtimeNs) << what;
    EXPECT_EQ(id.size, c.size) << what;
    EXPECT_EQ(id.inode, c.inode) << what;
    EXPECT_EQ(id.mtimeNs, c.mtimeNs) << what;
    EXPECT_EQ(id.ctimeNs, c.ctimeNs) << what;
    EXPECT_EQ(scan::FileFlags(file), 3 << 1) << what;  // drive D:, untagged
  };
  // Small numbers and equal times: a file that needs nothing kept beside its record.
  const Case narrow{1, 2, 3, 3};
  std::vector<std::pair<scan::Offset, Case>> files;
  // Narrow files land at even positions and wide ones at odd positions, so a value looked up for
  // the wrong neighbour is noticed. The wide files have 3 links, which the check after the reset
  // relies on.
  for (const Case& c : cases) {
    files.emplace_back(add("N", narrow.size, narrow.inode, narrow.mtimeNs, narrow.ctimeNs), narrow);
    files.emplace_back(add("W", c.size, c.inode, c.mtimeNs, c.ctimeNs, 3), c);
  }
  for (size_t k = 0; k < files.size(); ++k)
    expect(files[k].first, files[k].second, std::to_string(k));

  // A new change time, apart or back to the modification time; the tag and
  // drive bits and every other file keep theirs.
  scan::SetFileTagged(files[0].first, true);
  // File 0 is narrow, and its change time moves from 3 to 99, away from its modification time.
  // File 7 is the wide case with size 1 << 32, and its two times become equal.
  scan::RefreshFileChange(files[0].first, 99, 1);
  scan::RefreshFileChange(files[7].first, files[7].second.mtimeNs, 1);
  files[0].second.ctimeNs = 99;
  files[7].second.ctimeNs = files[7].second.mtimeNs;
  EXPECT_TRUE(scan::FileTagged(files[0].first));
  // The tag has to go again because expect() wants the flags to be exactly 3 << 1, that is 6.
  scan::SetFileTagged(files[0].first, false);
  scan::ClearFileGroupsAndTags();
  for (size_t k = 0; k < files.size(); ++k)
    expect(files[k].first, files[k].second, "after " + std::to_string(k));

  scan::ResetTables(catalog);
  const scan::Offset again = scan::AddDirectory(catalog, 0, "C:", 1);
  // The reuse check depends on this: if the root landed elsewhere, the files after it would not
  // take the old offsets.
  ASSERT_EQ(again, root);
  for (size_t k = 0; k < files.size(); ++k) {
    // Both names are one letter long, as before, so each record takes its old place. The odd
    // positions held wide values, and none of them may show through.
    ASSERT_EQ(
        add(k % 2 == 0 ? "N" : "W", narrow.size, narrow.inode, narrow.mtimeNs, narrow.ctimeNs),
        files[k].first);
    expect(files[k].first, narrow, "reset " + std::to_string(k));
    EXPECT_EQ(scan::FileLinks(files[k].first), 1u) << k;
  }
}

TEST_F(TablesTest, IndexFollowsTheChainNewestFirst) {
  const scan::Offset root = scan::AddDirectory(catalog, 0, "C:", 1);
  // With directories alone there is nothing to index, and FileIndexExists stays false.
  scan::BuildFileIndex(catalog);
  EXPECT_FALSE(catalog.Tables.FileIndexExists);  // no file: no index
  const scan::Offset sub = scan::AddDirectory(catalog, root, "SUB", 1);
  std::vector<scan::Offset> added;
  for (const char* name : {"ONE", "TWO", "THREE"}) {
    // The second file goes into SUB while the others go into the root, which shows that the index
    // follows the order of adding and not the directories.
    scan::AddFile(catalog, added.size() == 1 ? sub : root, Block(name));
    added.push_back(catalog.Tables.FileListHead);
  }
  scan::BuildFileIndex(catalog);
  ASSERT_TRUE(catalog.Tables.FileIndexExists);
  EXPECT_EQ(catalog.Tables.FileIndex, (std::vector<scan::Offset>{added[2], added[1], added[0]}));
  // The list has one entry per file, and they all start at 0.
  EXPECT_EQ(catalog.Tables.DuplicateList, std::vector<uint32_t>(3, 0));
}

class MemoryFailureTest : public ScanTest {
 protected:
  // Captures the error box's text when it waits for its key.
  void ExpectErrorBox() {
    // The space answers the error box, which would otherwise wait for a key. The screen is copied
    // during that wait, while the box is still showing.
    console::SetScriptedKeys({' '});
    console::SetKeyWaitHook([this](size_t) { errorText = console::ScreenText(); });
  }
  std::string errorText;
};

// Memory is refused after the first pool step was obtained, so adding works until that step is
// full. The add that needs more sets MemoryFailed and leaves no partial record.
TEST_F(MemoryFailureTest, PoolGrowthRefusedKeepsEverythingAndAddsNothing) {
  const scan::Offset root = scan::AddDirectory(catalog, 0, "C:", 1);
  host::SetMemoryLimit(1);  // nothing more may be obtained
  ExpectErrorBox();
  uint32_t added = 0;
  // The bound ends the loop even if the failure is never reported; the ASSERT below then fails.
  while (!catalog.Run.MemoryFailed && added < 10000) {
    scan::AddFile(catalog, root, Block("NAME" + std::to_string(added)));
    if (!catalog.Run.MemoryFailed) ++added;
  }
  ASSERT_EQ(catalog.Run.MemoryFailed, 1);
  EXPECT_NE(errorText.find(kTooLittleMemory), std::string::npos);
  EXPECT_EQ(console::BeepLog().back(), 2000);
  EXPECT_EQ(catalog.Tables.FileCount, added);
  EXPECT_EQ(scan::PoolCapacity(catalog), scan::kPoolStep);
  const size_t used = scan::PoolUsed(catalog);
  // Once MemoryFailed is set, adds are refused and the pool does not change. Offset 0 can mean
  // refusal because it belongs to the reserved record.
  EXPECT_EQ(scan::AddDirectory(catalog, root, "MORE", 1), 0u);
  scan::AddFile(catalog, root, Block("MORE"));
  EXPECT_EQ(scan::PoolUsed(catalog), used);
  EXPECT_EQ(catalog.Tables.FileCount, added);
  // What was found before the failure can still be indexed while the limit and the flag are in
  // force.
  scan::BuildFileIndex(catalog);
  EXPECT_EQ(scan::FileName(catalog.Tables.FileIndex.back()), "NAME0");
  EXPECT_EQ(scan::FileName(catalog.Tables.FileIndex.front()), "NAME" + std::to_string(added - 1));

  scan::ResetTables(catalog);
  EXPECT_EQ(catalog.Run.MemoryFailed, 0);
  // The limit still holds here, so this add works within the capacity the pool already has.
  EXPECT_NE(scan::AddDirectory(catalog, 0, "C:", 1), 0u);
}

TEST_F(MemoryFailureTest, IndexAllocationRefusedLeavesNoIndex) {
  const scan::Offset root = scan::AddDirectory(catalog, 0, "C:", 1);
  scan::AddFile(catalog, root, Block("A"));
  ExpectErrorBox();
  // Has to be armed before BuildFileIndex, since it makes the next index allocation fail. Neither
  // list may be left half built.
  scan::FailNextIndexAllocation(catalog);
  scan::BuildFileIndex(catalog);
  EXPECT_EQ(catalog.Run.MemoryFailed, 1);
  EXPECT_FALSE(catalog.Tables.FileIndexExists);
  EXPECT_TRUE(catalog.Tables.FileIndex.empty());
  EXPECT_TRUE(catalog.Tables.DuplicateList.empty());
  EXPECT_NE(errorText.find(kTooLittleMemory), std::string::npos);
}

TEST_F(MemoryFailureTest, NoPoolAtStartUpIsReported) {
  // The fixture has already allocated a pool, so it must be released before an allocation at
  // start-up can fail.
  scan::ReleasePool(catalog);
  host::SetMemoryLimit(1);
  EXPECT_FALSE(scan::AllocatePool(catalog));
  host::SetMemoryLimit(0);
  // A refused attempt leaves nothing behind that blocks a later one.
  EXPECT_TRUE(scan::AllocatePool(catalog));
  EXPECT_EQ(scan::PoolCapacity(catalog), scan::kPoolStep);
}

}  // namespace
}  // namespace scantest

// The directory walk on real temporary trees: record order against a plain
// sequential walk, the mask, progress, what is never entered or recorded, Esc,
// a memory failure and the path field.
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "console/keyboard_testing.h"
#include "host/dirs.h"
#include "host/system.h"
#include "host/testing.h"
#include "scan/run_flags.h"
#include "scan/walk_testing.h"
#include "tests/harness/as_nobody.h"
#include "tests/harness/harness.h"
#include "tests/scan/scan_fixture.h"

namespace fs = std::filesystem;

namespace scantest {
namespace {

// The walk as a single thread would do it, from the same host listings: the
// records it must leave, in order.
// `kept` says which file names a mask lets through (every name when empty).
using NameFilter = std::function<bool(const std::string&)>;

// Goes depth first in listing order, and a subdirectory's whole content comes before the next
// entry of its parent. Entries that are neither directories nor files leave no line, and the
// filter applies to files alone.
void ReferenceWalk(const host::DirHandle& dir, const std::string& path,
                   std::vector<std::string>& out, const NameFilter& kept) {
  std::vector<host::HostEntry> entries;
  // The caller has already written this directory's line, so one that cannot be listed stays in
  // the result as an empty directory.
  if (!host::ReadDirectory(dir, entries)) return;
  for (const host::HostEntry& entry : entries) {
    if (entry.kind == host::EntryKind::Directory) {
      out.push_back("D " + path + entry.name + "\\");
      ReferenceWalk(host::OpenSubdirectory(dir, entry.name), path + entry.name + "\\", out, kept);
    } else if (entry.kind == host::EntryKind::File && (!kept || kept(entry.name))) {
      out.push_back("F " + path + entry.name);
    }
  }
}

std::vector<std::string> Reference(int drive, const NameFilter& kept = {}) {
  const std::string root = std::string(1, static_cast<char>('A' + drive)) + ":\\";
  std::vector<std::string> out{"D " + root};
  ReferenceWalk(host::OpenDriveRoot(drive), root, out, kept);
  return out;
}

// A tree of many small directories at varying depths with files of varying
// sizes and extensions.
void GrowRandomTree(harness::TempTree& tree, unsigned seed, int directories) {
  // The generator's sequence is fixed by the standard, so the same seed grows the same tree on
  // each run.
  std::mt19937 random(seed);
  std::vector<std::string> dirs{""};
  for (int i = 0; i < directories; ++i) {
    // The parent is drawn from all directories made so far, the root included, which gives varying
    // depths. The reference points into dirs, so it must not be used after the push_back below,
    // which may move the elements.
    const std::string& parent = dirs[random() % dirs.size()];
    const std::string dir = (parent.empty() ? "" : parent + "/") + "d" + std::to_string(i);
    tree.Dir(dir);
    dirs.push_back(dir);
  }
  const char* extensions[] = {".txt", ".TXT", ".jpeg", "", ".c"};
  // Four files per directory on average, scattered at random: some directories get none. 400
  // directories give 1600 files.
  for (int i = 0; i < directories * 4; ++i) {
    const std::string& dir = dirs[random() % dirs.size()];
    const std::string name = "f" + std::to_string(i) + extensions[random() % 5];
    // Sizes run from 0 to 8999 bytes, so empty files occur too.
    tree.File((dir.empty() ? "" : dir + "/") + name, std::string(random() % 9000, 'z'));
  }
}

using WalkTest = ScanTest;

TEST_F(WalkTest, RootWithThreeFilesGivesTwoDirectoriesThreeFiles) {
  tree.File("a.txt", "1");
  tree.File("b.txt", "22");
  tree.File(".hidden", "");
  Map({{"C:", ""}});
  WalkDrive(2);
  // The root and the reserved record make 2. The name with a leading dot counts as a file like the
  // others.
  EXPECT_EQ(catalog.Tables.DirectoryCount, 2u);
  EXPECT_EQ(catalog.Tables.FileCount, 3u);
  EXPECT_EQ(PanelText(1, 13, 6), "     2");
  EXPECT_EQ(PanelText(2, 13, 6), "     3");
}

// Sizes past 32 bits (sparse files), a time before 1970 and a change time
// apart from the modification time: each file's record says what lstat says.
TEST_F(WalkTest, RecordsKeepWideSizesAndOddTimesAsTheHostHasThem) {
  // One size is the largest that fits in 32 bits and another lies beyond it. The time {-2,
  // 500000000} is 1.5 seconds before 1970, or -1500000000 ns.
  struct Case {
    const char* name;
    off_t size;
    timespec mtime;
  } cases[] = {
      {"small", 3, {1700000000, 123456789}},
      {"edge", off_t(0xFFFFFFFFLL), {0, 0}},
      {"big", off_t(5000000001LL), {-2, 500000000}},
      {"tiny", 0, {1, 1}},
  };
  for (const Case& c : cases) {
    tree.File(c.name, "");
    // Truncating upwards makes a sparse file that needs hardly any disk space. It has to come
    // before utimensat, since changing the size sets the modification time anew.
    ASSERT_EQ(truncate(tree.Abs(c.name).c_str(), c.size), 0) << c.name;
    const timespec times[2] = {c.mtime, c.mtime};
    ASSERT_EQ(utimensat(AT_FDCWD, tree.Abs(c.name).c_str(), times, 0), 0) << c.name;
  }
  Map({{"C:", ""}});
  WalkDrive(2);
  // Stops here if a file is missing, because the loop below checks just the records it finds.
  ASSERT_EQ(catalog.Tables.FileCount, std::size(cases));
  for (scan::Offset at : scan::RecordOffsets()) {
    if (at == 0 || scan::IsDirectoryRecord(at)) continue;
    const std::string name(scan::FileName(at));
    struct stat st {};
    ASSERT_EQ(lstat(tree.Abs(name).c_str(), &st), 0) << name;
    const host::FileIdentity id = scan::FileIdentityOf(at);
    EXPECT_EQ(id.size, uint64_t(st.st_size)) << name;
    EXPECT_EQ(scan::FileSize(at), uint64_t(st.st_size)) << name;
    EXPECT_EQ(id.inode, uint64_t(st.st_ino)) << name;
    EXPECT_EQ(id.mtimeNs, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec) << name;
    EXPECT_EQ(id.ctimeNs, st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec) << name;
    // utimensat sets the modification time, but the kernel stamps the change time with the
    // present. This confirms that the two really differ, so mixing them up cannot pass.
    EXPECT_NE(id.ctimeNs, id.mtimeNs) << name;
  }
}

TEST_F(WalkTest, RecordsComeInSequentialDepthFirstOrderWithAnyNumberOfReaders) {
  GrowRandomTree(tree, 7, 400);
  Map({{"C:", ""}});
  const std::vector<std::string> expected = Reference(2);
  // The root, 400 directories and 1600 files make 2001 lines.
  ASSERT_GT(expected.size(), 2000u);
  // With 0 the walk reads alone. Eight readers run three times because their timing differs from
  // run to run, while the order of the records may not.
  for (int readers : {0, 1, 8, 8, 8}) {
    SCOPED_TRACE(readers);
    // Without the reset, the directories walked in the round before would be skipped as already
    // seen.
    scan::ResetTables(catalog);
    scan::SetWalkReaders(catalog, readers);
    WalkDrive(2);
    EXPECT_EQ(Records(), expected);
    // 400 directories, the root and the reserved record.
    EXPECT_EQ(catalog.Tables.DirectoryCount, 402u);
    EXPECT_EQ(catalog.Tables.FileCount, 1600u);
  }
}

TEST_F(WalkTest, MaskFiltersFilesButProgressCountsThemAll) {
  GrowRandomTree(tree, 11, 60);
  Map({{"C:", ""}});
  WalkDrive(2);
  // Taken from a walk without a mask. The second walk has to reach the same figure, or the
  // progress would fall short whenever a mask drops files.
  const int32_t allProgress = harness::ScreenView().progress.ProgressDone;
  const uint32_t allFiles = catalog.Tables.FileCount;

  ASSERT_EQ(scan::SetScanMask(catalog.Mask, "*.TXT"), 1);
  scan::ResetTables(catalog);
  WalkDrive(2);
  EXPECT_EQ(harness::ScreenView().progress.ProgressDone, allProgress);
  EXPECT_LT(catalog.Tables.FileCount, allFiles);
  EXPECT_GT(catalog.Tables.FileCount, 0u);
  // 60 directories, the root and the reserved record.
  EXPECT_EQ(catalog.Tables.DirectoryCount, 62u);  // every directory whatever the mask
  // The tree's names end in .txt, .TXT, .jpeg, .c or nothing: *.TXT keeps the first two.
  EXPECT_EQ(Records(), Reference(2, [](const std::string& name) {
              return name.ends_with(".txt") || name.ends_with(".TXT");
            }));
}

TEST_F(WalkTest, ProgressIsOnePerDirectoryPlusClustersPerFile) {
  tree.File("empty", "");
  tree.File("one", "x");
  tree.Dir("sub");
  Map({{"C:", ""}});
  catalog.Run.CurrentDrive = 2;
  // Logging in here makes the cluster size known before the last file is written, as that file's
  // size depends on it. WalkDrive logs in again and restarts the progress.
  ASSERT_EQ(scan::LogInDrive(catalog), 1);
  const uint64_t cluster = catalog.Disk.ClusterBytes;
  ASSERT_GT(cluster, 0u);
  // One byte more than a cluster has to count as 2 clusters, which shows that sizes are rounded
  // up.
  tree.File("sub/two", std::string(cluster + 1, 'y'));
  WalkDrive(2);
  // Root and sub, then 0 + 1 + 2 clusters.
  EXPECT_EQ(harness::ScreenView().progress.ProgressDone, 2 + 0 + 1 + 2);
}

TEST_F(WalkTest, LinksDevicesAndSocketsAreNeitherFollowedNorRecorded) {
  tree.File("real/file.txt", "data");
  // This link leads back to the top of the tree, so a walk that followed it would go round in a
  // loop. The alias link would record file.txt a second time.
  fs::create_directory_symlink(tree.path(), tree.Abs("real/loop"));
  fs::create_directory_symlink(tree.Abs("real"), tree.Abs("alias"));
  fs::create_symlink(tree.Abs("real/file.txt"), tree.Abs("link.txt"));
  ASSERT_EQ(mkfifo(tree.Abs("fifo").c_str(), 0600), 0);
  const int sock = harness::BindUnixSocket(tree.Abs("sock"));
  ASSERT_GE(sock, 0) << std::strerror(errno);
  Map({{"C:", ""}});
  WalkDrive(2);
  // The socket stays open until the walk is over.
  close(sock);
  EXPECT_EQ(Records(),
            (std::vector<std::string>{"D C:\\", "D C:\\real\\", "F C:\\real\\file.txt"}));
}

TEST_F(WalkTest, UnreadableDirectoryStaysAsAnEmptyRecord) {
  tree.File("a/locked/secret.txt", "s");
  tree.File("b/open.txt", "o");
  // Permission bits do not hold back root, so the tree changes owner and the walk runs as a user
  // they do apply to.
  harness::GiveToNobody(tree.path());
  harness::AsUserTheBitsHoldFor([&] {
    Map({{"C:", ""}});
    // Locked after the mapping and just before the walk, so it is the walk that meets the refusal.
    fs::permissions(tree.Abs("a/locked"), fs::perms::none);
    WalkDrive(2);
    // Opened again straight after the walk; otherwise a user the bits apply to could not list the
    // directory to remove it.
    fs::permissions(tree.Abs("a/locked"), fs::perms::owner_all);
    const std::vector<std::string> records = Records();
    // The locked directory keeps its own record, its file is absent, and the walk goes on to the
    // sibling b.
    EXPECT_NE(std::find(records.begin(), records.end(), "D C:\\a\\locked\\"), records.end());
    EXPECT_NE(std::find(records.begin(), records.end(), "F C:\\b\\open.txt"), records.end());
    EXPECT_EQ(std::find(records.begin(), records.end(), "F C:\\a\\locked\\secret.txt"),
              records.end());
  });
}

TEST_F(WalkTest, DeviceErrorsEndOnlyTheLevelsThatMeetThem) {
  tree.File("a/x.txt", "x");
  tree.File("b/y.txt", "y");
  tree.File("top.txt", "t");
  Map({{"C:", ""}});
  scan::SetWalkReaders(catalog, 0);  // listings read in walk order, so the fault lands at once
  bool injected = false;
  // The hook sets the fault on its first call and then leaves it alone.
  scan::SetWalkHook(catalog, [&] {
    if (!injected) {
      host::InjectHostError(EIO);
      injected = true;
    }
  });
  // Cleared first, so that a 1 at the end comes from this walk.
  host::DiskErrorFlag = 0;
  WalkDrive(2);
  host::InjectHostError(0);
  // Every directory listed in the root is still recorded, the ones read after
  // the fault as empty ones; the files listed before it stay.
  EXPECT_EQ(catalog.Tables.DirectoryCount, 4u);
  // One or two of the three files remain: those listed before the fault stay, and at least one
  // behind it is lost.
  EXPECT_GE(catalog.Tables.FileCount, 1u);
  EXPECT_LT(catalog.Tables.FileCount, 3u);
  EXPECT_EQ(host::DiskErrorFlag, 1);
}

TEST_F(WalkTest, ADirectoryReachedThroughTwoDrivesIsWalkedOnce) {
  tree.File("shared/deep/f.txt", "f");
  tree.File("shared/g.txt", "g");
  tree.File("other.txt", "o");
  // D: and E: both name a directory that also lies below C:, so one place is reachable by three
  // paths.
  Map({{"C:", ""}, {"D:", "shared"}, {"E:", "shared"}});
  WalkDrive(2);
  const uint32_t files = catalog.Tables.FileCount;
  EXPECT_EQ(files, 3u);
  WalkDrive(3);
  WalkDrive(4);
  EXPECT_EQ(catalog.Tables.FileCount, files);              // nothing of D: or E: twice
  // The 1 is the reserved record. D: and E: each add their root record, although nothing below it
  // is walked again.
  EXPECT_EQ(catalog.Tables.DirectoryCount, 1u + 3u + 2u);  // C:, shared, deep; the roots D:, E:

  // In the other order the drive below is walked and the upper one skips it.
  scan::ResetTables(catalog);
  WalkDrive(3);
  EXPECT_EQ(catalog.Tables.FileCount, 2u);
  WalkDrive(2);
  // The walk of C: skips what D: already covered, which leaves other.txt as its one new file and
  // the total at 3.
  EXPECT_EQ(Records().back(), "F C:\\other.txt");
  EXPECT_EQ(catalog.Tables.FileCount, 3u);
  // A new pass walks everything again.
  scan::ResetTables(catalog);
  WalkDrive(3);
  EXPECT_EQ(catalog.Tables.FileCount, 2u);
}

// Thirty nested levels lie above the two bottom files, so an abort met down there has to pass back
// through each of them without leaving another record.
TEST_F(WalkTest, EscInADeepDirectoryReturnsThroughEveryLevel) {
  std::string deep;
  for (int i = 0; i < 30; ++i) deep += "level" + std::to_string(i) + "/";
  tree.File(deep + "bottom.txt", "b");
  tree.File(deep + "bottom2.txt", "b");
  GrowRandomTree(tree, 3, 200);
  Map({{"C:", ""}});
  uint32_t recordsAtAbort = 0;
  scan::SetWalkHook(catalog, [&] {
    // Asks for the abort at the first call that sees exactly one file, and notes the record count
    // at that moment. The test of AbortRequested keeps later calls from changing the noted count.
    if (!catalog.Run.AbortRequested && catalog.Tables.FileCount == 1) {
      catalog.Run.AbortRequested = 1;
      recordsAtAbort = catalog.Tables.DirectoryCount + catalog.Tables.FileCount;
    }
  });
  WalkDrive(2);
  EXPECT_EQ(catalog.Run.AbortRequested, 1);
  EXPECT_EQ(catalog.Tables.DirectoryCount + catalog.Tables.FileCount, recordsAtAbort);
  const std::vector<std::string> expected = Reference(2);
  const std::vector<std::string> records = Records();
  // Shows that the walk stopped early. It also protects std::equal below, which reads as many
  // elements from expected as records holds.
  ASSERT_LT(records.size(), expected.size());
  // What was recorded must be the beginning of the full walk, with no gaps and nothing out of
  // order.
  EXPECT_TRUE(std::equal(records.begin(), records.end(), expected.begin()));
}

TEST_F(WalkTest, MemoryFailureStopsTheWalkAndKeepsWhatWasFound) {
  GrowRandomTree(tree, 5, 300);
  Map({{"C:", ""}});
  // The pool already has its first step, so the walk records until that is full and then fails to
  // grow.
  host::SetMemoryLimit(1);
  // Answers the error box that appears when the memory runs out.
  console::SetScriptedKeys({' '});
  WalkDrive(2);
  EXPECT_EQ(catalog.Run.MemoryFailed, 1);
  const std::vector<std::string> records = Records();
  const std::vector<std::string> expected = Reference(2);
  ASSERT_LT(records.size(), expected.size());
  EXPECT_TRUE(std::equal(records.begin(), records.end(), expected.begin()));
}

TEST_F(WalkTest, PathFieldShowsTheDirectoryBeingRead) {
  tree.File("alpha/beta/x.txt", "x");
  const std::string longDir(120, 'L');
  tree.File(longDir + "/y.txt", "y");
  Map({{"C:", ""}});
  std::vector<std::string> shown;
  // Copies the 64 cells of the path field at each call of the hook, since the field changes as the
  // walk moves on.
  scan::SetWalkHook(catalog, [&] { shown.push_back(PanelText(0, 13, 64)); });
  WalkDrive(2);
  const std::string beta = "C:\\alpha\\beta\\";
  // The path has 14 characters, so 50 spaces must follow it. Remains of a longer path shown
  // earlier would make the comparison fail.
  EXPECT_NE(std::find(shown.begin(), shown.end(), beta + std::string(64 - beta.size(), ' ')),
            shown.end());
  // A path longer than the field shows its end behind a mark.
  bool longShown = false;
  // The long path has 124 characters: C:\, 120 letters and a backslash. The field must end in its
  // last 61 and may not begin with the drive letter.
  for (const std::string& text : shown)
    longShown = longShown || (text.ends_with(std::string(60, 'L') + "\\") && text[0] != 'C');
  EXPECT_TRUE(longShown);
  EXPECT_EQ(console::WinGetCell(ui::Screen.MainWindow, 0, 13).color, 61);
}

TEST_F(WalkTest, DeepTreesAndLongOddNamesAreWalkedWhole) {
  std::string deep;
  for (int i = 0; i < 150; ++i) deep += "d" + std::to_string(i) + "/";
  tree.File(deep + "end.txt", "e");
  // 200 + 3 + 50 bytes make 253, just under the 255 that Linux file systems commonly allow for a
  // name. The three in the middle are a backslash, 0x01 and 0xff.
  const std::string odd = std::string(200, 'n') + "\\\x01\xff" + std::string(50, 'm');
  tree.File(odd, "o");
  Map({{"C:", ""}});
  WalkDrive(2);
  // 150 nested directories, the root and the reserved record.
  EXPECT_EQ(catalog.Tables.DirectoryCount, 152u);
  EXPECT_EQ(catalog.Tables.FileCount, 2u);
  EXPECT_EQ(Records(), Reference(2));
}

// A directory's read-only mount marks its files read-only: asked once per mount,
// a subdirectory on its parent's mount takes the parent's answer.
TEST_F(WalkTest, FilesOnAReadOnlyMountAreReadOnlyAndNoOthers) {
  tree.File("plain/a", "1");
  tree.File("plain/sub/b", "2");
  tree.File("ro/c", "3");
  tree.File("ro/sub/deeper/d", "4");
  tree.File("ro/sub/e", "5");
  // A bind mount keeps the device number of the file system below it, so a walk that told mounts
  // apart by device alone would miss this one. Mounting needs root, hence the skip.
  if (const std::string why = MountReadOnlyOverItself("ro"); !why.empty()) GTEST_SKIP() << why;
  Map({{"C:", ""}});
  for (int readers : {0, 4}) {
    SCOPED_TRACE(readers);
    scan::ResetTables(catalog);
    scan::SetWalkReaders(catalog, readers);
    WalkDrive(2);
    std::vector<std::string> readOnly;
    for (scan::Offset at : scan::RecordOffsets()) {
      // Offset 0 and directories are passed over, as the expectation concerns files.
      if (at != 0 && !scan::IsDirectoryRecord(at) && (scan::FileAttributes(at) & 0x01) != 0)
        readOnly.push_back(scan::FileFullPath(at));
    }
    // Sorted because this test is about which files are marked, not about their order.
    std::sort(readOnly.begin(), readOnly.end());
    EXPECT_EQ(readOnly,
              (std::vector<std::string>{"C:\\ro\\c", "C:\\ro\\sub\\deeper\\d", "C:\\ro\\sub\\e"}));
    // The two files under plain are recorded as well; they just lack the read-only bit.
    EXPECT_EQ(catalog.Tables.FileCount, 5u);
  }
}

TEST_F(WalkTest, APseudoFileSystemIsNeverEntered) {
  struct statfs proc {};
  if (statfs("/proc", &proc) != 0 || proc.f_type != PROC_SUPER_MAGIC)
    GTEST_SKIP() << "no proc file system mounted on /proc";
  // Calls the harness directly, since Map can only name directories inside the temporary tree.
  ASSERT_EQ(harness::MapDrives({"--subst", "C:", "/proc"}), "");
  scan::BuildDriveTable(catalog.Drives);
  WalkDrive(2);
  // The reserved record and the root, which WalkDrive adds before the walk begins. Nothing below
  // /proc may follow.
  EXPECT_EQ(catalog.Tables.DirectoryCount, 2u);
  EXPECT_EQ(catalog.Tables.FileCount, 0u);
}

}  // namespace
}  // namespace scantest

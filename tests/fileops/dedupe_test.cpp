// L with --link=dedupe: a tagged file stays where it is, with its own inode,
// and shares the kept copy's blocks where the file system can; the kernel
// compares the bytes, and nothing is ever copied or replaced.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fileops/link.h"
#include "fileops/reclaim_settings.h"
#include "host/testing.h"
#include "scan/run_flags.h"
#include "tests/fileops/reclaim.h"
#include "tests/fileops/session.h"
#include "tests/harness/as_nobody.h"
#include "tests/harness/harness.h"

namespace {

namespace fs = std::filesystem;
using zuktest::InodeOf;
using zuktest::Session;

constexpr const char* kQuestionOfTwo =
    "Share the blocks of 2 tagged files with their group's kept copy? (Y/N)";

void TagPath(const std::string& dosPath) {
  scan::Catalog& catalog = Session::Current().catalog;
  const int line = Session::LineOf(dosPath);
  ASSERT_GE(line, 0) << dosPath;
  scan::SetFileTagged(catalog.Tables.ListedFile(line), true);
  ++catalog.Tables.TaggedCount;
}

// L answered with Y under --link=dedupe; the question and the message after it.
struct Answer {
  std::string question, message;
};
Answer Dedupe(Session& session) {
  session.reclaim.settings.dedupe = true;
  Answer answer;
  session.Keys({'Y'}, [&](size_t) { answer.question = zuktest::MessageText(); });
  fileops::LinkTaggedFiles(session.catalog, session.list, session.reclaim.settings, session.shown);
  EXPECT_EQ(session.KeysLeft(), 0u);
  answer.message = zuktest::MessageText();
  return answer;
}

// Bytes that no file system stores in fewer blocks: an xorshift stream.
std::string Bytes(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return bytes;
}

// Room for three large files besides the file system's own.
constexpr const char* kImage = "300M";

// Over two of the kernel's steps of 16 MiB, with a tail that is no whole block.
const size_t kLarge = (size_t(17) << 20) + 123;

// Where the file's bytes lie on the device, by FIEMAP (after a sync), with
// adjacent pieces joined; `allShared` false when a piece is not shared.
struct Layout {
  std::vector<std::pair<uint64_t, uint64_t>> physical;  // (start, length)
  bool allShared = true;
  uint64_t sharedBytes = 0;
};
Layout LayoutOf(const std::string& path) {
  Layout layout;
  const int fd = ::open(path.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0) << path;
  if (fd < 0) return layout;
  constexpr int kMax = 512;
  std::vector<uint64_t> buffer((sizeof(fiemap) + kMax * sizeof(fiemap_extent)) / 8 + 1);
  auto* map = reinterpret_cast<fiemap*>(buffer.data());
  map->fm_start = 0;
  map->fm_length = FIEMAP_MAX_OFFSET;
  map->fm_flags = FIEMAP_FLAG_SYNC;
  map->fm_extent_count = kMax;
  EXPECT_EQ(::ioctl(fd, FS_IOC_FIEMAP, map), 0) << path;
  ::close(fd);
  for (uint32_t i = 0; i < map->fm_mapped_extents; ++i) {
    const fiemap_extent& e = map->fm_extents[i];
    if (e.fe_flags & FIEMAP_EXTENT_SHARED)
      layout.sharedBytes += e.fe_length;
    else
      layout.allShared = false;
    auto& pieces = layout.physical;
    if (!pieces.empty() && pieces.back().first + pieces.back().second == e.fe_physical)
      pieces.back().second += e.fe_length;
    else
      pieces.emplace_back(e.fe_physical, e.fe_length);
  }
  EXPECT_GT(map->fm_mapped_extents, 0u) << path;
  return layout;
}

struct Figures {
  ino_t inode = 0;
  struct timespec mtime {};
  mode_t mode = 0;
};
Figures FiguresOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return {st.st_ino, st.st_mtim, st.st_mode};
}
void ExpectSameFigures(const Figures& a, const Figures& b, const std::string& what) {
  EXPECT_EQ(a.inode, b.inode) << what << ": its own inode";
  EXPECT_EQ(a.mtime.tv_sec, b.mtime.tv_sec) << what;
  EXPECT_EQ(a.mtime.tv_nsec, b.mtime.tv_nsec) << what;
  EXPECT_EQ(a.mode, b.mode) << what;
}

void ExpectNoTemporaryNames(const harness::TempTree& tree) {
  for (const auto& entry : fs::recursive_directory_iterator(tree.path()))
    EXPECT_EQ(entry.path().filename().string().find(".zuk-"), std::string::npos) << entry.path();
}

// Two tagged copies of a large file end sharing every block of the kept copy,
// each under its own inode, name, mode and time; they leave the list; and a
// later write to any one of the three leaves the others' bytes alone.
TEST(Dedupe, TaggedCopiesShareTheKeptCopysBlocksAndStayIndependent) {
  harness::TempTree tree;
  zuktest::CloningMount btrfs(tree, "FS", kImage);
  if (!btrfs.mounted()) GTEST_SKIP() << btrfs.why();
  const std::string bytes = Bytes(kLarge, 1);
  tree.File("FS/A/KEPT.DAT", bytes, 1000);
  tree.File("FS/B/COPY.DAT", bytes, 2000);
  tree.File("FS/C/COPY.DAT", bytes, 3000);
  fs::permissions(tree.Abs("FS/C/COPY.DAT"), fs::perms::owner_read | fs::perms::owner_write,
                  fs::perm_options::replace);
  tree.File("FS/P/PAIR.TXT", "a pair that stays");
  tree.File("FS/Q/PAIR.TXT", "a pair that stays");
  Session session(tree, scan::ALIAS);
  scan::Catalog& catalog = session.catalog;
  ASSERT_EQ(catalog.Tables.DuplicateCount, 5u);
  TagPath("C:\\FS\\B\\COPY.DAT");
  TagPath("C:\\FS\\C\\COPY.DAT");
  const std::string kept = tree.Abs("FS/A/KEPT.DAT");
  const std::vector<std::string> copies{tree.Abs("FS/B/COPY.DAT"), tree.Abs("FS/C/COPY.DAT")};
  const Layout keptBefore = LayoutOf(kept);
  const Figures keptFigures = FiguresOf(kept);
  std::vector<Figures> before;
  for (const std::string& copy : copies) {
    before.push_back(FiguresOf(copy));
    EXPECT_FALSE(LayoutOf(copy).allShared) << "shares nothing before L";
    EXPECT_NE(LayoutOf(copy).physical, keptBefore.physical);
  }
  int steps = 0;
  host::SetLinkStepHook([&](host::LinkStep step) {
    if (step == host::LinkStep::Sharing) ++steps;
  });
  const Answer answer = Dedupe(session);
  host::SetLinkStepHook({});
  EXPECT_EQ(answer.question, kQuestionOfTwo);
  EXPECT_EQ(answer.message, "Deduped 2");
  EXPECT_EQ(steps, 4) << "each file in two steps of at most 16 MiB";
  const Layout keptAfter = LayoutOf(kept);
  ExpectSameFigures(FiguresOf(kept), keptFigures, kept);
  EXPECT_TRUE(keptAfter.allShared);
  for (size_t i = 0; i < copies.size(); ++i) {
    ExpectSameFigures(FiguresOf(copies[i]), before[i], copies[i]);
    const Layout layout = LayoutOf(copies[i]);
    EXPECT_TRUE(layout.allShared) << copies[i];
    EXPECT_EQ(layout.physical, keptAfter.physical) << copies[i] << ": the kept copy's blocks";
    EXPECT_EQ(tree.Read(copies[i].substr(tree.path().size() + 1)), bytes);
  }
  std::vector<std::string> listed = Session::ListedPaths();
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"C:\\FS\\P\\PAIR.TXT", "C:\\FS\\Q\\PAIR.TXT"}));
  EXPECT_EQ(catalog.Tables.TaggedCount, 0);
  ExpectNoTemporaryNames(tree);
  // Shared blocks, separate files: a write goes to the file written only.
  tree.File("FS/A/KEPT.DAT", "the kept copy rewritten");
  EXPECT_EQ(tree.Read("FS/B/COPY.DAT"), bytes);
  EXPECT_EQ(tree.Read("FS/C/COPY.DAT"), bytes);
  const std::string changed = Bytes(4096, 2);
  {
    const int fd = ::open(copies[0].c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, changed.data(), changed.size(), 1 << 20), ssize_t(changed.size()));
    ::close(fd);
  }
  EXPECT_EQ(tree.Read("FS/C/COPY.DAT"), bytes);
  EXPECT_EQ(tree.Read("FS/B/COPY.DAT"),
            bytes.substr(0, 1 << 20) + changed + bytes.substr((1 << 20) + changed.size()));
}

// Each refusal leaves the file as it was (its bytes, inode and blocks), listed
// and tagged, and the message counts why; a good copy beside them is deduped.
TEST(Dedupe, RefusesWhatChangedOrDiffersAndSharesNothingOfIt) {
  harness::TempTree tree;
  zuktest::CloningMount btrfs(tree, "FS", kImage);
  if (!btrfs.mounted()) GTEST_SKIP() << btrfs.why();
  const std::string bytes = Bytes(300000, 3);
  // NAME mode: same name and size, so L is what finds the difference, here in
  // the last byte of a file larger than one of the kernel's steps: none of the
  // equal steps before it is shared either.
  const std::string large = Bytes(kLarge, 5);
  std::string other = large;
  other.back() ^= 1;
  tree.File("FS/A/DIFF.DAT", large, 1000);
  tree.File("FS/B/DIFF.DAT", other, 2000);
  // Rewritten after the scan: the tagged file, then a kept copy.
  tree.File("FS/A/CHANGED.DAT", bytes, 1000);
  tree.File("FS/B/CHANGED.DAT", bytes, 2000);
  tree.File("FS/A/KEPT.DAT", bytes, 1000);
  tree.File("FS/B/KEPT.DAT", bytes, 2000);
  tree.File("FS/A/GOOD.DAT", bytes, 1000);
  tree.File("FS/B/GOOD.DAT", bytes, 2000);
  Session session(tree);
  scan::Catalog& catalog = session.catalog;
  ASSERT_EQ(catalog.Tables.DuplicateCount, 8u);
  for (const char* name : {"DIFF", "CHANGED", "KEPT", "GOOD"})
    TagPath("C:\\FS\\B\\" + std::string(name) + ".DAT");
  tree.File("FS/B/CHANGED.DAT", bytes, 2500);  // same bytes, a new time: not the file scanned
  tree.File("FS/A/KEPT.DAT", bytes, 1500);
  const std::vector<std::string> refused{"FS/B/DIFF.DAT", "FS/B/CHANGED.DAT", "FS/B/KEPT.DAT"};
  std::vector<ino_t> inodes;
  for (const std::string& rel : refused) inodes.push_back(InodeOf(tree.Abs(rel)));
  const Answer answer = Dedupe(session);
  EXPECT_EQ(answer.message, "Deduped 1, skipped 3: 1 kept copy changed, 1 changed, 1 different");
  EXPECT_TRUE(LayoutOf(tree.Abs("FS/B/GOOD.DAT")).allShared);
  for (size_t i = 0; i < refused.size(); ++i) {
    EXPECT_EQ(InodeOf(tree.Abs(refused[i])), inodes[i]) << refused[i];
    EXPECT_EQ(LayoutOf(tree.Abs(refused[i])).sharedBytes, 0u) << refused[i] << ": nothing shared";
  }
  EXPECT_EQ(tree.Read("FS/B/DIFF.DAT"), other);
  EXPECT_EQ(tree.Read("FS/A/DIFF.DAT"), large);
  EXPECT_EQ(Session::LineOf("C:\\FS\\B\\GOOD.DAT"), -1);
  for (const char* path :
       {"C:\\FS\\B\\DIFF.DAT", "C:\\FS\\B\\CHANGED.DAT", "C:\\FS\\B\\KEPT.DAT"}) {
    const int line = Session::LineOf(path);
    ASSERT_GE(line, 0) << path;
    EXPECT_TRUE(Session::Tagged(line)) << path;
  }
  EXPECT_EQ(catalog.Tables.TaggedCount, 3);
}

// Another process writes while L works on a file. After L compared the bytes
// (before the share checks the files again), or after every check right
// before the kernel compares a range (the first or, of a large file, the
// second): whatever the moment, the file is refused, the bytes written stay,
// and what was shared of a first range changes no byte of either file. A
// write that put the old time back shows in the change time before the
// kernel is asked, and in the bytes after ("different"); else in the time.
enum class Shared { Nothing, FirstRange, All };
struct Race {
  const char* label;
  host::LinkStep step;  // Compared, or Sharing before range `range`
  int range;
  bool intoKept;     // else into the tagged file
  bool keepingTime;  // the old modification time put back
  bool sameBytes;    // the write puts back the bytes that were there
  Shared shared;     // what the tagged file shares afterwards
  const char* message;
};
void PrintTo(const Race& r, std::ostream* os) { *os << r.label; }

class DedupeRace : public testing::TestWithParam<Race> {};

TEST_P(DedupeRace, AWriteDuringTheShareIsRefusedAndKept) {
  const Race& race = GetParam();
  harness::TempTree tree;
  zuktest::CloningMount btrfs(tree, "FS", kImage);
  if (!btrfs.mounted()) GTEST_SKIP() << btrfs.why();
  const std::string bytes = Bytes(kLarge, 4);
  tree.File("FS/A/X.DAT", bytes, 1000);
  tree.File("FS/B/X.DAT", bytes, 2000);
  Session session(tree, scan::ALIAS);
  scan::Catalog& catalog = session.catalog;
  ASSERT_EQ(catalog.Tables.DuplicateCount, 2u);
  TagPath("C:\\FS\\B\\X.DAT");
  const std::string kept = "FS/A/X.DAT", tagged = "FS/B/X.DAT";
  const ino_t taggedInode = InodeOf(tree.Abs(tagged));
  const size_t at = race.range == 2 ? (size_t(16) << 20) + 100 : 100;
  const std::string written =
      race.sameBytes ? bytes.substr(at, 24) : std::string("WRITTEN AFTER THE CHECKS");
  const int fd = ::open(tree.Abs(race.intoKept ? kept : tagged).c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  if (race.keepingTime) zuktest::WaitForTheChangeClock(tree, race.intoKept ? kept : tagged);
  int ranges = 0, writes = 0;
  host::SetLinkStepHook([&](host::LinkStep step) {
    if (step == host::LinkStep::Sharing) ++ranges;
    if (step != race.step || (step == host::LinkStep::Sharing && ranges != race.range)) return;
    ++writes;
    struct stat old {};
    ::fstat(fd, &old);
    ASSERT_EQ(::pwrite(fd, written.data(), written.size(), off_t(at)), ssize_t(written.size()));
    if (race.keepingTime) {
      const struct timespec times[2] = {old.st_atim, old.st_mtim};
      ::futimens(fd, times);
    }
  });
  const Answer answer = Dedupe(session);
  host::SetLinkStepHook({});
  ::close(fd);
  EXPECT_EQ(writes, 1) << "the moment was reached";
  const int asked = race.step == host::LinkStep::Compared ? 0 : race.range;
  EXPECT_EQ(ranges, asked) << "no range asked after the refusal";
  EXPECT_EQ(answer.message, race.message);
  const std::string withWrite = bytes.substr(0, at) + written + bytes.substr(at + written.size());
  EXPECT_EQ(tree.Read(tagged), race.intoKept ? bytes : withWrite);
  EXPECT_EQ(tree.Read(kept), race.intoKept ? withWrite : bytes);
  EXPECT_EQ(InodeOf(tree.Abs(tagged)), taggedInode);
  const uint64_t shared = LayoutOf(tree.Abs(tagged)).sharedBytes;
  if (race.shared == Shared::Nothing) {
    EXPECT_EQ(shared, 0u);
  }
  if (race.shared == Shared::FirstRange) {
    EXPECT_EQ(shared, uint64_t(16) << 20);
  }
  if (race.shared == Shared::All) {
    EXPECT_TRUE(LayoutOf(tree.Abs(tagged)).allShared);
  }
  EXPECT_EQ(catalog.Tables.DuplicateCount, 2u) << "both stay listed";
  EXPECT_EQ(catalog.Tables.TaggedCount, 1);
}

using host::LinkStep;
constexpr const char* kDifferent = "Deduped 0, skipped 1: 1 different";
constexpr const char* kChanged = "Deduped 0, skipped 1: 1 changed";
constexpr const char* kKeptChanged = "Deduped 0, skipped 1: 1 kept copy changed";
INSTANTIATE_TEST_SUITE_P(
    Table, DedupeRace,
    testing::Values(Race{"TaggedAfterTheCompare", LinkStep::Compared, 0, false, true, false,
                         Shared::Nothing, kChanged},
                    Race{"KeptAfterTheCompare", LinkStep::Compared, 0, true, true, false,
                         Shared::Nothing, kKeptChanged},
                    Race{"TaggedFirstRange", LinkStep::Sharing, 1, false, true, false,
                         Shared::Nothing, kDifferent},
                    Race{"KeptFirstRange", LinkStep::Sharing, 1, true, true, false, Shared::Nothing,
                         kDifferent},
                    Race{"TaggedSecondRange", LinkStep::Sharing, 2, false, true, false,
                         Shared::FirstRange, kDifferent},
                    Race{"KeptSecondRange", LinkStep::Sharing, 2, true, true, false,
                         Shared::FirstRange, kDifferent},
                    Race{"TaggedFirstRangeNewTime", LinkStep::Sharing, 1, false, false, false,
                         Shared::Nothing, kChanged},
                    Race{"KeptSecondRangeNewTime", LinkStep::Sharing, 2, true, false, false,
                         Shared::FirstRange, kKeptChanged},
                    // The bytes stay equal, so the kernel shares them; the time tells of a write
                    // all the same: no further range is asked, and the file stays listed.
                    Race{"TaggedFirstRangeSameBytesNewTime", LinkStep::Sharing, 1, false, false,
                         true, Shared::FirstRange, kChanged},
                    Race{"TaggedLastRangeSameBytesNewTime", LinkStep::Sharing, 2, false, false,
                         true, Shared::All, kChanged}),
    [](const testing::TestParamInfo<Race>& info) { return info.param.label; });

// As a user the permission bits hold for: the owner of a file may share its
// blocks (through a descriptor opened for reading only); a file the user may
// not write is left alone, as a link would leave it.
TEST(Dedupe, OnlyWhatTheUserMayWrite) {
  harness::TempTree tree;
  zuktest::CloningMount btrfs(tree, "FS");
  if (!btrfs.mounted()) GTEST_SKIP() << btrfs.why();
  const std::string bytes = Bytes(200000, 6);
  tree.File("FS/A/X.DAT", bytes, 1000);
  tree.File("FS/B/X.DAT", bytes, 2000);
  tree.File("FS/C/X.DAT", bytes, 3000);
  harness::GiveToNobody(tree.Abs("FS"));
  ASSERT_EQ(::lchown(tree.Abs("FS/C/X.DAT").c_str(), 0, 0), 0);
  ::chmod(tree.Abs("FS/C/X.DAT").c_str(), 0644);
  harness::AsUserTheBitsHoldFor([&] {
    Session session(tree, scan::ALIAS);
    scan::Catalog& catalog = session.catalog;
    ASSERT_EQ(catalog.Tables.DuplicateCount, 3u);
    TagPath("C:\\FS\\B\\X.DAT");
    TagPath("C:\\FS\\C\\X.DAT");
    EXPECT_EQ(Dedupe(session).message, "Deduped 1, skipped 1: 1 write protected");
    EXPECT_TRUE(LayoutOf(tree.Abs("FS/B/X.DAT")).allShared);
    EXPECT_EQ(LayoutOf(tree.Abs("FS/C/X.DAT")).sharedBytes, 0u);
    EXPECT_EQ(tree.Read("FS/C/X.DAT"), bytes);
  });
}

// A kept copy on another file system: refused as a link is, not handed to the kernel.
TEST(Dedupe, AcrossFileSystemsIsSkipped) {
  harness::TempTree tree;
  zuktest::TmpfsMount other(tree.Abs("MNT"));
  if (!other.mounted()) GTEST_SKIP() << other.why();
  tree.File("A/X.DAT", "same bytes", 1000);
  tree.File("MNT/X.DAT", "same bytes", 2000);
  Session session(tree, scan::ALIAS);
  scan::Catalog& catalog = session.catalog;
  ASSERT_EQ(catalog.Tables.DuplicateCount, 2u);
  TagPath("C:\\MNT\\X.DAT");
  const ino_t inode = InodeOf(tree.Abs("MNT/X.DAT"));
  EXPECT_EQ(Dedupe(session).message, "Deduped 0, skipped 1: 1 other file system");
  EXPECT_EQ(InodeOf(tree.Abs("MNT/X.DAT")), inode);
  EXPECT_EQ(tree.Read("MNT/X.DAT"), "same bytes");
  EXPECT_EQ(catalog.Tables.DuplicateCount, 2u);
}

// Whether the file system below `path` can share blocks between files.
bool CanDedupe(const std::string& path) {
  struct statfs st {};
  if (::statfs(path.c_str(), &st) != 0) return false;
  return st.f_type == BTRFS_SUPER_MAGIC || st.f_type == XFS_SUPER_MAGIC;
}

// On a file system that cannot share blocks (the test tree's own when it is
// none that can, and a tmpfs), through the whole program with --link=dedupe:
// every file is skipped and left as it was, never copied, and stays listed.
TEST(Dedupe, CannotDedupeOnThisFileSystem) {
  int tried = 0;
  for (const bool onTmpfs : {false, true}) {
    SCOPED_TRACE(onTmpfs ? "tmpfs" : "the test tree's file system");
    harness::TempTree tree;
    std::unique_ptr<zuktest::TmpfsMount> tmpfs;
    std::string dir = "D";
    if (onTmpfs) {
      tmpfs = std::make_unique<zuktest::TmpfsMount>(tree.Abs("D"));
      if (!tmpfs->mounted()) continue;
    } else if (CanDedupe(tree.path())) {
      continue;
    }
    ++tried;
    tree.File(dir + "/A/X.DAT", "the same bytes", 1000);
    tree.File(dir + "/B/X.DAT", "the same bytes", 2000);
    tree.File(dir + "/A/EMPTY", "", 1000);
    tree.File(dir + "/B/EMPTY", "", 2000);
    const ino_t inode = InodeOf(tree.Abs(dir + "/B/X.DAT"));
    const ino_t emptyInode = InodeOf(tree.Abs(dir + "/B/EMPTY"));
    std::string question, message, listed;
    // F5, tag the second file of each group (T, Down, Down, T), L, Y.
    const std::vector<uint16_t> keys{
        harness::kF5, harness::kDown, 't', harness::kDown, harness::kDown, 't', 'l',
        'y',          harness::kEsc};
    const auto result = harness::RunInProcess(
        {"--subst", "C:", tree.path(), "/m=alias", "--link=dedupe"}, keys, [&](size_t left) {
          if (left == 2) question = zuktest::MessageText();
          if (left == 1) {
            message = zuktest::MessageText();
            const scan::Catalog& catalog = harness::Running().catalog;
            listed = std::to_string(catalog.Tables.DuplicateCount) + " listed, " +
                     std::to_string(catalog.Tables.TaggedCount) + " tagged";
          }
        });
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(question, kQuestionOfTwo);
    EXPECT_EQ(message, "Deduped 0, skipped 2: 2 cannot dedupe on this file system");
    EXPECT_EQ(listed, "4 listed, 2 tagged");
    EXPECT_EQ(InodeOf(tree.Abs(dir + "/B/X.DAT")), inode);
    EXPECT_EQ(InodeOf(tree.Abs(dir + "/B/EMPTY")), emptyInode);
    EXPECT_EQ(tree.Read(dir + "/B/X.DAT"), "the same bytes");
    EXPECT_EQ(tree.Read(dir + "/A/X.DAT"), "the same bytes");
    ExpectNoTemporaryNames(tree);
  }
  if (tried == 0)
    GTEST_SKIP() << "the test tree's file system can share blocks and no tmpfs can be mounted "
                    "(not root)";
}

}  // namespace

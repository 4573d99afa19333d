// Trees that change under the program: files that vanish, shrink, grow, are
// rewritten or are swapped for something else between the scan and the reading
// of their contents, and while the walk is listing them. Whatever happens, the
// run goes on and no group ever holds two different contents.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "scan/run_flags.h"
#include "scan/walk.h"
#include "scan/walk_testing.h"
#include "tests/harness/harness.h"
#include "tests/hostile/hostile.h"

namespace {

namespace fs = std::filesystem;

// Contents of pair `k`: `size` bytes that differ from every other pair's.
std::string Contents(int k, size_t size) {
  std::string bytes(size, char('a' + k % 26));
  bytes[0] = char('0' + k / 26);
  return bytes;
}

struct Change {
  const char* label;
  // What happens to T (the pair's first file); `twin` is U, `outside` a file with
  // the same bytes outside the drive.
  void (*apply)(const std::string& t, const std::string& twin, const std::string& outside);
  bool neverGrouped;  // T must be in no group afterwards
};

void Vanish(const std::string& t, const std::string&, const std::string&) { fs::remove(t); }
void Shrink(const std::string& t, const std::string&, const std::string&) {
  fs::resize_file(t, fs::file_size(t) / 2);
}
void Grow(const std::string& t, const std::string&, const std::string&) {
  std::ofstream(t, std::ios::app | std::ios::binary) << '+';
}
void RewriteInPlace(const std::string& t, const std::string&, const std::string&) {
  const int fd = open(t.c_str(), O_WRONLY);
  const off_t middle = off_t(fs::file_size(t) / 2);
  (void)!pwrite(fd, "#", 1, middle);
  close(fd);
}
void BothRewrittenAlike(const std::string& t, const std::string& twin, const std::string& o) {
  RewriteInPlace(t, twin, o);
  RewriteInPlace(twin, t, o);
}
void Fifo(const std::string& t, const std::string&, const std::string&) {
  fs::remove(t);
  mkfifo(t.c_str(), 0600);
}
void LinkToTwin(const std::string& t, const std::string& twin, const std::string&) {
  fs::remove(t);
  fs::create_symlink(twin, t);
}
void LinkOutside(const std::string& t, const std::string&, const std::string& outside) {
  fs::remove(t);
  fs::create_symlink(outside, t);
}
void Directory(const std::string& t, const std::string&, const std::string&) {
  fs::remove(t);
  fs::create_directory(t);
}
void Copy(const std::string& t, const std::string& twin, const std::string&) {
  fs::remove(t);
  fs::copy_file(twin, t);
}

const Change kChanges[] = {
    {"Vanish", Vanish, true},
    {"Shrink", Shrink, true},
    {"Grow", Grow, true},
    {"RewriteInPlace", RewriteInPlace, true},
    {"BothRewrittenAlike", BothRewrittenAlike, false},
    {"Fifo", Fifo, true},
    {"LinkToTwin", LinkToTwin, true},
    {"LinkOutside", LinkOutside, true},
    {"Directory", Directory, true},
    {"CopyWithTheSameBytes", Copy, false},
};

// A tree of pairs TARGETS/T<k>, TWINS/U<k> (one per change, all of one size, so
// the contents decide) and an untouched control pair.
class ChangingTree {
 public:
  harness::TempTree tree, outside;
  size_t size;

  explicit ChangingTree(size_t bytes) : size(bytes) {
    for (size_t k = 0; k < std::size(kChanges); ++k) {
      tree.File(T(k), Contents(int(k), size));
      tree.File(U(k), Contents(int(k), size));
      outside.File(U(k), Contents(int(k), size));
    }
    tree.File("CONTROL/A.DAT", "control pair");
    tree.File("CONTROL/B.DAT", "control pair");
  }
  static std::string T(size_t k) { return "TARGETS/T" + std::to_string(k); }
  static std::string U(size_t k) { return "TWINS/U" + std::to_string(k); }
  void ApplyAll() {
    for (size_t k = 0; k < std::size(kChanges); ++k)
      kChanges[k].apply(tree.Abs(T(k)), tree.Abs(U(k)), outside.Abs(U(k)));
  }
};

// The groups as the list holds them: group number -> host paths below the root.
std::map<uint32_t, std::vector<std::string>> ListedGroups(const scan::Catalog& catalog) {
  std::map<uint32_t, std::vector<std::string>> groups;
  for (uint32_t line = 0; line < catalog.Tables.DuplicateCount; ++line) {
    const scan::Offset file = catalog.Tables.ListedFile(line);
    std::string rel;
    for (const std::string& part : scan::FileHostPath(file).parts)
      rel += (rel.empty() ? "" : "/") + part;
    groups[scan::FileGroup(file)].push_back(rel);
  }
  return groups;
}

// Every group holds regular files whose bytes, now, are the same; no changed
// target is in a group; the control pair is.
void ExpectSoundGroups(const ChangingTree& t,
                       const std::map<uint32_t, std::vector<std::string>>& groups) {
  std::set<std::string> listed;
  for (const auto& [group, members] : groups) {
    ASSERT_GE(members.size(), 2u) << "group " << group;
    for (const std::string& rel : members) {
      listed.insert(rel);
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(t.tree.Abs(rel)))) << rel;
      EXPECT_EQ(t.tree.Read(rel), t.tree.Read(members.front())) << rel << " vs " << members.front();
    }
  }
  for (size_t k = 0; k < std::size(kChanges); ++k) {
    if (!kChanges[k].neverGrouped) continue;
    EXPECT_EQ(listed.count(ChangingTree::T(k)), 0u) << kChanges[k].label;
  }
  EXPECT_EQ(listed.count("CONTROL/A.DAT"), 1u);
  EXPECT_EQ(listed.count("CONTROL/B.DAT"), 1u);
}

class Changes : public testing::TestWithParam<size_t> {};

// Scanned by name, changed, then grouped by contents without a new scan (F4,
// F5): small files are compared whole in memory, large ones by hashes and bytes.
TEST_P(Changes, BetweenTheScanAndTheReadingNeverGroupDifferentContents) {
  ChangingTree t(GetParam());
  if (!hostile::AccessTimesWork(t.outside)) GTEST_SKIP() << "access times are not kept here";
  for (size_t k = 0; k < std::size(kChanges); ++k)
    hostile::AgeAccessTime(t.outside.Abs(ChangingTree::U(k)));
  std::map<uint32_t, std::vector<std::string>> groups;
  const hostile::Session s =
      hostile::Run(hostile::Drives(t.tree),
                   {harness::kF5, harness::kF4, harness::kF5, harness::kEsc}, [&](size_t left) {
                     if (left == 3) t.ApplyAll();
                     if (left == 1) groups = ListedGroups(harness::Running().catalog);
                   });
  ASSERT_EQ(s.run.exitCode, 0) << s.run.err;
  EXPECT_EQ(s.rawCell, "");
  ExpectSoundGroups(t, groups);
  for (size_t k = 0; k < std::size(kChanges); ++k)
    EXPECT_TRUE(hostile::StillAged(t.outside.Abs(ChangingTree::U(k)))) << "outside file read";
}

// The same changes while the walk is in the directory: its listing has been
// read and none of its files recorded yet. With the readers ahead of the walk
// and without them.
TEST_P(Changes, DuringTheWalkNeverGroupDifferentContents) {
  for (int readers : {0, -1}) {
    ChangingTree t(GetParam());
    t.tree.File("TARGETS/GONE/G.DAT", "control pair");  // a subdirectory that vanishes
    t.tree.File("TARGETS/SWAP/S.DAT", "control pair");  // one swapped for a link out
    t.outside.File("OUTSIDE/O.DAT", "control pair");
    bool changed = false;
    harness::SetRunSetup([&](scan::Catalog& catalog) {
      scan::SetWalkReaders(catalog, readers);
      scan::SetWalkHook(catalog, [&] {
        if (changed) return;
        for (scan::Offset record : scan::RecordOffsets())
          if (scan::IsDirectoryRecord(record) && scan::DirName(record) == "TARGETS") changed = true;
        if (!changed) return;
        t.ApplyAll();
        fs::remove_all(t.tree.Abs("TARGETS/GONE"));
        fs::rename(t.tree.Abs("TARGETS/SWAP"), t.tree.Abs("SWAP.OLD"));
        fs::create_directory_symlink(t.outside.Abs("OUTSIDE"), t.tree.Abs("TARGETS/SWAP"));
      });
    });
    std::map<uint32_t, std::vector<std::string>> groups;
    const hostile::Session s = hostile::Run(
        hostile::Drives(t.tree), {harness::kF4, harness::kF5, harness::kEsc}, [&](size_t left) {
          if (left == 1) groups = ListedGroups(harness::Running().catalog);
        });
    harness::SetRunSetup({});
    ASSERT_TRUE(changed) << "the walk never entered TARGETS";
    ASSERT_EQ(s.run.exitCode, 0) << s.run.err;
    ExpectSoundGroups(t, groups);
    for (const std::string& path : s.listed)
      EXPECT_EQ(path.find("O.DAT"), std::string::npos) << "listed from outside: " << path;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, Changes, testing::Values(size_t(100), size_t(300000)),
                         [](const testing::TestParamInfo<size_t>& info) {
                           return "Bytes" + std::to_string(info.param);
                         });

// The binary grouping by contents while another process keeps rewriting,
// truncating and growing the files it reads. Which state each read sees is
// chance; the run must end normally with a well-formed report, the untouched
// pair in it and every file listed once.
TEST(ChangesWhileReading, TheUnattendedRunEndsWithASoundReport) {
  harness::TempTree tree, out;
  constexpr size_t kFiles = 24, kBytes = 2 << 20;
  const std::string original = Contents(0, kBytes);
  for (size_t k = 0; k < kFiles; ++k) tree.File("W/" + std::to_string(k), original);
  tree.File("STABLE/A", "untouched pair");
  tree.File("STABLE/B", "untouched pair");
  size_t changes = 0;
  for (int round = 0; round < 5; ++round) {
    std::atomic<bool> running{true};
    std::thread changer([&] {
      std::mt19937 random(round);
      while (running) {
        const std::string rel = "W/" + std::to_string(random() % kFiles);
        const std::string path = tree.Abs(rel);
        switch (random() % 4) {
          case 0:
            (void)!truncate(path.c_str(), off_t(random() % kBytes));
            break;
          case 1:
            RewriteInPlace(path, "", "");
            break;
          case 2:
            Grow(path, "", "");
            break;
          default:
            tree.File(rel, original);
            break;
        }
        ++changes;
      }
    });
    const hostile::Unattended u = hostile::RunUnattended(hostile::Drives(tree), out, "/m=alias");
    running = false;
    changer.join();
    ASSERT_FALSE(u.run.timedOut) << "round " << round;
    ASSERT_EQ(u.run.exitCode, 0) << u.run.err;
    const hostile::ReportRows rows = hostile::RowsOf(u.report);
    EXPECT_EQ(rows.strayBreaks, 0u);
    const std::multiset<std::string> paths = hostile::ReportPaths(u.report);
    EXPECT_EQ(paths.count(hostile::Dos("STABLE/A")), 1u);
    EXPECT_EQ(paths.count(hostile::Dos("STABLE/B")), 1u);
    for (const std::string& path : paths) EXPECT_EQ(paths.count(path), 1u) << path;
    for (size_t k = 0; k < kFiles; ++k) tree.File("W/" + std::to_string(k), original);
  }
  RecordProperty("changes", int(changes));
}

// Names coming and going while the walk lists them, by name and by contents.
TEST(ChangesWhileWalking, EntriesComingAndGoingNeverStopTheWalk) {
  harness::TempTree tree, out;
  for (int d = 0; d < 40; ++d)
    for (int f = 0; f < 50; ++f) tree.File("D" + std::to_string(d) + "/F" + std::to_string(f), "x");
  tree.File("STABLE1/A", "untouched pair");
  tree.File("STABLE2/A", "untouched pair");
  for (const char* mode : {"/m=name", "/m=alias"}) {
    std::atomic<bool> running{true};
    std::thread churn([&] {
      std::mt19937 random(7);
      while (running) {
        const std::string dir = tree.Abs("D" + std::to_string(random() % 40));
        const std::string file = dir + "/F" + std::to_string(random() % 50);
        std::error_code ec;
        if (random() % 2) {
          fs::remove(file, ec);
        } else {
          fs::create_directories(dir, ec);
          std::ofstream(file) << "x";
        }
        if (random() % 200 == 0) fs::remove_all(dir, ec);
      }
    });
    const hostile::Unattended u = hostile::RunUnattended(hostile::Drives(tree), out, mode);
    running = false;
    churn.join();
    ASSERT_FALSE(u.run.timedOut) << mode;
    ASSERT_EQ(u.run.exitCode, 0) << mode << u.run.err;
    const std::multiset<std::string> paths = hostile::ReportPaths(u.report);
    EXPECT_EQ(paths.count(hostile::Dos("STABLE1/A")), 1u) << mode;
    EXPECT_EQ(paths.count(hostile::Dos("STABLE2/A")), 1u) << mode;
    for (const std::string& path : paths) EXPECT_EQ(paths.count(path), 1u) << path;
  }
}

}  // namespace

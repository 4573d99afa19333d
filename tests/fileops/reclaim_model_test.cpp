// Random sessions of K, L, T, U and F8 (deleting or trashing) over trees with a
// protected directory, names shared by different contents, hard links and files
// spoiled behind the program's back. After every step: no protected file is
// touched, every group keeps a copy on the disk, a group by contents keeps a copy
// that still holds its bytes, and no file holds bytes it did not have; after K no
// name of a kept inode is tagged.
#include <gtest/gtest.h>
#include <utime.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "fileops/delete.h"
#include "fileops/keep_one.h"
#include "fileops/link.h"
#include "fileops/reclaim_settings.h"
#include "scan/protected_dirs.h"
#include "scan/run_flags.h"
#include "tests/fileops/reclaim.h"
#include "tests/fileops/session.h"

namespace {

namespace fs = std::filesystem;
using zuktest::InodeOf;
using zuktest::Session;

std::string RelOf(const std::string& dosPath) {
  std::string rel = dosPath.substr(3);
  std::replace(rel.begin(), rel.end(), '\\', '/');
  return rel;
}

struct Disk {
  std::map<std::string, std::string> contents;  // what each path may hold now
  std::map<std::string, ino_t> protectedInodes;
  std::vector<std::set<std::string>> groups;  // the groups of the scan, by path
  std::vector<std::string> groupBytes;        // by contents: what every copy held
  std::set<std::string> spoiled;              // paths rewritten behind the program's back
};

// Names N0..N5 in D0..D3 and in the protected P; a name's copies mostly share
// its bytes, some have their own of the same size, and some are hard links of
// an earlier name.
void BuildTree(harness::TempTree& tree, std::mt19937& random, Disk& disk) {
  auto roll = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  for (int name = 0; name < 6; ++name) {
    std::vector<std::string> made;
    for (const char* dir : {"D0", "D1", "D2", "D3", "P"}) {
      if (roll(3) == 0) continue;
      const std::string rel = std::string(dir) + "/N" + std::to_string(name);
      if (!made.empty() && roll(4) == 0) {
        const std::string& target = made[roll(static_cast<int>(made.size()))];
        tree.Dir(dir);
        fs::create_hard_link(tree.Abs(target), tree.Abs(rel));
        disk.contents[rel] = disk.contents[target];
      } else {
        const std::string bytes = "name " + std::to_string(name) + (roll(4) == 0 ? " own" : " all");
        tree.File(rel, bytes, 1000 + roll(3) * 100);
        disk.contents[rel] = bytes;
      }
      made.push_back(rel);
    }
  }
}

// Right after K: no inode of a group has a tagged and an untagged name, so no
// name of a kept inode is tagged and every name of the others is.
void ExpectWholeInodesTagged() {
  scan::Catalog& catalog = Session::Current().catalog;
  std::map<std::tuple<uint32_t, uint64_t, uint64_t>, std::set<bool>> tags;
  for (uint32_t line = 0; line < catalog.Tables.DuplicateCount; ++line) {
    const scan::Offset file = catalog.Tables.ListedFile(line);
    tags[{scan::FileGroup(file), scan::DirDevice(scan::FileDirectory(file)), scan::FileInode(file)}]
        .insert(scan::FileTagged(file));
  }
  for (const auto& [inode, seen] : tags)
    EXPECT_EQ(seen.size(), 1u) << "group " << std::get<0>(inode) << " inode " << std::get<2>(inode)
                               << " has tagged and untagged names";
}

void RecordScan(const harness::TempTree& tree, Disk& disk) {
  scan::Catalog& catalog = Session::Current().catalog;
  std::map<uint32_t, std::set<std::string>> groups;
  for (uint32_t line = 0; line < catalog.Tables.DuplicateCount; ++line) {
    const std::string rel = RelOf(Session::PathOf(static_cast<int>(line)));
    groups[Session::Group(static_cast<int>(line))].insert(rel);
    if (rel.starts_with("P/")) disk.protectedInodes[rel] = InodeOf(tree.Abs(rel));
  }
  for (auto& [group, paths] : groups) {
    disk.groups.push_back(paths);
    if (catalog.Tables.ListedByContents) disk.groupBytes.push_back(disk.contents[*paths.begin()]);
  }
}

// By group by contents: how many of its names still hold its bytes.
std::vector<int> IntactCopies(const harness::TempTree& tree, const Disk& disk) {
  std::vector<int> intact(disk.groupBytes.size(), 0);
  for (size_t g = 0; g < disk.groupBytes.size(); ++g)
    for (const std::string& rel : disk.groups[g])
      intact[g] += tree.Exists(rel) && tree.Read(rel) == disk.groupBytes[g];
  return intact;
}

// Only the program's own step is held to it: a spoil may take the last intact copy.
void ExpectNoLastIntactCopyLost(const harness::TempTree& tree, const Disk& disk,
                                const std::vector<int>& before) {
  const std::vector<int> after = IntactCopies(tree, disk);
  for (size_t g = 0; g < before.size(); ++g)
    if (before[g] > 0) {
      EXPECT_GT(after[g], 0) << "a group lost its last intact copy, first "
                             << *disk.groups[g].begin();
    }
}

void ExpectSafe(const harness::TempTree& tree, const Disk& disk, bool protect) {
  scan::Catalog& catalog = Session::Current().catalog;
  for (const auto& [rel, bytes] : disk.contents)
    if (tree.Exists(rel)) {
      EXPECT_EQ(tree.Read(rel), bytes) << rel << " holds other bytes";
    }
  if (protect)
    for (const auto& [rel, inode] : disk.protectedInodes) {
      EXPECT_TRUE(tree.Exists(rel)) << "protected " << rel << " is gone";
      EXPECT_EQ(InodeOf(tree.Abs(rel)), inode) << "protected " << rel << " was replaced";
    }
  for (const auto& group : disk.groups) {
    int present = 0;
    for (const std::string& rel : group) present += tree.Exists(rel);
    EXPECT_GT(present, 0) << "a group lost every copy, first " << *group.begin();
  }

  int tagged = 0;
  for (uint32_t line = 0; line < catalog.Tables.DuplicateCount; ++line) {
    tagged += Session::Tagged(static_cast<int>(line));
    if (Session::Tagged(static_cast<int>(line))) {
      EXPECT_FALSE(scan::FileProtected(catalog.protectedDirs, catalog.Tables.ListedFile(line)))
          << "a protected file is tagged";
    }
  }
  EXPECT_EQ(catalog.Tables.TaggedCount, tagged);
  for (const auto& entry : fs::recursive_directory_iterator(tree.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".zuk-")) << entry.path();
}

// Lines of `line`'s group that stay when `line` is tagged or deleted: untagged,
// other than `line` itself.
int OthersUntagged(int line) {
  int count = 0;
  for (uint32_t i = 0; i < Session::Current().catalog.Tables.DuplicateCount; ++i)
    if (static_cast<int>(i) != line &&
        Session::Group(static_cast<int>(i)) == Session::Group(line) &&
        !Session::Tagged(static_cast<int>(i)))
      ++count;
  return count;
}

// A file rewritten with bytes of the same size; with `hidden` its time is put
// back, so only reading it shows the change. A name linked to others gets a
// file of its own: writing into it would change them all, as hard links do.
void Spoil(harness::TempTree& tree, Disk& disk, const std::string& rel, bool hidden) {
  struct stat st {};
  ::stat(tree.Abs(rel).c_str(), &st);
  std::string bytes = tree.Read(rel);
  for (char& c : bytes) c = c == 'x' ? 'y' : 'x';
  if (st.st_nlink > 1) fs::remove(tree.Abs(rel));
  {
    std::ofstream(tree.Abs(rel),
                  std::ios::binary | (st.st_nlink > 1 ? std::ios::trunc : std::ios::in))
        << bytes;
  }
  if (hidden) {
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    utimensat(AT_FDCWD, tree.Abs(rel).c_str(), times, 0);
  }
  disk.contents[rel] = bytes;
  disk.spoiled.insert(rel);
}

// Whether a file of `line`'s group was spoiled: a delete of it may then be
// refused, of itself or of the last copy it would leave.
bool GroupSpoiled(const Disk& disk, int line) {
  for (uint32_t i = 0; i < Session::Current().catalog.Tables.DuplicateCount; ++i)
    if (Session::Group(static_cast<int>(i)) == Session::Group(line) &&
        disk.spoiled.contains(RelOf(Session::PathOf(static_cast<int>(i)))))
      return true;
  return false;
}

// `spoilsOften`: ALIAS mode only, and a spoil for three steps in ten, so that
// groups with several changed copies come up often.
void RunSession(unsigned seed, bool spoilsOften = false) {
  std::mt19937 random(seed);
  auto roll = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  harness::TempTree tree;
  Disk disk;
  BuildTree(tree, random, disk);
  zuktest::DataHome home(tree.Abs("XDG"));
  Session session(tree, spoilsOften || roll(2) ? scan::ALIAS : scan::NAME);
  scan::Catalog& catalog = session.catalog;
  const bool protect = roll(4) != 0;
  std::string error;
  if (protect) {
    ASSERT_TRUE(scan::AddProtectedDirectory(catalog.protectedDirs, tree.Abs("P"), error)) << error;
  }
  session.reclaim.settings.trash = roll(2) != 0;
  RecordScan(tree, disk);
  const uint16_t yesNo[] = {'Y', 'N'};
  for (int step = 0; step < 30 && catalog.Tables.DuplicateCount > 0; ++step) {
    const int line = roll(static_cast<int>(catalog.Tables.DuplicateCount));
    session.Select(line);
    const std::string rel = RelOf(Session::PathOf(line));
    const bool isProtected =
        scan::FileProtected(catalog.protectedDirs, catalog.Tables.ListedFile(line));
    const std::vector<int> intactBefore = IntactCopies(tree, disk);
    std::string what;
    const int kind = spoilsOften ? std::min(roll(10), 7) : roll(8);
    switch (kind) {
      case 0:
      case 1: {
        const uint16_t rules[] = {'N', 'O', 'F', 'f'};
        what = "K";
        // Equal names are no proof of equal bytes: in NAME mode K asks nothing and tags nothing.
        const bool byContents = catalog.Tables.ListedByContents;
        const int tagsBefore = catalog.Tables.TaggedCount;
        session.Keys(byContents ? std::vector<uint16_t>{rules[roll(4)]} : std::vector<uint16_t>{});
        fileops::KeepOnePerGroup(catalog, session.list);
        if (!byContents) {
          EXPECT_EQ(catalog.Tables.TaggedCount, tagsBefore) << "K tagged by names";
        }
        if (byContents) ExpectWholeInodesTagged();
        break;
      }
      case 2:
        what = "L";
        session.Keys({catalog.Tables.TaggedCount > 0 ? yesNo[roll(2)] : uint16_t(' ')});
        fileops::LinkTaggedFiles(catalog, session.list, session.reclaim.settings, session.shown);
        break;
      case 3:
        // The user never tags a group's last copy by hand.
        what = "T " + rel;
        if (!Session::Tagged(line) && OthersUntagged(line) == 0 && !isProtected) continue;
        fileops::ToggleTag(catalog, session.list);
        break;
      case 4:
        what = "U";
        session.Keys(catalog.Tables.TaggedCount > 0 ? std::vector<uint16_t>{}
                                                    : std::vector<uint16_t>{' '});
        fileops::UntagAll(catalog, session.list);
        break;
      case 5:
        what = "F8 tagged";
        if (catalog.Tables.TaggedCount == 0) continue;
        session.Keys({yesNo[roll(2)]});
        fileops::DeleteTaggedFiles(catalog, session.list, session.reclaim, session.shown);
        break;
      case 6:
        // Nor deletes it alone.
        what = "F8 " + rel;
        if (OthersUntagged(line) == 0 || !tree.Exists(rel)) continue;
        {
          // Nothing but the program's own work touched this group: the file goes,
          // whatever K, L and F8 did to its inode or its group before.
          const bool mayGo = !isProtected && !GroupSpoiled(disk, line);
          session.Keys(isProtected ? std::vector<uint16_t>{} : std::vector<uint16_t>{'Y'});
          fileops::DeleteCurrentFile(catalog, session.list, session.reclaim.settings,
                                     session.shown);
          if (mayGo) {
            EXPECT_FALSE(tree.Exists(rel)) << what << " refused: " << zuktest::MessageText();
          }
        }
        break;
      default:
        what = "spoil " + rel;
        if (rel.starts_with("P/") || !tree.Exists(rel)) continue;
        Spoil(tree, disk, rel, roll(2) != 0);
    }
    EXPECT_EQ(session.KeysLeft(), 0u) << what;
    SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) + ": " + what);
    ExpectSafe(tree, disk, protect);
    if (!what.starts_with("spoil")) ExpectNoLastIntactCopyLost(tree, disk, intactBefore);
    if (testing::Test::HasFailure()) return;
  }
}

TEST(ReclaimModel, RandomSessionsLoseNothing) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    RunSession(seed);
    if (HasFailure()) return;
  }
}

TEST(ReclaimModel, RandomSessionsWithManyChangedCopiesKeepAnIntactOne) {
  for (unsigned seed = 1; seed <= 100; ++seed) {
    RunSession(seed, true);
    if (HasFailure()) return;
  }
}

// The whole program with random keys: K and L reached through the key table,
// with --protect given as a drive path. Keys are blind here, so F8 may take a
// group's last copy as the user asked; protected files and bytes still hold.
TEST(ReclaimModel, RandomKeysThroughTheWholeProgram) {
  const uint16_t pool[] = {'K',
                           'k',
                           'N',
                           'O',
                           'F',
                           'L',
                           'l',
                           'Y',
                           'y',
                           'n',
                           'T',
                           'U',
                           harness::kF8,
                           harness::kF8,
                           harness::kDown,
                           harness::kUp,
                           harness::kPgDn,
                           harness::kHome,
                           harness::kEnd,
                           harness::kF4,
                           harness::kF5};
  int runsThatLinked = 0;
  for (unsigned seed = 1; seed <= 25; ++seed) {
    std::mt19937 random(seed);
    harness::TempTree tree;
    Disk disk;
    BuildTree(tree, random, disk);
    for (const auto& [rel, bytes] : disk.contents)
      if (rel.starts_with("P/")) disk.protectedInodes[rel] = InodeOf(tree.Abs(rel));
    zuktest::DataHome home(tree.Abs("XDG"));
    std::vector<std::string> args = {"--subst", "C:", tree.path(), "--protect=C:\\P"};
    if (random() % 2) args.push_back("--trash");
    std::vector<uint16_t> keys = {harness::kF5};
    if (random() % 2) keys.push_back(harness::kF4), keys.push_back(harness::kF5);
    for (int i = 0; i < 60; ++i) keys.push_back(pool[random() % std::size(pool)]);
    for (int i = 0; i < 4; ++i) keys.push_back(harness::kEsc);
    const auto result = harness::RunInProcess(args, keys);
    SCOPED_TRACE("seed " + std::to_string(seed));
    EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 3) << result.exitCode << result.err;
    for (const auto& [rel, bytes] : disk.contents)
      if (tree.Exists(rel)) {
        EXPECT_EQ(tree.Read(rel), bytes) << rel << " holds other bytes";
      }
    for (const auto& [rel, inode] : disk.protectedInodes)
      EXPECT_EQ(InodeOf(tree.Abs(rel)), inode) << "protected " << rel;
    if (HasFailure()) return;
    std::set<ino_t> inodes;
    int names = 0;
    for (const auto& [rel, bytes] : disk.contents)
      if (tree.Exists(rel)) ++names, inodes.insert(InodeOf(tree.Abs(rel)));
    runsThatLinked += inodes.size() < static_cast<size_t>(names);
  }
  EXPECT_GT(runsThatLinked, 0) << "the keys never reached a link";
}

}  // namespace

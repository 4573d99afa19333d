/*
 * Checks how drive letters stand for host directories, which drive and directory are current, how
 * a typed DOS path becomes a host path, and how device errors are reported. The drive map, the
 * current directories and the disk error flag are shared by the whole process: the fixture resets
 * the map around a test, and the test that reads the flag clears it itself. Building the map picks
 * the current drive from the working directory, so a test that relies on that changes directory
 * first. The suites are aliases of one fixture and differ in name alone.
 */
#include "host/drives.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <set>

#include "host/errors.h"
#include "host/paths.h"
#include "host/system.h"
#include "host/testing.h"
#include "scan/run_flags.h"
#include "tests/harness/as_nobody.h"
#include "tests/host/host_fixture.h"

namespace {

using host::DirParts;
using hosttest::HostTree;
using hosttest::Substitute;

using SubstitutedDrives = HostTree;

// Substitute records the roots, and BuildDriveMap then makes them the drives. D: (3) was not given
// a directory and does not exist, although it lies between C: (2) and E: (4).
TEST_F(SubstitutedDrives, AreTheOnlyDrives) {
  tree.Dir("d");
  EXPECT_EQ(Substitute({{"C:", tree.path()}, {"E:", tree.Abs("d")}}), "");
  host::BuildDriveMap();
  EXPECT_TRUE(host::DriveExists(2));
  EXPECT_TRUE(host::DriveIsSubst(2));
  EXPECT_FALSE(host::DriveExists(3));
  EXPECT_EQ(host::DriveHostRoot(4), tree.Abs("d"));
}

// A refused directory comes back with an empty root and a problem text that quotes the path as
// given. Substitute relies on the empty root to notice the refusal.
TEST_F(SubstitutedDrives, AreReadableDirectories) {
  tree.File("file", "x");
  const struct Case {
    std::string dir, problem;
  } cases[] = {
      {tree.Abs("missing"), "'" + tree.Abs("missing") + "': No such file or directory"},
      {tree.Abs("file"), "'" + tree.Abs("file") + "' is not a directory"},
      {tree.Abs("file") + "/below", "'" + tree.Abs("file") + "/below': Not a directory"},
  };
  for (const Case& c : cases) {
    const host::DriveDirectory checked = host::CheckDriveDirectory(c.dir);
    EXPECT_EQ(checked.problem, c.problem);
    EXPECT_EQ(checked.root, "") << c.dir;
  }
  EXPECT_EQ(host::CheckDriveDirectory(tree.path()).root, tree.path());
  EXPECT_EQ(host::CheckDriveDirectory(tree.path()).problem, "");
}

TEST_F(SubstitutedDrives, RefuseADirectoryThatCannotBeRead) {
  tree.Dir("locked");
  // 0300 lets the owner enter and write but not list. The mode bits do not stop root, so the check
  // runs as a user they hold for.
  chmod(tree.Abs("locked").c_str(), 0300);
  harness::GiveToNobody(tree.path());
  harness::AsUserTheBitsHoldFor([&] {
    EXPECT_EQ(host::CheckDriveDirectory(tree.Abs("locked")).problem,
              "'" + tree.Abs("locked") + "' is not a readable directory");
  });
}

using DriveMap = HostTree;

TEST_F(DriveMap, CurrentDriveIsTheDeepestHolderOfTheWorkingDirectory) {
  tree.Dir("a/b/c");
  // C:, E: and D: all contain a/b/c. D: wins because its root a/b is the deepest, not because of
  // its letter or its place in the list; what is left below that root, "c", becomes its current
  // directory. F: is created by Map and holds nothing of the path.
  Map({{"C:", ""}, {"E:", "a"}, {"D:", "a/b"}, {"F:", "other"}});
  {
    hosttest::WorkingDir here(tree.Abs("a/b/c"));
    host::BuildDriveMap();
    EXPECT_EQ(host::GetCurrentDrive(), 3);
    EXPECT_EQ(host::GetCurrentDirParts(3), DirParts{"c"});
    EXPECT_EQ(host::CurrentDirectoryText(3), "D:\\c");
    EXPECT_EQ(host::GetCurrentDirParts(2), DirParts{}) << "other drives start at their root";
  }
  {
    // "/" lies above the root of each mapped drive, so none of them contains it. The map has to be
    // built again, because a change of working directory is noticed there.
    hosttest::WorkingDir here("/");
    host::BuildDriveMap();
    EXPECT_EQ(host::GetCurrentDrive(), 2) << "no holder: the lowest letter";
    EXPECT_EQ(host::CurrentDirectoryText(2), "C:\\");
  }
}

TEST_F(DriveMap, ComparesRealPathsThroughLinks) {
  tree.Dir("real/sub");
  std::filesystem::create_directory_symlink(tree.Abs("real"), tree.Abs("link"));
  // G: is given by way of the link, but the working directory is under "real". Comparing the paths
  // as text would find no match, so the root has to be resolved to "real" first.
  ASSERT_EQ(Substitute({{"G:", tree.Abs("link")}}), "");
  hosttest::WorkingDir here(tree.Abs("real/sub"));
  host::BuildDriveMap();
  EXPECT_EQ(host::GetCurrentDrive(), 6);
  EXPECT_EQ(host::DriveHostRoot(6), tree.Abs("real"));
  EXPECT_EQ(host::CurrentDirectoryText(6), "G:\\sub");
}

TEST_F(DriveMap, EachDriveKeepsItsOwnCurrentDirectory) {
  tree.Dir("c/x/y");
  tree.Dir("d/z");
  std::filesystem::create_directory_symlink(tree.Abs("c/x"), tree.Abs("c/link"));
  Map({{"C:", "c"}, {"D:", "d"}});
  EXPECT_TRUE(host::SetCurrentDirParts(2, {"x", "y"}));
  EXPECT_TRUE(host::SetCurrentDirParts(3, {"z"}));
  host::SetCurrentDrive(3);
  EXPECT_EQ(host::GetCurrentDrive(), 3);
  // 9 is J:, which is not mapped; the call changes nothing and D: stays current.
  host::SetCurrentDrive(9);
  EXPECT_EQ(host::GetCurrentDrive(), 3) << "a missing drive is not made current";
  EXPECT_EQ(host::CurrentDirectoryText(2), "C:\\x\\y");
  EXPECT_EQ(host::CurrentDirectoryText(3), "D:\\z");
  // Refused, and nothing changes: missing, through a link, climbing, no drive.
  EXPECT_FALSE(host::SetCurrentDirParts(2, {"nope"}));
  // link/y does exist, since the link leads to c/x, so this refusal is about the link. The same
  // goes for "x", "..", which would end at the drive's root.
  EXPECT_FALSE(host::SetCurrentDirParts(2, {"link", "y"}));
  EXPECT_FALSE(host::SetCurrentDirParts(2, {"x", ".."}));
  EXPECT_FALSE(host::SetCurrentDirParts(7, {}));
  EXPECT_EQ(host::CurrentDirectoryText(2), "C:\\x\\y");
  // Empty parts mean the drive's root, which is a valid directory to set.
  EXPECT_TRUE(host::SetCurrentDirParts(2, {}));
  EXPECT_EQ(host::CurrentDirectoryText(2), "C:\\");
}

// Free space changes while the test runs, so it checks relations between the numbers and no exact
// values. An unmapped drive gives false.
TEST_F(DriveMap, DiskFreeComesFromTheDrivesFileSystem) {
  Map({{"C:", ""}});
  host::DiskFree free;
  ASSERT_TRUE(host::GetDiskFree(2, free));
  EXPECT_GT(free.clusterBytes, 0u);
  EXPECT_GT(free.totalClusters, 0u);
  EXPECT_LE(free.freeClusters, free.totalClusters);
  EXPECT_FALSE(host::GetDiskFree(3, free));
}

// The machine's own mount table: only what holds on every machine is checked.
TEST_F(DriveMap, WithoutSubstTheMountedFileSystemsAreTheDrives) {
  // Started in "/", the current drive is C: at its root wherever the mounts are.
  hosttest::WorkingDir root("/");
  // The fixture has reset the map and nothing is substituted here, so the drives come from the
  // mounted file systems, beginning at C: for "/".
  host::BuildDriveMap();
  EXPECT_FALSE(host::DriveExists(0));
  EXPECT_FALSE(host::DriveExists(1));
  ASSERT_TRUE(host::DriveExists(2));
  EXPECT_EQ(host::DriveHostRoot(2), "/");
  EXPECT_FALSE(host::DriveIsSubst(2));
  EXPECT_EQ(host::GetCurrentDrive(), 2);
  EXPECT_TRUE(host::GetCurrentDirParts(2).empty());
  std::set<std::string> roots;
  for (int d = 2; d < host::kDriveCount; ++d) {
    if (!host::DriveExists(d)) continue;
    const std::string path = host::DriveHostRoot(d);
    // insert reports false in `second` when the path is already in the set, which is how two
    // letters for one root are caught.
    EXPECT_TRUE(roots.insert(path).second) << path << " is two drives";
    EXPECT_TRUE(path.starts_with("/")) << path;
    EXPECT_FALSE(host::DriveIsSubst(d)) << path;
    // The slash is added before the prefix test so that /dev/shm counts as a system path while a
    // directory such as /devices does not.
    for (std::string system : {"/proc", "/sys", "/dev", "/run"})
      EXPECT_FALSE(path == system || path.starts_with(system + "/")) << path;
  }
}

using UserPaths = HostTree;

TEST_F(UserPaths, ResolveThroughTheDriveMap) {
  tree.Dir("c/work/sub");
  tree.Dir("d/in");
  hosttest::WorkingDir inC(tree.Abs("c"));
  Map({{"C:", "c"}, {"D:", "d"}});
  // From here relative names on C: start in c/work and those on D: in d/in, whichever drive is
  // current.
  ASSERT_TRUE(host::SetCurrentDirParts(2, {"work"}));
  ASSERT_TRUE(host::SetCurrentDirParts(3, {"in"}));
  host::SetCurrentDrive(2);
  std::string c = tree.Abs("c"), d = tree.Abs("d");
  // Some cases traced: "..\..\..\X" goes from work to the root of C:, where further ".." have no
  // effect, giving c/X. "D:NAME" starts in D:'s current directory and "D:\NAME" at its root. "SUB"
  // takes the spelling of the existing "sub", while "A", which matches nothing, stays as typed. A
  // letter without a drive, or a digit in its place, gives no path.
  struct Case {
    std::string typed;
    std::optional<std::string> host;
  } cases[] = {
      {"C:\\A\\B.TXT", c + "/A/B.TXT"},
      {"c:/a/b", c + "/a/b"},
      {"\\X.LOG", c + "/X.LOG"},
      {"/X.LOG", "/X.LOG"},  // a host path
      {"NAME.LOG", c + "/work/NAME.LOG"},
      {"SUB\\R.LOG", c + "/work/sub/R.LOG"},  // the existing directory's own case
      {".\\A\\.\\B", c + "/work/A/B"},
      {"..\\UP.LOG", c + "/UP.LOG"},
      {"..\\..\\..\\X", c + "/X"},
      {"C:\\..\\X", c + "/X"},
      {"D:NAME", d + "/in/NAME"},
      {"D:\\NAME", d + "/NAME"},
      {"C:", c + "/work"},
      {"", c + "/work"},
      {"C:\\DIR\\", c + "/DIR"},
      {"E:\\X", std::nullopt},
      {"A:X", std::nullopt},
      {"1:X", std::nullopt},
  };
  for (const Case& k : cases) EXPECT_EQ(host::ResolveUserPath(k.typed), k.host) << k.typed;
}

// Unlike in a directory listing, a plain file has attributes 0x00 here, without the 0x20 bit. A
// link is found even when its target is gone, and its `link` flag is what tells it apart from a
// plain file.
TEST_F(UserPaths, FindUserEntryTellsTheAttributes) {
  tree.File("plain.log", "x");
  tree.File(".hidden.log", "x");
  tree.File("ro.log", "x");
  tree.Dir("dir");
  chmod(tree.Abs("ro.log").c_str(), 0444);
  std::filesystem::create_symlink(tree.Abs("plain.log"), tree.Abs("link.log"));
  std::filesystem::create_symlink(tree.Abs("gone"), tree.Abs("dangling.log"));
  mkfifo(tree.Abs("fifo").c_str(), 0644);
  bool root = hosttest::RunningAsRoot();
  struct Case {
    std::string name;
    std::optional<uint8_t> attributes;
  } cases[] = {
      {"plain.log", 0x00},
      {".hidden.log", 0x02},
      {"ro.log", root ? 0x00 : 0x01},
      {"dir", 0x10},
      {"link.log", 0x00},  // found as a link (below), whatever it points to
      {"dangling.log", 0x00},
      {"fifo", 0x04},  // not a file for a report: refused as a system entry
      {"missing.log", std::nullopt},
  };
  for (const Case& c : cases) {
    auto found = host::FindUserEntry(tree.Abs(c.name));
    // Asserted, because the lines below dereference the expected value whenever an entry was
    // found.
    ASSERT_EQ(found.has_value(), c.attributes.has_value()) << c.name;
    if (found) {
      EXPECT_EQ(found->attributes, *c.attributes) << c.name;
      EXPECT_EQ(found->link, c.name == "link.log" || c.name == "dangling.log") << c.name;
    }
  }
  EXPECT_TRUE(host::CanOpenForReading(tree.Abs("plain.log")));
  // No writer has this FIFO open. An ordinary open for reading would wait for one and hang the
  // test.
  EXPECT_TRUE(host::CanOpenForReading(tree.Abs("fifo"))) << "opened without blocking";
  EXPECT_FALSE(host::CanOpenForReading(tree.Abs("missing.log")));
}

TEST_F(UserPaths, InjectedDeviceErrorsSetTheDiskErrorFlag) {
  tree.File("plain.log", "x");
  // GetDiskFree needs an existing drive; without C: it would fail for that reason and not for the
  // injected error.
  Map({{"C:", ""}});
  host::DiskErrorFlag = 0;
  host::InjectHostError(EIO);
  EXPECT_FALSE(host::FindUserEntry(tree.Abs("plain.log")));
  EXPECT_FALSE(host::CanOpenForReading(tree.Abs("plain.log")));
  host::DiskFree free;
  EXPECT_FALSE(host::GetDiskFree(2, free));
  host::InjectHostError(0);
  EXPECT_EQ(host::LastHostError(), EIO);
  // The flag outlasts the injection and stays set until the caller clears it. After that, a
  // successful call leaves it at 0.
  EXPECT_NE(host::DiskErrorFlag, 0);
  host::DiskErrorFlag = 0;
  EXPECT_TRUE(host::FindUserEntry(tree.Abs("plain.log")));
  EXPECT_EQ(host::DiskErrorFlag, 0);
}

}  // namespace

/*
 * Checks how host directories become drive letters and how typed paths resolve through them. A
 * test builds a temporary tree, hands --subst pairs to TakeSubsts, directly or through the
 * fixture's Map, and then calls BuildDriveMap, which turns the pairs into drives and picks the
 * current drive from the working directory. The pairs and the working directory must therefore be
 * in place before the build. Drives are numbered from A: as 0, so 2 is C: and 3 is D:. The map is
 * shared state, and the fixture resets it before and after each test.
 */
#include "platform/host_drives.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <set>

#include "platform/host_errors.h"
#include "platform/host_paths.h"
#include "platform/host_testing.h"
#include "platform/state.h"
#include "platform/system.h"
#include "tests/harness/as_nobody.h"
#include "tests/platform/host_fixture.h"

namespace {

using hosttest::HostTree;
using hosttest::TakeSubsts;
using platform::DirParts;

using SubstOptions = HostTree;

TEST_F(SubstOptions, TakesEveryPairOutAndLeavesTheRest) {
  tree.Dir("d");
  std::vector<std::string> left;
  // Mixes the two spellings: a separate letter and directory ("c:", in lower case), and a joined
  // "--subst=E" without the colon. Arguments that belong to no pair must stay in their old order,
  // even "/d=c", which also looks like a drive setting.
  EXPECT_EQ(TakeSubsts({"zuk", "/d=c", "--subst", "c:", tree.path(), "/m=alias", "--subst=E",
                        tree.Abs("d"), "/l=x"},
                       &left),
            "");
  EXPECT_EQ(left, (std::vector<std::string>{"zuk", "/d=c", "/m=alias", "/l=x"}));
  platform::BuildDriveMap();
  EXPECT_TRUE(platform::DriveExists(2));
  EXPECT_TRUE(platform::DriveIsSubst(2));
  // Once pairs are given they alone make drives: D: was not named, so it is missing although C:
  // and E: on both sides of it exist.
  EXPECT_FALSE(platform::DriveExists(3));
  EXPECT_EQ(platform::DriveHostRoot(4), tree.Abs("d"));
}

TEST_F(SubstOptions, RefusesBadLettersAndDirectories) {
  tree.File("file", "x");
  std::string dir = tree.path();
  struct Case {
    std::vector<std::string> args;
    std::string errorHas;
  } cases[] = {
      {{"zuk", "--subst", "A:", dir}, "'A:' is not a drive letter from C: to Z:"},
      {{"zuk", "--subst", "B", dir}, "'B' is not a drive letter"},
      {{"zuk", "--subst", "CD:", dir}, "'CD:' is not a drive letter"},
      {{"zuk", "--subst", "1:", dir}, "not a drive letter"},
      {{"zuk", "--subst", "D:", tree.Abs("missing")}, "No such file or directory"},
      {{"zuk", "--subst", "D:", tree.Abs("file")}, "is not a directory"},
      {{"zuk", "--subst", "D:"}, "--subst needs a drive letter and a directory"},
      {{"zuk", "--subst"}, "--subst needs a drive letter and a directory"},
      {{"zuk", "--subst", "D:", dir, "--subst", "d", dir}, "D: the drive is given twice"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> left;
    std::string error = TakeSubsts(c.args, &left);
    EXPECT_NE(error.find(c.errorHas), std::string::npos) << c.args[2] << ": " << error;
    // TakeSubsts fills left from argc even when the call fails, so an equal count shows that no
    // pair was cut out before the error was found. In the last case the first D: pair is good by
    // itself and must still be left in place.
    EXPECT_EQ(left.size(), c.args.size()) << "argv must stay whole on an error";
    // Drops any pair the call may have stored, so that a letter from one case cannot make the next
    // one fail as given twice.
    platform::ResetDriveMap();
  }
}

TEST_F(SubstOptions, RefusesADirectoryThatCannotBeRead) {
  tree.Dir("locked");
  // Mode 0300 lets the owner enter the directory and write to it but not list it, so a test for
  // existence or for search permission would not be enough.
  chmod(tree.Abs("locked").c_str(), 0300);
  // Permission bits do not stop root, so the tree is handed over and the check runs as a user whom
  // they bind.
  harness::GiveToNobody(tree.path());
  harness::AsUserTheBitsHoldFor([&] {
    EXPECT_NE(
        TakeSubsts({"zuk", "--subst", "D:", tree.Abs("locked")}).find("not a readable directory"),
        std::string::npos);
  });
}

using DriveMap = HostTree;

TEST_F(DriveMap, CurrentDriveIsTheDeepestHolderOfTheWorkingDirectory) {
  tree.Dir("a/b/c");
  // C:, E: and D: all hold a/b/c, at rising depth. D: is neither the first nor the last of them in
  // letter order, so picking by letter would give a wrong answer. Its root a/b leaves the single
  // part "c" as the current directory.
  Map({{"C:", ""}, {"E:", "a"}, {"D:", "a/b"}, {"F:", "other"}});
  {
    hosttest::WorkingDir here(tree.Abs("a/b/c"));
    platform::BuildDriveMap();
    EXPECT_EQ(platform::GetCurrentDrive(), 3);
    EXPECT_EQ(platform::GetCurrentDirParts(3), DirParts{"c"});
    EXPECT_EQ(platform::CurrentDirectoryText(3), "D:\\c");
    EXPECT_EQ(platform::GetCurrentDirParts(2), DirParts{}) << "other drives start at their root";
  }
  {
    hosttest::WorkingDir here("/");
    // A second build uses the pairs taken earlier but looks at the working directory again; "/"
    // lies above every mapped directory, so no drive holds it.
    platform::BuildDriveMap();
    EXPECT_EQ(platform::GetCurrentDrive(), 2) << "no holder: the lowest letter";
    EXPECT_EQ(platform::CurrentDirectoryText(2), "C:\\");
  }
}

TEST_F(DriveMap, ComparesRealPathsThroughLinks) {
  tree.Dir("real/sub");
  std::filesystem::create_directory_symlink(tree.Abs("real"), tree.Abs("link"));
  // G: is given by its link, while the system reports the working directory with links resolved.
  // Unless the root is resolved as well, ".../link" would never match the start of ".../real/sub",
  // and G: would not be found as the holder.
  std::vector<std::string> args{"zuk", "--subst", "G:", tree.Abs("link")};
  ASSERT_EQ(TakeSubsts(args), "");
  hosttest::WorkingDir here(tree.Abs("real/sub"));
  platform::BuildDriveMap();
  EXPECT_EQ(platform::GetCurrentDrive(), 6);
  EXPECT_EQ(platform::DriveHostRoot(6), tree.Abs("real"));
  EXPECT_EQ(platform::CurrentDirectoryText(6), "G:\\sub");
}

TEST_F(DriveMap, EachDriveKeepsItsOwnCurrentDirectory) {
  tree.Dir("c/x/y");
  tree.Dir("d/z");
  std::filesystem::create_directory_symlink(tree.Abs("c/x"), tree.Abs("c/link"));
  Map({{"C:", "c"}, {"D:", "d"}});
  EXPECT_TRUE(platform::SetCurrentDirParts(2, {"x", "y"}));
  EXPECT_TRUE(platform::SetCurrentDirParts(3, {"z"}));
  platform::SetCurrentDrive(3);
  EXPECT_EQ(platform::GetCurrentDrive(), 3);
  // Number 9 is J:, which Map did not set.
  platform::SetCurrentDrive(9);
  EXPECT_EQ(platform::GetCurrentDrive(), 3) << "a missing drive is not made current";
  EXPECT_EQ(platform::CurrentDirectoryText(2), "C:\\x\\y");
  EXPECT_EQ(platform::CurrentDirectoryText(3), "D:\\z");
  // Refused, and nothing changes: missing, through a link, climbing, no drive.
  EXPECT_FALSE(platform::SetCurrentDirParts(2, {"nope"}));
  // The link leads to c/x, which does contain y, so an ordinary lookup would succeed: the refusal
  // comes from the link, not from a missing name.
  EXPECT_FALSE(platform::SetCurrentDirParts(2, {"link", "y"}));
  // This would end at the drive's root, which exists, so it is the ".." itself that is refused.
  EXPECT_FALSE(platform::SetCurrentDirParts(2, {"x", ".."}));
  // An empty chain means the root and is valid for a mapped drive, as C: shows below; here the
  // missing H: is the reason for the refusal.
  EXPECT_FALSE(platform::SetCurrentDirParts(7, {}));
  EXPECT_EQ(platform::CurrentDirectoryText(2), "C:\\x\\y");
  EXPECT_TRUE(platform::SetCurrentDirParts(2, {}));
  EXPECT_EQ(platform::CurrentDirectoryText(2), "C:\\");
}

TEST_F(DriveMap, DiskFreeComesFromTheDrivesFileSystem) {
  Map({{"C:", ""}});
  platform::DiskFree free;
  ASSERT_TRUE(platform::GetDiskFree(2, free));
  EXPECT_GT(free.clusterBytes, 0u);
  EXPECT_GT(free.totalClusters, 0u);
  // The real amounts differ between machines, so the free clusters are compared just with the
  // total.
  EXPECT_LE(free.freeClusters, free.totalClusters);
  EXPECT_FALSE(platform::GetDiskFree(3, free));
}

// The machine's own mount table: only what holds on every machine is checked.
TEST_F(DriveMap, WithoutSubstTheMountedFileSystemsAreTheDrives) {
  // Started in "/", the current drive is C: at its root wherever the mounts are.
  hosttest::WorkingDir root("/");
  // No pair was taken since the reset in SetUp, so the build falls back to the mounted file
  // systems.
  platform::BuildDriveMap();
  EXPECT_FALSE(platform::DriveExists(0));
  EXPECT_FALSE(platform::DriveExists(1));
  ASSERT_TRUE(platform::DriveExists(2));
  EXPECT_EQ(platform::DriveHostRoot(2), "/");
  EXPECT_FALSE(platform::DriveIsSubst(2));
  EXPECT_EQ(platform::GetCurrentDrive(), 2);
  EXPECT_TRUE(platform::GetCurrentDirParts(2).empty());
  std::set<std::string> roots;
  for (int d = 2; d < platform::kDriveCount; ++d) {
    if (!platform::DriveExists(d)) continue;
    const std::string path = platform::DriveHostRoot(d);
    // insert reports false for a path already in the set, which catches one mount point given two
    // letters.
    EXPECT_TRUE(roots.insert(path).second) << path << " is two drives";
    EXPECT_TRUE(path.starts_with("/")) << path;
    EXPECT_FALSE(platform::DriveIsSubst(d)) << path;
    // The name is compared whole or followed by a slash, so a mount such as /devices is not
    // mistaken for one under /dev.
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
  ASSERT_TRUE(platform::SetCurrentDirParts(2, {"work"}));
  ASSERT_TRUE(platform::SetCurrentDirParts(3, {"in"}));
  platform::SetCurrentDrive(2);
  std::string c = tree.Abs("c"), d = tree.Abs("d");
  // A name without a leading backslash starts at the drive's current directory: D:NAME gives
  // d/in/NAME, but D:\NAME gives d/NAME. Climbing stops at the drive's root, so from C:\WORK the
  // text ..\..\..\X ends at c/X. Names that do not exist keep the typed case, while SUB finds the
  // existing sub. An unmapped or invalid letter gives nullopt.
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
  for (const Case& k : cases) EXPECT_EQ(platform::ResolveUserPath(k.typed), k.host) << k.typed;
}

TEST_F(UserPaths, FindUserEntryTellsTheAttributes) {
  tree.File("plain.log", "x");
  tree.File(".hidden.log", "x");
  tree.File("ro.log", "x");
  tree.Dir("dir");
  chmod(tree.Abs("ro.log").c_str(), 0444);
  std::filesystem::create_symlink(tree.Abs("plain.log"), tree.Abs("link.log"));
  // The target "gone" is never made, so this entry can be found only by looking at the link
  // itself.
  std::filesystem::create_symlink(tree.Abs("gone"), tree.Abs("dangling.log"));
  mkfifo(tree.Abs("fifo").c_str(), 0644);
  // Root may write to a file of mode 0444, so the read-only bit is expected just for other users:
  // it tells what the process may do, not what the mode says.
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
    auto found = platform::FindUserEntry(tree.Abs(c.name));
    // Has to stop the test on a mismatch, because the attributes are dereferenced below.
    ASSERT_EQ(found.has_value(), c.attributes.has_value()) << c.name;
    if (found) {
      EXPECT_EQ(found->attributes, *c.attributes) << c.name;
      EXPECT_EQ(found->link, c.name == "link.log" || c.name == "dangling.log") << c.name;
    }
  }
  EXPECT_TRUE(platform::CanOpenForReading(tree.Abs("plain.log")));
  // No writer has the FIFO open, so a plain blocking open for reading would hang the test here.
  EXPECT_TRUE(platform::CanOpenForReading(tree.Abs("fifo"))) << "opened without blocking";
  EXPECT_FALSE(platform::CanOpenForReading(tree.Abs("missing.log")));
}

TEST_F(UserPaths, InjectedDeviceErrorsSetTheDiskErrorFlag) {
  tree.File("plain.log", "x");
  Map({{"C:", ""}});
  platform::Run.DiskErrorFlag = 0;
  // From here until the injection of 0, the host calls fail with EIO. The file and the drive were
  // set up before, so each false below comes from the error and not from something missing.
  platform::InjectHostError(EIO);
  EXPECT_FALSE(platform::FindUserEntry(tree.Abs("plain.log")));
  EXPECT_FALSE(platform::CanOpenForReading(tree.Abs("plain.log")));
  platform::DiskFree free;
  EXPECT_FALSE(platform::GetDiskFree(2, free));
  platform::InjectHostError(0);
  // Ending the injection does not wipe the error last recorded.
  EXPECT_EQ(platform::LastHostError(), EIO);
  EXPECT_NE(platform::Run.DiskErrorFlag, 0);
  // Cleared by hand so that the last check can show that a successful lookup leaves the flag at 0.
  platform::Run.DiskErrorFlag = 0;
  EXPECT_TRUE(platform::FindUserEntry(tree.Abs("plain.log")));
  EXPECT_EQ(platform::Run.DiskErrorFlag, 0);
}

}  // namespace

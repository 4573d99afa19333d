// Entries that are not plain files or directories, links that lead in circles
// or out of the drive, and directories the user may not read: the walk passes
// them by, nothing is opened that could block, nothing outside is touched.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/hostile/hostile.h"

namespace {

namespace fs = std::filesystem;
using hostile::Dos;

// A socket bound at `path`; closed (the name stays) at the end of the test.
class BoundSocket {
 public:
  explicit BoundSocket(const std::string& path) : fd_(harness::BindUnixSocket(path)) {}
  ~BoundSocket() {
    if (fd_ >= 0) close(fd_);
  }
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;
  bool bound() const { return fd_ >= 0; }

 private:
  int fd_;
};

const char* const kModes[] = {"/m=name", "/m=alias"};

// A FIFO, a socket, a link and a device named like a pair of duplicates, and a
// FIFO beside two empty files: only the regular files count.
TEST(SpecialFiles, NamedLikeDuplicatesAreNeverOpened) {
  harness::TempTree tree, out;
  tree.File("D1/X.TXT", "same");
  tree.File("D2/X.TXT", "same");
  tree.File("E1/EMPTY.DAT", "");
  tree.File("E2/EMPTY.DAT", "");
  for (const char* dir : {"D3", "D4", "D5", "D6", "E3"}) tree.Dir(dir);
  ASSERT_EQ(mkfifo(tree.Abs("D3/X.TXT").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(tree.Abs("E3/EMPTY.DAT").c_str(), 0600), 0);
  BoundSocket sock(tree.Abs("D4/X.TXT"));
  ASSERT_TRUE(sock.bound()) << "no socket at " << tree.Abs("D4/X.TXT") << ": "
                            << std::strerror(errno);
  fs::create_symlink(tree.Abs("D1/X.TXT"), tree.Abs("D5/X.TXT"));
  // /dev/zero under another name: read, it would never end. Only root may make
  // one; without it the other kinds are still checked.
  const bool device = mknod(tree.Abs("D6/X.TXT").c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0;
  const int deviceError = errno;
  const std::multiset<std::string> expected{Dos("D1/X.TXT"), Dos("D2/X.TXT"), Dos("E1/EMPTY.DAT"),
                                            Dos("E2/EMPTY.DAT")};
  for (const char* mode : kModes) {
    const hostile::Unattended u = hostile::RunUnattended(hostile::Drives(tree), out, mode);
    ASSERT_FALSE(u.run.timedOut) << mode << ": the run hung";
    EXPECT_EQ(u.run.exitCode, 0) << mode << u.run.err;
    EXPECT_EQ(hostile::ReportPaths(u.report), expected) << mode;
  }
  if (!device)
    GTEST_SKIP() << "the device case needs root (CAP_MKNOD): " << std::strerror(deviceError);
}

// Runs `body` in a child process until it ends; true when it returned true. A
// crash stays in the child; a hang is ended by the suite's per-test timeout,
// never by a guess at how long a shared machine needs.
bool InChild(const std::function<bool()>& body) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) _exit(body() ? 0 : 1);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A listed file swapped for a FIFO after the scan: viewing it, comparing it and
// regrouping by contents all pass it by at once.
TEST(SpecialFiles, AFifoPutInAListedFilesPlaceBlocksNothing) {
  harness::TempTree tree;
  tree.File("D1/X.TXT", "same");
  tree.File("D2/X.TXT", "same");
  const auto swap = [&](size_t left, size_t at) {
    if (left != at) return;
    for (const char* rel : {"D1/X.TXT", "D2/X.TXT"}) {
      fs::remove(tree.Abs(rel));
      mkfifo(tree.Abs(rel).c_str(), 0600);
    }
  };
  using harness::kEsc;
  const std::vector<std::vector<uint16_t>> journeys = {
      {harness::kF5, harness::kF10, kEsc, kEsc, kEsc},                         // view
      {harness::kF5, harness::kF6, harness::kDown, harness::kF7, kEsc, kEsc},  // mark, compare
      {harness::kF5, harness::kF4, harness::kF5, kEsc, kEsc},  // regroup by contents
  };
  for (const auto& keys : journeys) {
    tree.File("D1/X.TXT", "same");  // File replaces a FIFO left by the journey before
    tree.File("D2/X.TXT", "same");
    const size_t at = keys.size() - 1;  // just after the scan
    EXPECT_TRUE(InChild([&] {
      const hostile::Session s =
          hostile::Run(hostile::Drives(tree), keys, [&](size_t left) { swap(left, at); });
      return s.run.exitCode == 0 && s.rawCell.empty();
    })) << "journey of "
        << keys.size() << " keys failed";
    for (const char* rel : {"D1/X.TXT", "D2/X.TXT"}) fs::remove(tree.Abs(rel));
  }
}

// Links in circles, up the tree, to the root of the drive, to "/" and out of
// the drive: none is followed, and nothing outside is listed or read (its access
// times, set far back, stay put).
TEST(Links, LoopsAndLinksOutOfTheDriveAreNeverFollowed) {
  harness::TempTree tree, outside, out;
  if (!hostile::AccessTimesWork(outside)) GTEST_SKIP() << "access times are not kept here";
  tree.File("REAL/X.TXT", "x");
  tree.File("OTHER/X.TXT", "x");
  outside.File("X.TXT", "x");
  outside.File("PAIR1/DUP.TXT", "outside pair");
  outside.File("PAIR2/DUP.TXT", "outside pair");
  tree.Dir("LINKS");
  const std::vector<std::pair<std::string, std::string>> links = {
      {"REAL/LOOP", "."},
      {"REAL/UP", ".."},
      {"LINKS/ROOT", tree.path()},
      {"LINKS/A", "B"},
      {"LINKS/B", "A"},
      {"LINKS/SELF", "SELF"},
      {"LINKS/OUT", outside.path()},
      {"LINKS/SLASH", "/"},
      {"LINKS/X.TXT", outside.Abs("X.TXT")},
      {"LINKS/DUP.TXT", outside.Abs("PAIR1/DUP.TXT")},
  };
  for (const auto& [rel, target] : links) fs::create_symlink(target, tree.Abs(rel));
  const std::vector<std::string> watched = {
      outside.path(),       outside.Abs("X.TXT"),         outside.Abs("PAIR1"),
      outside.Abs("PAIR2"), outside.Abs("PAIR1/DUP.TXT"), outside.Abs("PAIR2/DUP.TXT")};
  for (const std::string& path : watched) hostile::AgeAccessTime(path);
  for (const char* mode : kModes) {
    const hostile::Unattended u = hostile::RunUnattended(hostile::Drives(tree), out, mode);
    ASSERT_FALSE(u.run.timedOut) << mode;
    EXPECT_EQ(u.run.exitCode, 0) << mode << u.run.err;
    EXPECT_EQ(hostile::ReportPaths(u.report),
              (std::multiset<std::string>{Dos("REAL/X.TXT"), Dos("OTHER/X.TXT")}))
        << mode;
  }
  for (const std::string& path : watched)
    EXPECT_TRUE(hostile::StillAged(path)) << path << " was read";
}

// Directories without read or search permission, and a file without read
// permission named like a duplicate. Root reads everything, so as root the
// binary runs as nobody (through setpriv) on a tree given to nobody.
TEST(Permissions, UnreadableCornersArePassedByAndTheWalkGoesOn) {
  const bool root = hostile::RunningAsRoot();
  if (root && hostile::Shell("command -v setpriv").exitCode != 0)
    GTEST_SKIP() << "root reads every directory and setpriv is missing";
  harness::TempTree tree, out;
  for (const char* rel : {"OK1/X.TXT", "OK2/X.TXT", "NOREAD/X.TXT", "NOSEARCH/X.TXT",
                          "NOTHING/X.TXT", "DEEP/NOTHING/X.TXT", "LOCKED/X.TXT"})
    tree.File(rel, "x");
  const std::string prefix = root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  if (root) {
    for (const auto& entry : fs::recursive_directory_iterator(tree.path()))
      ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(tree.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(out.path().c_str(), 65534, 65534), 0);
  }
  const std::vector<std::pair<std::string, fs::perms>> modes = {
      {"NOREAD", fs::perms::owner_write | fs::perms::owner_exec},
      {"NOSEARCH", fs::perms::owner_read | fs::perms::owner_write},
      {"NOTHING", fs::perms::none},
      {"DEEP/NOTHING", fs::perms::none},
      {"LOCKED/X.TXT", fs::perms::none},
  };
  for (const auto& [rel, perms] : modes) fs::permissions(tree.Abs(rel), perms);
  const hostile::Unattended byName =
      hostile::RunUnattended(hostile::Drives(tree), out, "/m=name", prefix);
  const hostile::Unattended byContents =
      hostile::RunUnattended(hostile::Drives(tree), out, "/m=alias", prefix);
  for (const auto& [rel, perms] : modes) fs::permissions(tree.Abs(rel), fs::perms::owner_all);
  ASSERT_EQ(byName.run.exitCode, 0) << byName.run.err;
  // A file that cannot be read is still a name; its contents are nobody's to compare.
  EXPECT_EQ(hostile::ReportPaths(byName.report),
            (std::multiset<std::string>{Dos("OK1/X.TXT"), Dos("OK2/X.TXT"), Dos("LOCKED/X.TXT")}));
  ASSERT_EQ(byContents.run.exitCode, 0) << byContents.run.err;
  EXPECT_EQ(hostile::ReportPaths(byContents.report),
            (std::multiset<std::string>{Dos("OK1/X.TXT"), Dos("OK2/X.TXT")}));
}

}  // namespace

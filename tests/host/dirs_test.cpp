/*
 * Lists directories of a temporary tree through drive letters and checks the entries, handles and
 * errors that come back. A test fills the tree, has it mapped to letters, then opens a handle at a
 * drive root and goes down from there by name. Drives are numbered by letter from A as 0, so 2 is
 * C: and 15 is P:. An injected host error stays in force until it is set back to 0, so the test
 * that sets one clears it before reading again.
 */
#include "host/dirs.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include "host/drives.h"
#include "host/errors.h"
#include "host/testing.h"
#include "tests/harness/as_nobody.h"
#include "tests/harness/harness.h"
#include "tests/host/host_fixture.h"

namespace {

using host::EntryKind;
using host::HostEntry;

// The descriptor can be closed at once: a bound Unix socket's name stays in the directory until it
// is unlinked, and the listing needs just the name. ASSERT_GE leaves this helper alone, so the
// caller runs on after a failure here.
void MakeSocket(const std::string& path) {
  const int fd = harness::BindUnixSocket(path);
  ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
  close(fd);
}

// Lookup by name keeps the tests independent of the order in which the file system returns
// entries. If a name came twice, the later entry would win.
std::map<std::string, HostEntry> ByName(const std::vector<HostEntry>& entries) {
  std::map<std::string, HostEntry> named;
  for (const auto& e : entries) named[e.name] = e;
  return named;
}

class DirectoryRead : public hosttest::HostTree {
 protected:
  // Needs C: mapped first. A part that cannot be opened leaves an invalid handle, which later
  // opens and the final read refuse, so a wrong path shows as a failed expectation here.
  std::vector<HostEntry> List(const std::vector<std::string>& parts) {
    host::DirHandle dir = host::OpenDriveRoot(2);
    for (const auto& p : parts) dir = host::OpenSubdirectory(dir, p);
    std::vector<HostEntry> entries;
    EXPECT_TRUE(host::ReadDirectory(dir, entries));
    return entries;
  }
};

TEST_F(DirectoryRead, KindsAndAttributesOfEveryEntry) {
  tree.File("d/file", "12345");
  tree.File("d/.hidden", "");
  tree.File("d/ro", "x");
  tree.Dir("d/sub");
  tree.Dir("d/.hdir");
  chmod(tree.Abs("d/ro").c_str(), 0444);
  // Link targets are relative to the link's own directory, so these point to d/file and d/sub.
  // Both targets exist; the kind Other therefore shows that the link itself is described.
  std::filesystem::create_symlink("file", tree.Abs("d/link"));
  std::filesystem::create_directory_symlink("sub", tree.Abs("d/dirlink"));
  ASSERT_EQ(mkfifo(tree.Abs("d/fifo").c_str(), 0644), 0);
  MakeSocket(tree.Abs("d/sock"));
  Map({{"C:", ""}});

  auto named = ByName(List({"d"}));
  // Root may write whatever the mode bits say, so for root the 0444 file lacks the 0x01 bit. The
  // bits add up: a dot file is 0x20 + 0x02 = 0x22, a dot directory 0x10 + 0x02 = 0x12.
  bool root = hosttest::RunningAsRoot();
  struct Case {
    std::string name;
    EntryKind kind;
    uint8_t attributes;
  } cases[] = {
      {"file", EntryKind::File, 0x20},
      {".hidden", EntryKind::File, 0x22},
      {"ro", EntryKind::File, uint8_t(root ? 0x20 : 0x21)},
      {"sub", EntryKind::Directory, 0x10},
      {".hdir", EntryKind::Directory, 0x12},
      {"link", EntryKind::Other, 0x00},
      {"dirlink", EntryKind::Other, 0x00},
      {"fifo", EntryKind::Other, 0x00},
      {"sock", EntryKind::Other, 0x00},
  };
  EXPECT_EQ(named.size(), std::size(cases)) << "no \".\" or \"..\", nothing else";
  for (const Case& c : cases) {
    ASSERT_TRUE(named.count(c.name)) << c.name;
    EXPECT_EQ(named[c.name].kind, c.kind) << c.name;
    EXPECT_EQ(named[c.name].attributes, c.attributes) << c.name;
  }
  struct stat st = Lstat("d/file");
  const HostEntry& file = named["file"];
  EXPECT_EQ(file.size, 5u);
  EXPECT_EQ(file.device, uint64_t(st.st_dev));
  EXPECT_EQ(file.inode, uint64_t(st.st_ino));
  // The seconds are widened to 64 bits before the multiplication, so the nanosecond count cannot
  // overflow where time_t is narrower.
  EXPECT_EQ(file.mtimeNs, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
}

TEST_F(DirectoryRead, ReadOnlyFollowsOwnerGroupAndOther) {
  // The tree changes owner first, so that the user the callback runs as can create files in it.
  harness::GiveToNobody(tree.path());
  harness::AsUserTheBitsHoldFor([&] {
    // Owned by us: only the owner bits count, even when others may write.
    tree.File("d/owner_ro", "x");
    // In 0466 the owner may read but not write, while group and others may do both: the 0x01 bit
    // must be set. In 0200 below, the owner may write but not read, and the bit must be clear.
    chmod(tree.Abs("d/owner_ro").c_str(), 0466);
    tree.File("d/owner_rw", "x");
    chmod(tree.Abs("d/owner_rw").c_str(), 0200);
    Map({{"C:", ""}});
    auto named = ByName(List({"d"}));
    EXPECT_EQ(named["owner_ro"].attributes & 0x01, 0x01);
    EXPECT_EQ(named["owner_rw"].attributes & 0x01, 0x00);
  });
}

TEST_F(DirectoryRead, AHandleListsAgainFromTheStart) {
  // Names of 23 to 26 characters, 3000 of them, come to 76890 bytes of name text.
  for (int i = 0; i < 3000; ++i) tree.File("big/name_with_some_length_" + std::to_string(i), "");
  Map({{"C:", ""}});
  host::DirHandle dir = host::OpenSubdirectory(host::OpenDriveRoot(2), "big");
  std::vector<HostEntry> first, second;
  ASSERT_TRUE(host::ReadDirectory(dir, first));
  ASSERT_TRUE(host::ReadDirectory(dir, second));
  EXPECT_EQ(first.size(), 3000u) << "more than one buffer of names";
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].name, second[i].name);
}

TEST_F(DirectoryRead, WorkerThreadsReadDirectoriesAtOnce) {
  for (int d = 0; d < 8; ++d)
    for (int f = 0; f < 300; ++f)
      tree.File("t" + std::to_string(d) + "/f" + std::to_string(f), "x");
  Map({{"C:", ""}});
  // Sized before the threads start, so the elements stay in place and each worker writes to its
  // own without a lock. The main thread looks at them after the joins.
  std::vector<std::vector<HostEntry>> results(8);
  std::vector<std::thread> workers;
  for (int d = 0; d < 8; ++d) {
    workers.emplace_back([&, d] {
      for (int round = 0; round < 20; ++round) {
        host::DirHandle dir =
            host::OpenSubdirectory(host::OpenDriveRoot(2), "t" + std::to_string(d));
        // Twenty rounds go into the same vector and 300 entries are expected at the end, so a read
        // must replace what the vector held; appending would give 6000.
        host::ReadDirectory(dir, results[d]);
      }
    });
  }
  for (auto& w : workers) w.join();
  for (int d = 0; d < 8; ++d) {
    ASSERT_EQ(results[d].size(), 300u) << d;
    for (const auto& e : results[d]) {
      EXPECT_EQ(e.name[0], 'f');
      EXPECT_EQ(e.inode, uint64_t(Lstat("t" + std::to_string(d) + "/" + e.name).st_ino));
    }
  }
}

TEST_F(DirectoryRead, SubdirectoriesOpenOnlyWithoutLinks) {
  tree.Dir("real/inner");
  std::filesystem::create_directory_symlink(tree.Abs("real"), tree.Abs("link"));
  tree.File("afile", "x");
  // C: lies inside D:, so the same directory can be reached as C:'s root and as "real" on D:.
  Map({{"C:", "real"}, {"D:", ""}});
  host::DirHandle d = host::OpenDriveRoot(3);
  ASSERT_TRUE(d.valid());
  EXPECT_TRUE(host::OpenSubdirectory(d, "real").valid());
  // Both "link" and "real/inner" lead to existing directories. The first is refused as a link, the
  // second because a name must be a single path component.
  for (std::string name : {"link", "afile", "missing", "..", ".", "", "real/inner"})
    EXPECT_FALSE(host::OpenSubdirectory(d, name).valid()) << name;
  EXPECT_FALSE(host::OpenSubdirectory(host::DirHandle(), "real").valid());
  EXPECT_FALSE(host::OpenDriveRoot(4).valid());

  uint64_t device = 0, inode = 0;
  host::DirHandle c = host::OpenDriveRoot(2);
  ASSERT_TRUE(host::DirectoryIdentity(c, device, inode));
  struct stat st = Lstat("real");
  EXPECT_EQ(device, uint64_t(st.st_dev));
  EXPECT_EQ(inode, uint64_t(st.st_ino));
  EXPECT_FALSE(host::IsPseudoFileSystem(c));
}

TEST_F(DirectoryRead, DirectoriesFarBelowOpenInOneStepWithoutLinks) {
  // Longer than one step of the lookup, with a link standing in for a level.
  std::string deep;
  std::vector<std::string> parts;
  // Fifteen names of 200 characters and 14 slashes make a path of 3014 characters, while a single
  // name stays below the usual limit of 255.
  for (int level = 0; level < 15; ++level)
    parts.push_back(std::string(200, char('a' + level % 26)));
  for (const auto& part : parts) deep += (deep.empty() ? "" : "/") + part;
  tree.Dir(deep);
  tree.Dir("x/y");
  std::filesystem::create_directory_symlink(tree.Abs("x"), tree.Abs("hop"));
  Map({{"C:", ""}});
  host::DirHandle root = host::OpenDriveRoot(2);
  // The views borrow from `parts`, which must stay unchanged while they are in use.
  std::vector<std::string_view> names(parts.begin(), parts.end());
  host::DirHandle far = host::OpenDirectoryBelow(root, names);
  ASSERT_TRUE(far.valid());
  uint64_t device = 0, inode = 0;
  ASSERT_TRUE(host::DirectoryIdentity(far, device, inode));
  EXPECT_EQ(inode, uint64_t(Lstat(deep).st_ino));
  EXPECT_TRUE(host::OpenDirectoryBelow(root, {"x", "y"}).valid());
  // x/y exists, so "hop", "y" fails because of the link and not for a missing target. The next two
  // climb with "..", once as a part of its own and once hidden inside a part.
  for (std::vector<std::string_view> bad : std::vector<std::vector<std::string_view>>{
           {"hop", "y"}, {"x", ".."}, {"x", "y/.."}, {"missing"}})
    EXPECT_FALSE(host::OpenDirectoryBelow(root, bad).valid()) << bad.front();
}

TEST_F(DirectoryRead, ProcIsAPseudoFileSystem) {
  if (!std::filesystem::exists("/proc/self")) GTEST_SKIP() << "no /proc here";
  // Map takes directories of the tree, so a directory outside it goes through Substitute, and the
  // drive map is then built by hand.
  ASSERT_EQ(hosttest::Substitute({{"P:", "/proc"}}), "");
  host::BuildDriveMap();
  EXPECT_TRUE(host::IsPseudoFileSystem(host::OpenDriveRoot(15)));
}

TEST_F(DirectoryRead, InjectedDeviceErrorFailsTheRead) {
  tree.File("d/f", "x");
  Map({{"C:", ""}});
  host::DirHandle dir = host::OpenSubdirectory(host::OpenDriveRoot(2), "d");
  std::vector<HostEntry> entries;
  host::InjectHostError(EIO);
  bool read = host::ReadDirectory(dir, entries);
  // The error is picked up before the injection is cleared. Clearing does not reset it: the main
  // thread still sees EIO further down, after the worker got its own EBADF.
  int err = host::LastHostError();
  host::InjectHostError(0);
  EXPECT_FALSE(read);
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(err, EIO);
  // A worker thread's failure stays on that thread.
  std::thread([&] {
    EXPECT_FALSE(host::ReadDirectory(host::DirHandle(), entries));
    EXPECT_EQ(host::LastHostError(), EBADF);
  }).join();
  EXPECT_EQ(host::LastHostError(), EIO);
  // The handle outlives the failed read, and the same one lists the directory again.
  EXPECT_TRUE(host::ReadDirectory(dir, entries));
  EXPECT_EQ(entries.size(), 1u);
}

}  // namespace

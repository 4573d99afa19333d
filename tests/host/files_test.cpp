/*
 * Opens, reads and deletes files named by a drive number and a chain of path parts, and checks
 * that links along the chain are refused, not followed. The delete tests share one sequence: take
 * a file's identity from a directory listing, change something on disk, ask for the delete, then
 * compare the outcome with what is left. A file may go only while it still matches the identity
 * taken at the scan. The drive map must be built before a chain can lead anywhere.
 */
#include "host/files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include "host/dirs.h"
#include "host/drives.h"
#include "tests/harness/as_nobody.h"
#include "tests/host/host_fixture.h"

namespace {

namespace fs = std::filesystem;
using host::DeleteOutcome;
using host::File;
using host::HostPath;

// `n` is the result of a read: a failed read gives -1 and so an empty text. It must not be larger
// than `bytes`, since no bound is checked here.
std::string Text(std::span<const uint8_t> bytes, long n) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), size_t(n < 0 ? 0 : n));
}

using FileByChain = hosttest::HostTree;

// The position is followed through "hello world": reading 5 bytes leaves it at 5, and ReadAt at 6
// gets "world" without moving it. The move carries it over, so the next read continues with "
// world". After Seek(2), 5 bytes are "llo w".
TEST_F(FileByChain, ReadsARegularFileThroughItsChain) {
  tree.File("a/b/f.txt", "hello world");
  Map({{"C:", ""}});
  File file;
  ASSERT_TRUE(host::OpenForReading({2, {"a", "b", "f.txt"}}, file));
  uint8_t buffer[64];
  std::span<uint8_t> five(buffer, 5);
  EXPECT_EQ(Text(buffer, file.Read(five)), "hello");
  EXPECT_EQ(file.Tell(), 5u);
  EXPECT_EQ(Text(buffer, file.ReadAt(five, 6)), "world");
  EXPECT_EQ(file.Tell(), 5u) << "ReadAt leaves the position";
  File moved = std::move(file);
  // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is what is checked
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(Text(buffer, moved.Read(buffer)), " world");
  // 0 means the end of the file, while a closed file gives -1; callers can tell the two apart.
  EXPECT_EQ(moved.Read(buffer), 0);
  ASSERT_TRUE(moved.Seek(2));
  EXPECT_EQ(Text(buffer, moved.Read(five)), "llo w");
  EXPECT_EQ(moved.Length(), 11u);
  struct stat st = Lstat("a/b/f.txt");
  EXPECT_EQ(moved.Identity().inode, uint64_t(st.st_ino));
  EXPECT_EQ(moved.Identity().size, 11u);
  EXPECT_EQ(moved.Identity().mtimeNs, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
  moved.Close();
  EXPECT_FALSE(moved.IsOpen());
  EXPECT_EQ(moved.Read(buffer), -1);
}

TEST_F(FileByChain, OpensNothingButRegularFilesAndFollowsNoLink) {
  tree.File("d/f.txt", "x");
  tree.Dir("d/sub");
  ASSERT_EQ(mkfifo(tree.Abs("d/fifo").c_str(), 0644), 0);
  fs::create_symlink("f.txt", tree.Abs("d/link.txt"));
  fs::create_directory_symlink(tree.Abs("d"), tree.Abs("dlink"));
  Map({{"C:", ""}});
  // With a writer already there, opening the FIFO to read cannot block: a wrong
  // open shows as a failed check, never as a hang.
  const int writer = open(tree.Abs("d/fifo").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  // The chain with ".." names a file that exists, as do those through the two links, so they are
  // refused for the way they get there. The empty chain stands for the drive's root, which is a
  // directory.
  std::vector<std::vector<std::string>> refused = {
      {"d", "fifo"},    {"d", "link.txt"},         {"dlink", "f.txt"}, {"d", "sub"},
      {"d", "missing"}, {"d", "..", "d", "f.txt"}, {"d", "."},         {}};
  for (const auto& parts : refused) {
    File file;
    EXPECT_FALSE(host::OpenForReading({2, parts}, file)) << parts.size();
    EXPECT_FALSE(file.IsOpen());
  }
  close(writer);
  File file;
  host::DirHandle dir = host::OpenSubdirectory(host::OpenDriveRoot(2), "d");
  EXPECT_TRUE(host::OpenDirectoryFile(dir, "f.txt", file));
  // `file` is still open on f.txt from the line above when this open fails.
  EXPECT_FALSE(host::OpenDirectoryFile(dir, "fifo", file));
  EXPECT_FALSE(file.IsOpen()) << "a failed open closes what was open before";
}

TEST_F(FileByChain, NeverReadsADevice) {
  if (!fs::exists("/dev/zero")) GTEST_SKIP() << "no /dev/zero here";
  // /dev itself becomes the drive, so the chain holds no link and no odd name: what has to stop
  // the open is that the entry is a device.
  ASSERT_EQ(hosttest::Substitute({{"D:", "/dev"}}), "");
  host::BuildDriveMap();
  File file;
  EXPECT_FALSE(host::OpenForReading({3, {"zero"}}, file));
}

TEST_F(FileByChain, AttributesAndDosPathOfAChain) {
  tree.File("d/f.txt", "x");
  tree.File("d/.h", "x");
  fs::create_directory_symlink(tree.Abs("d"), tree.Abs("dlink"));
  Map({{"C:", ""}});
  EXPECT_EQ(host::FileAttributesOf({2, {"d", "f.txt"}}), 0x20);
  EXPECT_EQ(host::FileAttributesOf({2, {"d", ".h"}}), 0x22);
  // -1 cannot be mistaken for attributes, which are not negative. It covers a missing file, a path
  // through a link and a chain without a file name.
  EXPECT_EQ(host::FileAttributesOf({2, {"d", "missing"}}), -1);
  EXPECT_EQ(host::FileAttributesOf({2, {"dlink", "f.txt"}}), -1);
  EXPECT_EQ(host::FileAttributesOf({2, {}}), -1);
  // Neither this file nor drive Z: exists: the text is made from the number and the parts alone. A
  // backslash inside a part is not escaped, so "a\b", "c" and "a", "b", "c" give the same text,
  // which therefore cannot be split back into a chain.
  EXPECT_EQ(host::DosPathText({2, {"DOS", "README.TXT"}}), "C:\\DOS\\README.TXT");
  EXPECT_EQ(host::DosPathText({25, {}}), "Z:\\");
  EXPECT_EQ(host::DosPathText({3, {"a\\b", "c"}}), "D:\\a\\b\\c") << "names kept as they are";
}

// ---- DeleteChecked ----------------------------------------------------------

class DeleteCheck : public hosttest::HostTree {
 protected:
  // `what` is more than a label: Run compares it with "vanished", so that case must keep its name.
  struct Case {
    std::string what;
    std::function<void(const std::string& dir, const std::string& outside)> change;
    DeleteOutcome outcome;
  };

  // Each case: drive/cN/dir/f.txt "scanned", changed, then deleted if still the same.
  void Run(const std::vector<Case>& cases) {
    // A case has its own cN directory, so a change made by one cannot reach the next. "outside"
    // lies beside "drive" and thus beyond the root of C:.
    for (size_t i = 0; i < cases.size(); ++i) {
      std::string c = "c" + std::to_string(i);
      tree.File("drive/" + c + "/dir/f.txt", "contents");
      tree.Dir("outside/" + c);
    }
    Map({{"C:", "drive"}});
    for (size_t i = 0; i < cases.size(); ++i) {
      std::string c = "c" + std::to_string(i);
      HostPath path{2, {c, "dir", "f.txt"}};
      // The identity has to be taken before the change; afterwards it would describe the changed
      // file and the delete would go ahead.
      host::FileIdentity scanned = Scanned(path);
      cases[i].change(tree.Abs("drive/" + c + "/dir"), tree.Abs("outside/" + c));
      EXPECT_EQ(host::DeleteChecked(path, scanned), cases[i].outcome) << cases[i].what;
      // Two cases rename "dir" to "moved", so the scanned file may be in either place.
      bool present =
          tree.Exists("drive/" + c + "/dir/f.txt") || tree.Exists("drive/" + c + "/moved/f.txt");
      // In the "vanished" case the change itself removes the file, so the delete fails and yet
      // nothing is there.
      if (cases[i].what != "vanished") {
        EXPECT_EQ(present, cases[i].outcome != DeleteOutcome::Deleted) << cases[i].what;
      }
      if (tree.Exists("outside/" + c + "/f.txt")) {
        EXPECT_EQ(tree.Read("outside/" + c + "/f.txt"), "contents") << cases[i].what;
      }
    }
  }

  // Opens the directories down to the parent, then takes the identity from the listing, as a scan
  // would see it. The chain must not be empty, because its last part is the name looked for.
  host::FileIdentity Scanned(const HostPath& path) {
    host::DirHandle dir = host::OpenDriveRoot(path.drive);
    // Written as k + 1 < size because size() - 1 would wrap around to a huge number for an empty
    // chain.
    for (size_t k = 0; k + 1 < path.parts.size(); ++k)
      dir = host::OpenSubdirectory(dir, path.parts[k]);
    std::vector<host::HostEntry> entries;
    EXPECT_TRUE(host::ReadDirectory(dir, entries));
    for (const auto& e : entries)
      if (e.name == path.parts.back()) return {e.device, e.inode, e.size, e.mtimeNs, e.ctimeNs};
    ADD_FAILURE() << "not listed";
    return {};
  }
};

// Renaming a new file over the old one gives the name a different inode, which writing into the
// old file would not. The temporary stream is destroyed at the end of its statement, so the
// contents are written out before the rename.
void Replace(const std::string& file, const std::string& contents) {
  std::string temp = file + ".new";
  std::ofstream(temp) << contents;
  fs::rename(temp, file);
}

TEST_F(DeleteCheck, DeletesOnlyTheFileThatWasScanned) {
  Run({
      {"unchanged", [](auto&, auto&) {}, DeleteOutcome::Deleted},
      {"grown", [](auto& d, auto&) { std::ofstream(d + "/f.txt", std::ios::app) << "!"; },
       DeleteOutcome::Changed},
      {"replaced, same size", [](auto& d, auto&) { Replace(d + "/f.txt", "CONTENTS"); },
       DeleteOutcome::Changed},
      {"touched",
       [](auto& d, auto&) {
         // UTIME_OMIT leaves the access time alone; the modification time becomes 1000000000 s and
         // 5 ns. Inode and size stay the same, so the times alone give the change away.
         struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 5}};
         utimensat(AT_FDCWD, (d + "/f.txt").c_str(), times, 0);
       },
       DeleteOutcome::Changed},
      {"vanished", [](auto& d, auto&) { fs::remove(d + "/f.txt"); }, DeleteOutcome::Failed},
      {"now a link to a file outside",
       [](auto& d, auto& out) {
         // The target holds the same text as the scanned file, so neither size nor contents would
         // tell them apart.
         std::ofstream(out + "/f.txt") << "contents";
         fs::rename(d + "/f.txt", d + "/f.bak");
         fs::create_symlink(out + "/f.txt", d + "/f.txt");
       },
       DeleteOutcome::Changed},
      {"now a FIFO",
       [](auto& d, auto&) {
         // The name exists again, as something else, and that counts as Changed; with no entry
         // under the name at all, as in "vanished", the outcome is Failed.
         fs::remove(d + "/f.txt");
         mkfifo((d + "/f.txt").c_str(), 0644);
       },
       DeleteOutcome::Changed},
      // The outside name is a hard link to the very file scanned: only the
      // refusal to follow the swapped-in link keeps it from being deleted.
      {"directory swapped for a link to outside",
       [](auto& d, auto& out) {
         fs::create_hard_link(d + "/f.txt", out + "/f.txt");
         // The directory has to give up its name before the link can take it. It lands beside its
         // old place as cN/moved, where Run looks for the file.
         fs::rename(d, fs::path(d).parent_path() / "moved");
         fs::create_directory_symlink(out, d);
       },
       DeleteOutcome::Changed},
      {"directory swapped for a file",
       [](auto& d, auto&) {
         // The chain now breaks at "dir", which is no longer a directory. That is reported as
         // Changed, although the scanned file is intact under "moved".
         fs::rename(d, fs::path(d).parent_path() / "moved");
         std::ofstream(d) << "x";
       },
       DeleteOutcome::Changed},
  });
}

TEST_F(DeleteCheck, PermissionsRefuseTheDelete) {
  // Done before the switch of user, so that Run can create its files in the tree from inside the
  // callback.
  harness::GiveToNobody(tree.path());
  harness::AsUserTheBitsHoldFor([&] {
    // Taking a name out of a directory needs write permission on the directory, not on the file.
    // With 0555 the file still matches its scan and the delete itself fails, which gives Failed
    // and not Changed.
    Run({
        // A mode change moves the change time: the file is not as scanned.
        {"made read-only after the scan",
         [](auto& d, auto&) { chmod((d + "/f.txt").c_str(), 0444); }, DeleteOutcome::Changed},
        {"read-only directory", [](auto& d, auto&) { chmod(d.c_str(), 0555); },
         DeleteOutcome::Failed},
    });
    // Read-only already when it was scanned: protected.
    tree.File("drive/ro/f.txt", "contents");
    // The mode is set before Scanned runs, so the identity matches and the missing write
    // permission decides the outcome. C: is still mapped to "drive" by Run.
    chmod(tree.Abs("drive/ro/f.txt").c_str(), 0444);
    const HostPath path{2, {"ro", "f.txt"}};
    EXPECT_EQ(host::DeleteChecked(path, Scanned(path)), DeleteOutcome::Protected);
    EXPECT_TRUE(tree.Exists("drive/ro/f.txt"));
  });
}

TEST_F(DeleteCheck, ForgedChainsAreRefused) {
  tree.File("drive/f.txt", "x");
  Map({{"C:", "drive"}});
  // An identity of zeros matches no real file. The outcome is Failed and not Changed, so these
  // chains are turned away for their form or their drive.
  host::FileIdentity any{};
  EXPECT_EQ(host::DeleteChecked({2, {}}, any), DeleteOutcome::Failed);
  EXPECT_EQ(host::DeleteChecked({2, {".."}}, any), DeleteOutcome::Failed);
  // From the root of C: this path would lead back to the existing drive/f.txt; it is the step
  // above the root that is refused.
  EXPECT_EQ(host::DeleteChecked({2, {"..", "drive", "f.txt"}}, any), DeleteOutcome::Failed);
  EXPECT_EQ(host::DeleteChecked({7, {"f.txt"}}, any), DeleteOutcome::Failed);
  EXPECT_TRUE(tree.Exists("drive/f.txt"));
}

}  // namespace

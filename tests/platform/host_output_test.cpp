/*
 * Checks that a report file ends up complete or as it was before. The calls go Open, Write,
 * Commit; an OutputFile destroyed without a Commit undoes its work. Write-over normally fills a
 * temporary in the same directory and renames it over the target, but rewrites the file itself
 * where a rename would lose something or is not possible. Append writes to the file and cuts it
 * back when it is not committed. Tests that lower a limit or give up root run in a child process,
 * since those changes would spoil the tests after them.
 */
#include "platform/host_output.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "tests/harness/as_nobody.h"
#include "tests/platform/host_fixture.h"

namespace {

namespace fs = std::filesystem;
using platform::OutputFile;

class Output : public ::testing::Test {
 protected:
  // Names in the directory besides the expected ones: a leftover temporary.
  size_t EntryCount() const {
    // Counts the entries of the top directory without going into subdirectories.
    return size_t(std::distance(fs::directory_iterator(tree.path()), fs::directory_iterator()));
  }
  mode_t Mode(const std::string& rel) const {
    struct stat st {};
    stat(tree.Abs(rel).c_str(), &st);
    return st.st_mode & 07777;
  }
  harness::TempTree tree;
};

TEST_F(Output, WriteReplacesTheTargetOnlyOnCommit) {
  tree.File("r.log", "old report");
  // An unusual mode, so that the permissions of a freshly made file would not pass for the kept
  // ones.
  chmod(tree.Abs("r.log").c_str(), 0640);
  std::string error;
  {
    OutputFile out;
    ASSERT_TRUE(out.Open(tree.Abs("r.log"), false, error)) << error;
    EXPECT_TRUE(out.Write("new "));
    EXPECT_TRUE(out.Write(std::string(200000, 'x')));  // past the buffer
    EXPECT_EQ(tree.Read("r.log"), "old report") << "untouched while writing";
    // The target and the temporary beside it.
    EXPECT_EQ(EntryCount(), 2u);
    ASSERT_TRUE(out.Commit(error)) << error;
  }
  // Read after the scope has closed, so it also shows that the destructor does not undo a
  // committed write.
  EXPECT_EQ(tree.Read("r.log"), "new " + std::string(200000, 'x'));
  EXPECT_EQ(Mode("r.log"), 0640u) << "the replaced report keeps its permissions";
  EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(Output, UncommittedWriteLeavesNothingBehind) {
  tree.File("r.log", "old report");
  std::string error;
  {
    OutputFile out;
    ASSERT_TRUE(out.Open(tree.Abs("r.log"), false, error));
    out.Write("half a report");
  }
  {
    // The same without an old report: here the target must not appear at all.
    OutputFile out;
    ASSERT_TRUE(out.Open(tree.Abs("new.log"), false, error));
    out.Write("half a report");
  }
  EXPECT_EQ(tree.Read("r.log"), "old report");
  EXPECT_FALSE(tree.Exists("new.log"));
  EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(Output, NewFileGetsTheUsualPermissions) {
  // The mask belongs to the process, so it is fixed for the test and put back afterwards. With 022
  // a new file gets 0666 less 022, which is 0644.
  mode_t mask = umask(022);
  std::string error;
  OutputFile out;
  ASSERT_TRUE(out.Open(tree.Abs("n.log"), false, error));
  ASSERT_TRUE(out.Write("x") && out.Commit(error));
  umask(mask);
  EXPECT_EQ(Mode("n.log"), 0644u);
}

TEST_F(Output, AppendKeepsTheOldBytesAndRollsBackUncommitted) {
  tree.File("r.log", "first");
  std::string error;
  {
    OutputFile out;
    ASSERT_TRUE(out.Open(tree.Abs("r.log"), true, error));
    ASSERT_TRUE(out.Write("\f second") && out.Commit(error)) << error;
  }
  EXPECT_EQ(tree.Read("r.log"), "first\f second");
  {
    OutputFile out;
    ASSERT_TRUE(out.Open(tree.Abs("r.log"), true, error));
    out.Write(std::string(100000, 'y'));  // some of it reaches the file
  }
  // Cut back to the 13 bytes present when this append was opened, not to the 5 bytes of the first
  // report.
  EXPECT_EQ(tree.Read("r.log"), "first\f second");
  {
    OutputFile out;  // an append that had to create the file takes it away again
    ASSERT_TRUE(out.Open(tree.Abs("made.log"), true, error));
    out.Write(std::string(100000, 'y'));
  }
  EXPECT_FALSE(tree.Exists("made.log"));
}

// A link, to a file or to nothing, is one rule: refused, and nothing is written.
TEST_F(Output, ALinkIsNeverWrittenThrough) {
  tree.File("real.log", "old");
  fs::create_symlink("real.log", tree.Abs("link.log"));
  fs::create_symlink("gone.log", tree.Abs("dangling.log"));
  // Each link is tried both ways because write-over and append reach the target by different
  // routes: a rename would replace the link, an append would write through it.
  for (const char* name : {"link.log", "dangling.log"}) {
    for (bool append : {false, true}) {
      std::string error;
      OutputFile out;
      EXPECT_FALSE(out.Open(tree.Abs(name), append, error)) << name;
      EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
      // After a refused Open the object stays unusable, so a caller that ignores the result still
      // writes nothing.
      EXPECT_FALSE(out.Write("new"));
      EXPECT_FALSE(out.Commit(error));
    }
  }
  EXPECT_EQ(tree.Read("real.log"), "old");
  // Opening a dangling link for creation would make its target, so the missing file shows that the
  // link was refused first.
  EXPECT_FALSE(tree.Exists("gone.log"));
  EXPECT_TRUE(fs::is_symlink(tree.Abs("link.log")));
  EXPECT_EQ(EntryCount(), 3u);
}

TEST_F(Output, RefusesWhatItMayNotReplace) {
  tree.Dir("dir");
  std::string error;
  // One object serves all three attempts: a failed Open leaves it closed and ready for another
  // try.
  OutputFile out;
  EXPECT_FALSE(out.Open(tree.Abs("dir"), false, error));
  EXPECT_FALSE(out.Open(tree.Abs("dir"), true, error));
  EXPECT_FALSE(out.Open(tree.Abs("missing/r.log"), false, error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
  EXPECT_FALSE(out.Write("x"));
  EXPECT_FALSE(out.Commit(error));
  EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(Output, RefusesToReplaceAReadOnlyFile) {
  tree.File("ro.log", "keep");
  chmod(tree.Abs("ro.log").c_str(), 0444);
  // A rename needs write permission on the directory and not on the file it replaces, so the
  // system would let this user replace ro.log. The refusal has to come from a check of the file
  // itself, made as a user whom the bits bind.
  harness::GiveToNobody(tree.path());
  harness::AsUserTheBitsHoldFor([&] {
    std::string error;
    OutputFile out;
    EXPECT_FALSE(out.Open(tree.Abs("ro.log"), false, error)) << "no rename over a read-only file";
    EXPECT_FALSE(error.empty());
  });
  EXPECT_EQ(tree.Read("ro.log"), "keep");
  EXPECT_EQ(EntryCount(), 1u);
}

struct Stat {
  uint64_t inode;
  uid_t uid;
  gid_t gid;
  mode_t mode;
};
// Keeps the permission bits and drops the file type, so that modes compare directly with octal
// values such as 0604.
Stat StatOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return {uint64_t(st.st_ino), st.st_uid, st.st_gid, st.st_mode & 07777};
}

// A failed ASSERT returns from this helper alone; the calling test goes on and its own checks then
// fail too.
void WriteOver(const std::string& path, const std::string& text) {
  std::string error;
  OutputFile out;
  ASSERT_TRUE(out.Open(path, false, error)) << error;
  ASSERT_TRUE(out.Write(text) && out.Commit(error)) << error;
}

// Write-over replaces the file by a new one only when nothing of the old one is
// lost by it: its owner, group and mode stay, and other hard links or a locked
// directory make it a rewrite of the file itself.
TEST_F(Output, WriteOverKeepsOwnerGroupModeAndHardLinks) {
  tree.File("owned.log", "an old and longer report");
  chmod(tree.Abs("owned.log").c_str(), 0604);
  const bool root = hosttest::RunningAsRoot();
  // Giving a file to another user takes root; other users check just that their own ids are kept.
  if (root) {
    ASSERT_EQ(chown(tree.Abs("owned.log").c_str(), 4321, 4322), 0);  // another user's report
  }
  const Stat before = StatOf(tree.Abs("owned.log"));
  // The new text is shorter than the old, so any old bytes left at the end would show in the
  // comparison.
  WriteOver(tree.Abs("owned.log"), "new");
  const Stat after = StatOf(tree.Abs("owned.log"));
  EXPECT_EQ(tree.Read("owned.log"), "new");
  EXPECT_EQ(after.uid, before.uid);
  EXPECT_EQ(after.gid, before.gid);
  EXPECT_EQ(after.mode, 0604u);
  EXPECT_NE(after.inode, before.inode) << "replaced by rename";

  tree.File("linked.log", "an old and longer report");
  // A rename would give linked.log a new inode and leave other-name.log with the old report, so
  // the shared file must be rewritten in place.
  fs::create_hard_link(tree.Abs("linked.log"), tree.Abs("other-name.log"));
  WriteOver(tree.Abs("linked.log"), "new");
  EXPECT_EQ(tree.Read("other-name.log"), "new") << "the other link sees the new report";
  EXPECT_EQ(StatOf(tree.Abs("linked.log")).inode, StatOf(tree.Abs("other-name.log")).inode);
  EXPECT_EQ(EntryCount(), 3u) << "no temporary left";
}

// Run in a child: as root it first becomes "nobody", for whom the directory is
// locked while the file is its own.
void WriteOverAsOwner(const std::string& path, bool dropToNobody) {
  // The group goes first, because after setuid the process may no longer change it. The exit codes
  // 20 to 22 tell which step failed.
  if (dropToNobody && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(20);
  std::string error;
  OutputFile out;
  if (!out.Open(path, false, error)) _exit(21);
  if (!out.Write("new") || !out.Commit(error)) _exit(22);
  // Ends the child without running destructors, so the new report has to be complete after Commit.
  _exit(0);
}

TEST_F(Output, WriteOverInALockedDirectoryRewritesTheFileInPlace) {
  const bool root = hosttest::RunningAsRoot();
  tree.Dir("locked");
  tree.File("locked/r.log", "an old and longer report");
  // As root, the directory stays with root and the file goes to the id the child will take, so the
  // child can write the file but create nothing beside it. Another user gets the same effect by
  // removing write permission from the directory.
  if (root)
    ASSERT_EQ(chown(tree.Abs("locked/r.log").c_str(), 65534, 65534), 0);
  else
    chmod(tree.Abs("locked").c_str(), 0555);
  // Lets the child pass through the top directory after it has given up root.
  chmod(tree.path().c_str(), 0755);
  EXPECT_EXIT(WriteOverAsOwner(tree.Abs("locked/r.log"), root), ::testing::ExitedWithCode(0), "");
  chmod(tree.Abs("locked").c_str(), 0755);
  EXPECT_EQ(tree.Read("locked/r.log"), "new");
}

// In a child with a 4 KiB file size limit, writing 100 KB fails (EFBIG, as a
// full disk would): Commit must say so and the old report must stay whole.
void WriteBeyondTheLimit(const std::string& target, bool append) {
  // Going over the limit raises SIGXFSZ, which ends the process by default; once it is ignored,
  // the write fails with EFBIG instead.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit {
    4096, 4096
  };
  setrlimit(RLIMIT_FSIZE, &limit);
  OutputFile out;
  std::string error;
  if (!out.Open(target, append, error)) _exit(10);
  bool written = true;
  // Up to 100 pieces of 1000 bytes, far beyond the limit of 4096, so that buffered data is forced
  // out and a Write has to fail before the loop ends.
  for (int i = 0; i < 100 && written; ++i) written = out.Write(std::string(1000, 'z'));
  // The child leaves by _exit, so no destructor cleans up: the failed Write or Commit must itself
  // have removed the temporary or cut the append back.
  if (out.Commit(error)) _exit(11);
  if (error.find("File too large") == std::string::npos) _exit(12);
  _exit(written ? 13 : 0);  // the failing Write already said so
}

TEST_F(Output, AWriteErrorKeepsTheOldReport) {
  tree.File("w.log", "old report");
  tree.File("a.log", "old report");
  EXPECT_EXIT(WriteBeyondTheLimit(tree.Abs("w.log"), false), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(WriteBeyondTheLimit(tree.Abs("a.log"), true), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(tree.Read("w.log"), "old report");
  EXPECT_EQ(tree.Read("a.log"), "old report") << "the append was cut back";
  EXPECT_EQ(EntryCount(), 2u) << "no temporary left";
}

}  // namespace

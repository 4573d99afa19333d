#include "host/output.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "tests/harness/as_nobody.h"
#include "tests/host/host_fixture.h"

namespace {

namespace fs = std::filesystem;
using host::OutputFile;

class Output : public ::testing::Test {
 protected:
  // Names in the directory besides the expected ones: a leftover temporary.
  size_t EntryCount() const {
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
  chmod(tree.Abs("r.log").c_str(), 0640);
  std::string error;
  {
    OutputFile out;
    ASSERT_TRUE(out.Open(tree.Abs("r.log"), false, error)) << error;
    EXPECT_TRUE(out.Write("new "));
    EXPECT_TRUE(out.Write(std::string(200000, 'x')));  // past the buffer
    EXPECT_EQ(tree.Read("r.log"), "old report") << "untouched while writing";
    EXPECT_EQ(EntryCount(), 2u);
    ASSERT_TRUE(out.Commit(error)) << error;
  }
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
    OutputFile out;
    ASSERT_TRUE(out.Open(tree.Abs("new.log"), false, error));
    out.Write("half a report");
  }
  EXPECT_EQ(tree.Read("r.log"), "old report");
  EXPECT_FALSE(tree.Exists("new.log"));
  EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(Output, NewFileGetsTheUsualPermissions) {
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
  for (const char* name : {"link.log", "dangling.log"}) {
    for (bool append : {false, true}) {
      std::string error;
      OutputFile out;
      EXPECT_FALSE(out.Open(tree.Abs(name), append, error)) << name;
      EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
      EXPECT_FALSE(out.Write("new"));
      EXPECT_FALSE(out.Commit(error));
    }
  }
  EXPECT_EQ(tree.Read("real.log"), "old");
  EXPECT_FALSE(tree.Exists("gone.log"));
  EXPECT_TRUE(fs::is_symlink(tree.Abs("link.log")));
  EXPECT_EQ(EntryCount(), 3u);
}

TEST_F(Output, RefusesWhatItMayNotReplace) {
  tree.Dir("dir");
  std::string error;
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
Stat StatOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return {uint64_t(st.st_ino), st.st_uid, st.st_gid, st.st_mode & 07777};
}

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
  if (root) {
    ASSERT_EQ(chown(tree.Abs("owned.log").c_str(), 4321, 4322), 0);  // another user's report
  }
  const Stat before = StatOf(tree.Abs("owned.log"));
  WriteOver(tree.Abs("owned.log"), "new");
  const Stat after = StatOf(tree.Abs("owned.log"));
  EXPECT_EQ(tree.Read("owned.log"), "new");
  EXPECT_EQ(after.uid, before.uid);
  EXPECT_EQ(after.gid, before.gid);
  EXPECT_EQ(after.mode, 0604u);
  EXPECT_NE(after.inode, before.inode) << "replaced by rename";

  tree.File("linked.log", "an old and longer report");
  fs::create_hard_link(tree.Abs("linked.log"), tree.Abs("other-name.log"));
  WriteOver(tree.Abs("linked.log"), "new");
  EXPECT_EQ(tree.Read("other-name.log"), "new") << "the other link sees the new report";
  EXPECT_EQ(StatOf(tree.Abs("linked.log")).inode, StatOf(tree.Abs("other-name.log")).inode);
  EXPECT_EQ(EntryCount(), 3u) << "no temporary left";
}

// Run in a child: as root it first becomes "nobody", for whom the directory is
// locked while the file is its own.
void WriteOverAsOwner(const std::string& path, bool dropToNobody) {
  if (dropToNobody && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(20);
  std::string error;
  OutputFile out;
  if (!out.Open(path, false, error)) _exit(21);
  if (!out.Write("new") || !out.Commit(error)) _exit(22);
  _exit(0);
}

TEST_F(Output, WriteOverInALockedDirectoryRewritesTheFileInPlace) {
  const bool root = hosttest::RunningAsRoot();
  tree.Dir("locked");
  tree.File("locked/r.log", "an old and longer report");
  if (root)
    ASSERT_EQ(chown(tree.Abs("locked/r.log").c_str(), 65534, 65534), 0);
  else
    chmod(tree.Abs("locked").c_str(), 0555);
  chmod(tree.path().c_str(), 0755);
  EXPECT_EXIT(WriteOverAsOwner(tree.Abs("locked/r.log"), root), ::testing::ExitedWithCode(0), "");
  chmod(tree.Abs("locked").c_str(), 0755);
  EXPECT_EQ(tree.Read("locked/r.log"), "new");
}

// In a child with a 4 KiB file size limit, writing 100 KB fails (EFBIG, as a
// full disk would): Commit must say so and the old report must stay whole.
void WriteBeyondTheLimit(const std::string& target, bool append) {
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit {
    4096, 4096
  };
  setrlimit(RLIMIT_FSIZE, &limit);
  OutputFile out;
  std::string error;
  if (!out.Open(target, append, error)) _exit(10);
  bool written = true;
  for (int i = 0; i < 100 && written; ++i) written = out.Write(std::string(1000, 'z'));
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

// An old report of varied bytes, so that a restore from the wrong place shows.
std::string OldReport(size_t bytes) {
  std::string text;
  for (size_t i = 0; text.size() < bytes; ++i) text += "old row " + std::to_string(i) + "\r\n";
  text.resize(bytes);
  return text;
}

// A rewrite in place that fails part way, in a child: as nobody when asked, and
// under a file size limit when one is given (EFBIG, as a full disk gives ENOSPC).
// The write must fail and say that the old report is kept.
void RewriteThatFails(const std::string& target, bool dropToNobody, rlim_t sizeLimit,
                      size_t newBytes) {
  if (dropToNobody && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(20);
  signal(SIGXFSZ, SIG_IGN);
  if (sizeLimit != 0) {
    struct rlimit limit {
      sizeLimit, sizeLimit
    };
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  OutputFile out;
  std::string error;
  if (!out.Open(target, false, error)) _exit(21);
  for (size_t done = 0; done < newBytes; done += 1000) out.Write(std::string(1000, 'z'));
  if (out.Commit(error)) _exit(22);
  if (error.find("; the old report is kept") == std::string::npos) _exit(23);
  _exit(0);
}

struct InPlaceCase {
  const char* name;
  bool hardLink;  // else a directory nobody may create files in
};
void PrintTo(const InPlaceCase& c, std::ostream* os) { *os << c.name; }

class InPlace : public ::testing::TestWithParam<InPlaceCase> {};

// Both ways to a rewrite in place, with a short old report and one that takes
// most of the room the limit leaves (its copy aside is held to the limit too).
TEST_P(InPlace, AFailedRewritePutsTheOldBytesBack) {
  const InPlaceCase& c = GetParam();
  const bool root = hosttest::RunningAsRoot();
  for (size_t oldBytes : {size_t(100), size_t(15000)}) {
    harness::TempTree tree;
    const std::string old = OldReport(oldBytes);
    tree.Dir("dir");
    tree.File("dir/r.log", old);
    if (c.hardLink) {
      fs::create_hard_link(tree.Abs("dir/r.log"), tree.Abs("dir/other.log"));
    } else if (root) {
      ASSERT_EQ(chown(tree.Abs("dir/r.log").c_str(), 65534, 65534), 0);
    } else {
      chmod(tree.Abs("dir").c_str(), 0555);
    }
    const uint64_t inode = StatOf(tree.Abs("dir/r.log")).inode;
    EXPECT_EXIT(RewriteThatFails(tree.Abs("dir/r.log"), !c.hardLink && root, 16384, 100000),
                ::testing::ExitedWithCode(0), "")
        << oldBytes;
    chmod(tree.Abs("dir").c_str(), 0755);
    EXPECT_EQ(tree.Read("dir/r.log"), old) << oldBytes;
    EXPECT_EQ(StatOf(tree.Abs("dir/r.log")).inode, inode);
    if (c.hardLink) {
      EXPECT_EQ(tree.Read("dir/other.log"), old);
    }
    EXPECT_EQ(
        size_t(std::distance(fs::directory_iterator(tree.Abs("dir")), fs::directory_iterator())),
        c.hardLink ? 2u : 1u)
        << "no temporary left";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, InPlace,
                         ::testing::Values(InPlaceCase{"SecondHardLink", true},
                                           InPlaceCase{"LockedDirectory", false}),
                         [](const ::testing::TestParamInfo<InPlaceCase>& info) {
                           return info.param.name;
                         });

// In a child with a mount namespace of its own: a 256 KiB file system holding a
// 200,000-byte report with a second link and a filler that takes the rest. The
// rewrite of a longer report runs out of room; the old bytes must come back.
// Exit 30: no file system can be mounted here.
void FillUpAndRewrite(const std::string& dir) {
  if (unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=256k") != 0)
    _exit(30);
  const std::string report = dir + "/dupes.log", old = OldReport(200000);
  FILE* made = std::fopen(report.c_str(), "w");
  if (made == nullptr || std::fwrite(old.data(), 1, old.size(), made) != old.size() ||
      std::fclose(made) != 0 || link(report.c_str(), (dir + "/second.log").c_str()) != 0)
    _exit(31);
  FILE* filler = std::fopen((dir + "/filler").c_str(), "w");
  if (filler == nullptr) _exit(32);
  const std::string block(4096, 'f');
  while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
         std::fflush(filler) == 0) {
  }
  std::fclose(filler);
  OutputFile out;
  std::string error;
  if (!out.Open(report, false, error)) _exit(33);
  for (int i = 0; i < 400; ++i) out.Write(std::string(1000, 'z'));
  if (out.Commit(error)) _exit(34);
  FILE* in = std::fopen(report.c_str(), "r");
  std::string now(300000, '\0');
  now.resize(in == nullptr ? 0 : std::fread(now.data(), 1, now.size(), in));
  if (now != old) _exit(35);
  _exit(error.find("No space left on device; the old report is kept") == std::string::npos ? 36
                                                                                           : 0);
}

TEST(OutputOnAFullDisk, AFailedRewriteInPlacePutsTheOldBytesBack) {
  if (!hosttest::RunningAsRoot()) GTEST_SKIP() << "mounting a small file system needs root";
  harness::TempTree tree;
  tree.Dir("small");
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) FillUpAndRewrite(tree.Abs("small"));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  if (WEXITSTATUS(status) == 30) GTEST_SKIP() << "no tmpfs can be mounted here (no CAP_SYS_ADMIN)";
  EXPECT_NE(WEXITSTATUS(status), 35) << "the old report was lost";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The names in `dir` that begin as the temporaries of the report `base` do.
std::vector<std::string> Temporaries(const std::string& dir, const std::string& base) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("." + base + ".zuk-", 0) == 0) names.push_back(name);
  }
  return names;
}

// A pid that no process has: a child that has ended and been waited for.
pid_t DeadPid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// A writer killed part way (no destructor runs) leaves its temporary; the next
// write of the report removes it, but never that of a writer still at work.
TEST_F(Output, TheTemporaryOfAKilledWriterGoesAtTheNextWrite) {
  tree.File("r.log", "old report");
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  std::fflush(stdout);
  const pid_t busy = fork();
  if (busy == 0) {
    OutputFile out;
    std::string error;
    char c = out.Open(tree.Abs("r.log"), false, error) && out.Write("half") ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) _exit(1);
    raise(SIGKILL);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  const pid_t killed = fork();
  if (killed == 0) {
    OutputFile out;
    std::string error;
    if (out.Open(tree.Abs("r.log"), false, error)) out.Write(std::string(100000, 'k'));
    raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(killed, &status, 0), killed);
  EXPECT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(Temporaries(tree.path(), "r.log").size(), 2u);

  WriteOver(tree.Abs("r.log"), "new");
  const std::vector<std::string> left = Temporaries(tree.path(), "r.log");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].rfind(".r.log.zuk-" + std::to_string(busy) + "-", 0), 0u) << left[0];
  EXPECT_EQ(tree.Read("r.log"), "new");

  ASSERT_EQ(write(go[1], "x", 1), 1);
  ASSERT_EQ(waitpid(busy, &status, 0), busy);
  for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
  WriteOver(tree.Abs("r.log"), "newer");
  EXPECT_TRUE(Temporaries(tree.path(), "r.log").empty());
  EXPECT_EQ(tree.Read("r.log"), "newer");
  EXPECT_EQ(EntryCount(), 1u);
}

// Names that only look like a stale temporary of the report are never removed.
TEST_F(Output, WhatZukDidNotLeaveIsNeverRemoved) {
  const std::string dead = std::to_string(DeadPid());
  enum Kind { kFile, kLink, kDirectory, kSecondName, kLocked, kOtherOwner };
  const struct {
    const char* label;
    std::string name;
    Kind kind;
  } cases[] = {
      {"no pid", ".r.log.AbC123", kFile},
      {"short suffix", ".r.log.zuk-" + dead + "-AbC12", kFile},
      {"not a pid", ".r.log.zuk-1x" + dead + "-AbC123", kFile},
      {"another report's", ".s.log.zuk-" + dead + "-AbC123", kFile},
      {"another name before", "x.r.log.zuk-" + dead + "-AbC123", kFile},
      {"a link", ".r.log.zuk-" + dead + "-AbC124", kLink},
      {"a directory", ".r.log.zuk-" + dead + "-AbC125", kDirectory},
      {"a second name", ".r.log.zuk-" + dead + "-AbC126", kSecondName},
      {"locked by a writer", ".r.log.zuk-" + dead + "-AbC127", kLocked},
      {"a live writer's", ".r.log.zuk-" + std::to_string(getpid()) + "-AbC129", kFile},
      {"another user's", ".r.log.zuk-" + dead + "-AbC128", kOtherOwner},
  };
  tree.File("r.log", "old report");
  tree.File("elsewhere", "keep");
  int locked = -1;
  for (const auto& c : cases) {
    const std::string path = tree.Abs(c.name);
    switch (c.kind) {
      case kFile:
        tree.File(c.name, "keep");
        break;
      case kLink:
        fs::create_symlink(tree.Abs("elsewhere"), path);
        break;
      case kDirectory:
        tree.Dir(c.name);
        break;
      case kSecondName:
        tree.File(c.name, "keep");
        fs::create_hard_link(path, path + ".link");
        break;
      case kLocked:
        tree.File(c.name, "keep");
        locked = open(path.c_str(), O_RDONLY);
        ASSERT_EQ(flock(locked, LOCK_EX), 0);
        break;
      case kOtherOwner:
        if (!hosttest::RunningAsRoot()) continue;  // only root can make another user's file
        tree.File(c.name, "keep");
        ASSERT_EQ(chown(path.c_str(), 4321, 4321), 0);
        break;
    }
  }
  const size_t entries = EntryCount();
  WriteOver(tree.Abs("r.log"), "new");
  close(locked);
  EXPECT_EQ(EntryCount(), entries);
  for (const auto& c : cases) {
    if (c.kind == kOtherOwner && !hosttest::RunningAsRoot()) continue;
    EXPECT_TRUE(fs::exists(fs::symlink_status(tree.Abs(c.name)))) << c.label;
  }
  EXPECT_EQ(tree.Read("elsewhere"), "keep");
}

}  // namespace

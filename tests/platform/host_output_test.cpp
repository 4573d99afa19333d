#include <sys/resource.h>
#include <sys/stat.h>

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

TEST_F(Output, ALinkNamesItsTarget) {
  tree.File("real.log", "old");
  fs::create_symlink("real.log", tree.Abs("link.log"));
  fs::create_symlink("gone.log", tree.Abs("dangling.log"));
  std::string error;
  OutputFile out;
  ASSERT_TRUE(out.Open(tree.Abs("link.log"), false, error));
  ASSERT_TRUE(out.Write("new") && out.Commit(error));
  EXPECT_TRUE(fs::is_symlink(tree.Abs("link.log")));
  EXPECT_EQ(tree.Read("real.log"), "new");
  OutputFile other;
  EXPECT_FALSE(other.Open(tree.Abs("dangling.log"), false, error));
  EXPECT_FALSE(error.empty());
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

}  // namespace

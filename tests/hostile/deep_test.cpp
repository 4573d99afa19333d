// Paths longer than the host's PATH_MAX (4096 bytes): no single path string can
// reach the bottom, so the walk, the reads, the report and the delete must all go
// step by step from the drive's root.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/hostile/hostile.h"

namespace {

namespace fs = std::filesystem;

// Directory descriptors are closed at the end of their scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// `levels` nested directories named `component` below `base`, made one step at a
// time; returns the deepest one.
Fd MakeDeep(const std::string& base, const std::string& component, int levels) {
  Fd dir(open(base.c_str(), O_RDONLY | O_DIRECTORY));
  for (int i = 0; i < levels && dir.get() >= 0; ++i) {
    mkdirat(dir.get(), component.c_str(), 0755);
    dir = Fd(openat(dir.get(), component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
  }
  return dir;
}

void WriteAt(int dir, const char* name, const std::string& bytes) {
  Fd file(openat(dir, name, O_WRONLY | O_CREAT | O_TRUNC, 0644));
  ASSERT_GE(file.get(), 0);
  ASSERT_EQ(write(file.get(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
}

bool ExistsAt(int dir, const char* name) {
  struct stat st;
  return fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Removes a tree of any depth relative to its parent (remove_all builds whole
// paths and stops at PATH_MAX).
void RemoveDeep(int parent, const char* name) {
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) {
    unlinkat(parent, name, 0);
    return;
  }
  DIR* dir = fdopendir(fd);
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    const std::string n = entry->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  for (const std::string& n : names) RemoveDeep(fd, n.c_str());
  closedir(dir);
  unlinkat(parent, name, AT_REMOVEDIR);
}

struct Depth {
  const char* label;
  std::string component;
  int levels;
};
void PrintTo(const Depth& d, std::ostream* os) { *os << d.label; }

class DeepTree : public testing::TestWithParam<Depth> {
 protected:
  harness::TempTree tree, out;
  Fd bottom{-1};
  std::string deepDos;  // C:\DEEP\...\X.TXT

  void SetUp() override {
    const Depth& d = GetParam();
    tree.Dir("DEEP");
    bottom = MakeDeep(tree.Abs("DEEP"), d.component, d.levels);
    ASSERT_GE(bottom.get(), 0);
    WriteAt(bottom.get(), "X.TXT", "twins at both ends");
    WriteAt(bottom.get(), "KEEP.TXT", "not a duplicate");
    tree.File("TOP/X.TXT", "twins at both ends");
    deepDos = "C:\\DEEP\\";
    for (int i = 0; i < d.levels; ++i) deepDos += d.component + "\\";
    deepDos += "X.TXT";
    ASSERT_GT(deepDos.size(), 4096u);
  }
  void TearDown() override {
    Fd root(open(tree.path().c_str(), O_RDONLY | O_DIRECTORY));
    RemoveDeep(root.get(), "DEEP");
  }
};

TEST_P(DeepTree, IsListedReportedWholeAndGroupedByContents) {
  for (const char* mode : {"/m=name", "/m=alias"}) {
    std::vector<std::string> args = hostile::Drives(tree, &out);
    args.insert(args.end(), {mode, "/l=D:\\OUT.LOG"});
    const harness::RunResult run = harness::RunInProcess(args, {});
    ASSERT_EQ(run.exitCode, 0) << mode << run.err;
    const std::multiset<std::string> paths = hostile::ReportPaths(out.Read("OUT.LOG"));
    fs::remove(out.Abs("OUT.LOG"));
    EXPECT_EQ(paths, (std::multiset<std::string>{deepDos, hostile::Dos("TOP/X.TXT")})) << mode;
  }
}

// Viewed, then deleted: the file on the current line goes, and only it.
TEST_P(DeepTree, TheFileAtTheBottomIsViewedAndDeletedThroughItsChain) {
  std::string current;
  const hostile::Session s = hostile::Run(
      hostile::Drives(tree),
      {harness::kF5, harness::kF10, harness::kEsc, harness::kF8, 'Y', harness::kEsc},
      [&](size_t left) {
        if (left == 3)
          current = scan::FileFullPath(harness::Running().catalog.Tables.ListedFile(0));
      });
  ASSERT_EQ(s.run.exitCode, 0) << s.run.err;
  EXPECT_EQ(s.rawCell, "");
  ASSERT_TRUE(current == deepDos || current == hostile::Dos("TOP/X.TXT")) << current.size();
  EXPECT_EQ(ExistsAt(bottom.get(), "X.TXT"), current != deepDos);
  EXPECT_EQ(tree.Exists("TOP/X.TXT"), current == deepDos);
  EXPECT_TRUE(ExistsAt(bottom.get(), "KEEP.TXT"));
}

INSTANTIATE_TEST_SUITE_P(Table, DeepTree,
                         testing::Values(Depth{"ThreeThousandShortLevels", "d", 3000},
                                         Depth{"TwentyLongestNames", std::string(255, 'n'), 20}),
                         [](const testing::TestParamInfo<Depth>& info) {
                           return info.param.label;
                         });

}  // namespace

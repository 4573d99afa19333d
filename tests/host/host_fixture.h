#pragma once
// Shared set-up of the host file service tests: a temporary tree mapped to
// drive letters with --subst, and a working directory changed for one test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "host/drives.h"
#include "host/testing.h"
#include "tests/harness/harness.h"

namespace hosttest {

inline bool RunningAsRoot() { return geteuid() == 0; }

// Runs the argument vector through TakeSubstOptions; error text or "".
inline std::string TakeSubsts(std::vector<std::string> args,
                              std::vector<std::string>* left = nullptr) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int argc = int(args.size());
  std::string error;
  bool ok = host::TakeSubstOptions(argc, argv.data(), error);
  if (left != nullptr) left->assign(argv.begin(), argv.begin() + argc);
  if (ok) {
    EXPECT_TRUE(error.empty());
  }
  return ok ? "" : (error.empty() ? "(no message)" : error);
}

// Makes `dir` the process's working directory until the end of the scope.
class WorkingDir {
 public:
  explicit WorkingDir(const std::string& dir) {
    char* old = getcwd(nullptr, 0);
    old_ = old != nullptr ? old : "/";
    free(old);
    EXPECT_EQ(chdir(dir.c_str()), 0) << dir;
  }
  ~WorkingDir() { EXPECT_EQ(chdir(old_.c_str()), 0); }

 private:
  std::string old_;
};

class HostTree : public ::testing::Test {
 protected:
  void SetUp() override { host::ResetDriveMap(); }
  void TearDown() override { host::ResetDriveMap(); }

  // Maps each letter ("C:") to a directory of the tree (made if missing,
  // "" = the tree's root) and builds the drive map.
  void Map(const std::vector<std::pair<std::string, std::string>>& substs) {
    std::vector<std::string> args{"zuk"};
    for (const auto& [letter, rel] : substs) {
      if (!rel.empty()) tree.Dir(rel);
      args.insert(args.end(), {"--subst", letter, rel.empty() ? tree.path() : tree.Abs(rel)});
    }
    ASSERT_EQ(TakeSubsts(args), "");
    host::BuildDriveMap();
  }

  struct stat Lstat(const std::string& rel) const {
    struct stat st {};
    EXPECT_EQ(lstat(tree.Abs(rel).c_str(), &st), 0) << rel;
    return st;
  }

  harness::TempTree tree;
};

}  // namespace hosttest

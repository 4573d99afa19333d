#pragma once
// Shared set-up of the host file service tests: a temporary tree mapped to
// drive letters as --subst maps them, and a working directory changed for one test.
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

// Maps each letter ("C:") to a directory, as --subst does: the first
// directory's problem, or "".
inline std::string Substitute(const std::vector<std::pair<std::string, std::string>>& letters) {
  std::vector<std::pair<int, std::string>> roots;
  for (const auto& [letter, dir] : letters) {
    const host::DriveDirectory checked = host::CheckDriveDirectory(dir);
    if (checked.root.empty()) return checked.problem;
    roots.emplace_back(letter[0] - 'A', checked.root);
  }
  host::SetSubstitutedDrives(std::move(roots));
  return "";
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
    std::vector<std::pair<std::string, std::string>> letters;
    for (const auto& [letter, rel] : substs) {
      if (!rel.empty()) tree.Dir(rel);
      letters.emplace_back(letter, rel.empty() ? tree.path() : tree.Abs(rel));
    }
    ASSERT_EQ(Substitute(letters), "");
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

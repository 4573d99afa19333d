#pragma once
// Permission cases need a user the permission bits hold for. Root (as CI runs)
// passes every check, so there such a case runs in a child process as nobody
// (uid and gid 65534) on a tree given to nobody; any other user runs it as is.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/harness/harness.h"

namespace harness {

constexpr uid_t kNobody = 65534;

// Gives `dir` and everything below it to nobody (as root; a no-op otherwise).
// nobody must also be able to pass through the directories above it.
inline void GiveToNobody(const std::string& dir) {
  if (geteuid() != 0) return;
  namespace fs = std::filesystem;
  for (fs::path up = fs::path(dir).parent_path(); up != up.root_path(); up = up.parent_path()) {
    struct stat st {};
    if (stat(up.c_str(), &st) == 0 && !(st.st_mode & S_IXOTH))
      ADD_FAILURE() << "nobody cannot reach " << dir << ": " << up
                    << " is closed to other users (the temporary directory must not be)";
  }
  EXPECT_EQ(lchown(dir.c_str(), kNobody, kNobody), 0) << dir;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    EXPECT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
}

// Runs `body` as nobody in a child when the process is root, else here. The
// child's failed assertions are printed as usual and fail the test here.
// The child's temporary directory is one of nobody's own, as TMPDIR may be
// root's alone.
inline void AsUserTheBitsHoldFor(const std::function<void()>& body) {
  if (geteuid() != 0) {
    body();
    return;
  }
  const TempTree temporary(ShortParent());
  if (lchown(temporary.path().c_str(), kNobody, kNobody) != 0) FAIL() << temporary.path();
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
        setresuid(kNobody, kNobody, kNobody) != 0)
      _exit(3);
    setenv("TMPDIR", temporary.path().c_str(), 1);
    body();
    std::fflush(stdout);
    _exit(testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the case as nobody ended by signal " << WTERMSIG(status);
  ASSERT_NE(WEXITSTATUS(status), 3) << "could not become nobody (uid 65534)";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the case failed as nobody (uid 65534)";
}

}  // namespace harness

// The report as the whole program writes it: unattended with no terminal, and
// interactively with F9; and a report that cannot be completed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "tests/harness/harness.h"

namespace {

namespace fs = std::filesystem;
using harness::kEnter;
using harness::kEsc;

// The report without its title line, which carries the name and the time.
std::string WithoutTitle(const std::string& report) {
  const size_t start = report.find("Duplicate file list ");
  const size_t end = report.find("\r\n", start);
  if (start == std::string::npos || end == std::string::npos) return report;
  return report.substr(0, start) + report.substr(end);
}

void ManyDuplicates(harness::TempTree& tree, int groups) {
  for (int g = 0; g < groups; ++g)
    for (const char* dir : {"FIRST_COPY_OF_THE_TREE", "SECOND_COPY_OF_THE_TREE"})
      tree.File(std::string(dir) + "/FILE" + std::to_string(g) + ".DAT", "x");
}

std::set<std::string> Entries(const harness::TempTree& tree) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(tree.path()))
    names.insert(entry.path().filename().string());
  return names;
}

TEST(ReportRun, ACronStyleRunWritesTheSameBytesAsAnInteractiveF9) {
  if (!std::getenv("ZUK_BIN")) GTEST_SKIP() << "ZUK_BIN names the program binary (set by ctest)";
  harness::TempTree tree;
  ManyDuplicates(tree, 3);
  auto cron = harness::RunBinary({"--subst", "C:", tree.path(), "/l=cron.log"}, "");
  ASSERT_EQ(cron.exitCode, 0) << cron.err;
  auto typed = harness::RunInProcess(
      {"--subst", "C:", tree.path()},
      harness::Keys({{harness::kF5, harness::kF9}, harness::Text("typed.log"), {kEnter, kEsc}}));
  ASSERT_EQ(typed.exitCode, 0) << typed.err;
  const std::string a = tree.Read("cron.log"), b = tree.Read("typed.log");
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(WithoutTitle(a), WithoutTitle(b));
}

// A file-size limit makes the writes fail part way (as a full disk would): the
// report that was there stays whole and no temporary file is left behind, also
// when it is rewritten in place (it has a second hard link).
TEST(ReportRun, AWriteFailurePartWayKeepsTheOldReport) {
  const char* binary = std::getenv("ZUK_BIN");
  if (!binary) GTEST_SKIP() << "ZUK_BIN names the program binary (set by ctest)";
  for (const bool linked : {false, true}) {
    harness::TempTree tree;
    ManyDuplicates(tree, 100);  // about 22 KB of report
    const std::string old = "the previous report\r\n";
    tree.File("OUT.LOG", old);
    if (linked) fs::create_hard_link(tree.Abs("OUT.LOG"), tree.Abs("SECOND.LOG"));
    tree.File("answer", "W");
    const std::set<std::string> before = Entries(tree);
    const std::string command =
        "cd '" + tree.path() + "' && sh -c \"trap '' XFSZ; ulimit -f 8; exec '" + binary +
        "' --subst C: '" + tree.path() + "' /l=OUT.LOG\" < answer > out 2> err";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 4) << tree.Read("err");
    EXPECT_EQ(tree.Read("OUT.LOG"), old) << linked;
    // Nobody sees the error box of a run without a terminal: it is said on stderr.
    EXPECT_NE(tree.Read("err").find("zuk: Unable to write the given file: OUT.LOG"),
              std::string::npos)
        << tree.Read("err");
    EXPECT_NE(tree.Read("err").find("File too large"), std::string::npos) << tree.Read("err");
    std::set<std::string> after = Entries(tree);
    after.erase("out");
    after.erase("err");
    EXPECT_EQ(after, before) << tree.Read("err");
  }
}

}  // namespace

// ALIAS mode through the whole program: an unattended run lists the groups of a
// prepared tree in its report, numbered by ascending size.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/harness/harness.h"

namespace {

TEST(AliasRun, TheReportListsTheGroupsOfContents) {
  harness::TempTree tree, out;
  tree.File("sub/a.txt", "same");
  tree.File("b.txt", "same");
  tree.File("c.txt", "diff");
  tree.File("deep/er/d.bin", std::string(1000, 'x'));
  tree.File("e.bin", std::string(1000, 'x'));
  // Has the 1000 bytes of d.bin and e.bin but differs in the last one, just as c.txt has the
  // length of the two "same" files. Neither is in the expected groups, so a listing that joined
  // files by size alone would fail here.
  tree.File("f.bin", std::string(999, 'x') + "y");
  tree.File("empty1", "");
  tree.File("sub/empty2", "");
  const harness::RunResult run = harness::RunInProcess(
      {"--subst", "C:", tree.path(), "--subst", "D:", out.path(), "/m=alias", "/l=D:\\R.TXT"}, {});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::istringstream report(out.Read("R.TXT"));
  // The captures are the path, the size and the group number, so m[3] keys both maps below. Date
  // and time are checked for shape only, and a line of another shape, such as a heading, is
  // skipped.
  const std::regex row(R"(^(C:\\\S*)\s+\d{1,2}-\d\d-\d{4}\s+\d\d:\d\d:\d\d\s+(\d+)\s+(\d+)\s*$)");
  std::map<int, std::set<std::string>> groups;
  std::map<int, int> sizes;
  std::string line;
  while (std::getline(report, line)) {
    // getline stops at the \n, so a line ended by \r\n still carries its \r.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    groups[std::stoi(m[3])].insert(m[1]);
    sizes[std::stoi(m[3])] = std::stoi(m[2]);
  }
  const std::map<int, std::set<std::string>> expected = {
      {1, {"C:\\empty1", "C:\\sub\\empty2"}},
      {2, {"C:\\b.txt", "C:\\sub\\a.txt"}},
      {3, {"C:\\deep\\er\\d.bin", "C:\\e.bin"}},
  };
  EXPECT_EQ(groups, expected) << out.Read("R.TXT");
  EXPECT_EQ(sizes, (std::map<int, int>{{1, 0}, {2, 4}, {3, 1000}}));
}

}  // namespace

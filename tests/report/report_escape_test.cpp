#include <gtest/gtest.h>

#include <string>

#include "tests/harness/harness.h"

namespace {

// Every row ends in CR LF exactly once, whatever bytes the names hold.
TEST(ReportNames, ControlBytesInANameAreWrittenAsHexAndNeverSplitARow) {
  harness::TempTree tree;
  const std::string odd = "LINE\nBREAK\x1b[2J\x7f.TXT";
  tree.File("A/" + odd, "x");
  tree.File("B/" + odd, "y");
  tree.File("A/caf\xc3\xa9.txt", "1");
  tree.File("B/caf\xc3\xa9.txt", "2");
  auto result = harness::RunInProcess({"--subst", "C:", tree.path(), "/l=out.log"}, {});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::string report = tree.Read("out.log");
  EXPECT_NE(report.find("C:\\A\\LINE<0A>BREAK<1B>[2J<7F>.TXT"), std::string::npos) << report;
  EXPECT_EQ(report.find('\x1b'), std::string::npos);
  // Valid UTF-8 names keep their bytes.
  EXPECT_NE(report.find("C:\\B\\caf\xc3\xa9.txt"), std::string::npos);
  size_t rows = 0;
  for (size_t at = report.find("C:\\"); at != std::string::npos; at = report.find("C:\\", at + 1)) {
    const size_t end = report.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(report.substr(at, end - at).find('\n'), std::string::npos);
    ++rows;
  }
  EXPECT_EQ(rows, 4u);
}

}  // namespace

// The report's bytes: header, heading and rows, for NAME and ALIAS runs.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

#include "report/report.h"
#include "tests/fileops/session.h"

namespace {

using zuktest::LocalSeconds;
using zuktest::Session;

const std::string kCrLf = "\r\n";
const std::string kHeading =
    "        Path and file name                                         File date    File time"
    "   File size   Group";

std::string Padded(const std::string& path) {
  return path.size() >= 67 ? path : path + std::string(67 - path.size(), ' ');
}

// Writes the report through the dialog and returns its bytes.
std::string WriteThroughDialog(Session& session, const harness::TempTree& tree,
                               const std::string& name) {
  session.Keys(harness::Keys({harness::Text(name), {harness::kEnter}}));
  report::WriteReport();
  EXPECT_EQ(session.KeysLeft(), 0u);
  return tree.Read(name);
}

// Splits off the header's six fixed lines and checks them; returns the rows.
std::string CheckHeader(const std::string& report, const std::string& name, const char* modeLine) {
  const std::string banner = std::string(48, ' ') + " MERIDOX - V1.50" + kCrLf + kCrLf;
  EXPECT_EQ(report.substr(0, banner.size()), banner);
  const std::regex title("Duplicate file list " + name +
                         " created on (\\d{1,2})/(\\d{1,2})/(\\d{4}) at \\d\\d:\\d\\d:\\d\\d\r\n");
  std::smatch match;
  const std::string rest = report.substr(banner.size());
  EXPECT_TRUE(std::regex_search(rest, match, title, std::regex_constants::match_continuous))
      << rest.substr(0, 80);
  if (!match.empty()) {
    EXPECT_EQ(std::stoi(match[3].str()), platform::LocalNow().year);
  }
  const std::string fixed = kCrLf + modeLine + kCrLf + kCrLf + kCrLf + kHeading + kCrLf + kCrLf;
  const std::string afterTitle = rest.substr(match.empty() ? 0 : match.length());
  EXPECT_EQ(afterTitle.substr(0, fixed.size()), fixed);
  return afterTitle.substr(fixed.size());
}

// The rows expected for the listed files, in list order.
std::string ExpectedRows(const std::map<std::string, std::string>& rowsByPath) {
  std::string rows;
  for (const std::string& path : Session::ListedPaths()) {
    auto it = rowsByPath.find(path);
    EXPECT_NE(it, rowsByPath.end()) << "unexpected listed file " << path;
    if (it != rowsByPath.end()) rows += it->second;
  }
  EXPECT_EQ(Session::ListedPaths().size(), rowsByPath.size());
  return rows;
}

TEST(ReportFormat, TheColumnHeadingStandsOverTheRowFields) {
  EXPECT_EQ(kHeading.size(), 109u);
  EXPECT_EQ(kHeading.find("Path and file name"), 8u);
  EXPECT_EQ(kHeading.find("File date"), 67u);
  EXPECT_EQ(kHeading.find("File time"), 80u);
  EXPECT_EQ(kHeading.find("File size"), 92u);
  EXPECT_EQ(kHeading.find("Group"), 104u);
}

TEST(ReportFormat, NameRunByteForByte) {
  harness::TempTree tree;
  const int64_t dawn = LocalSeconds(1980, 1, 1, 0, 0, 0);
  tree.File("A.TXT", "a", dawn);
  tree.File("OLD/A.TXT", "aa", dawn);
  tree.File("DOS/README.TXT", std::string(850, 'r'), LocalSeconds(1990, 7, 3, 14, 5, 8));
  tree.File("UTIL/README.TXT", "twelve bytes", LocalSeconds(1999, 12, 31, 23, 59, 58));
  const std::string longDir =
      "A_RATHER_LONG_DIRECTORY_NAME_FOR_TESTING/ANOTHER_LONG_DIRECTORY_NAME";
  tree.File(longDir + "/README.TXT", std::string(123456, 'x'), LocalSeconds(2020, 2, 29, 12, 0, 0));
  tree.File("SOLO.TXT", "alone");
  Session session(tree);
  ASSERT_EQ(scan::DuplicateCount, 5u);

  const std::string report = WriteThroughDialog(session, tree, "OUT.LOG");

  const std::string longPath =
      "C:\\A_RATHER_LONG_DIRECTORY_NAME_FOR_TESTING\\ANOTHER_LONG_DIRECTORY_NAME\\README.TXT";
  ASSERT_GT(longPath.size(), 67u);
  const std::map<std::string, std::string> rows = {
      {"C:\\A.TXT", Padded("C:\\A.TXT") + " 1-01-1980   00:00:00            1       1\r\n"},
      {"C:\\OLD\\A.TXT",
       Padded("C:\\OLD\\A.TXT") + " 1-01-1980   00:00:00            2       1\r\n"},
      {"C:\\DOS\\README.TXT", "C:\\DOS\\README.TXT" + std::string(50, ' ') +
                                  " 7-03-1990   14:05:08          850       2\r\n"},
      {"C:\\UTIL\\README.TXT",
       Padded("C:\\UTIL\\README.TXT") + "12-31-1999   23:59:58           12       2\r\n"},
      // Written whole: the rest of the row shifts right.
      {longPath, longPath + " 2-29-2020   12:00:00       123456       2\r\n"},
  };
  EXPECT_EQ(CheckHeader(report, "OUT.LOG", "Duplicates found by comparison of file NAMES."),
            ExpectedRows(rows));
}

TEST(ReportFormat, AliasRunByteForByte) {
  harness::TempTree tree;
  const int64_t when = LocalSeconds(2001, 9, 8, 7, 6, 4);
  tree.File("X.TXT", "hello", when);
  tree.File("SUB/Y.DOC", "hello", when);
  tree.File("Z.BIN", "hellp", when);  // same size, other bytes
  Session session(tree, app::ALIAS);
  ASSERT_EQ(scan::DuplicateCount, 2u);

  const std::string report = WriteThroughDialog(session, tree, "ALIAS.LOG");

  const std::map<std::string, std::string> rows = {
      {"C:\\X.TXT", Padded("C:\\X.TXT") + " 9-08-2001   07:06:04            5       1\r\n"},
      {"C:\\SUB\\Y.DOC",
       Padded("C:\\SUB\\Y.DOC") + " 9-08-2001   07:06:04            5       1\r\n"},
  };
  EXPECT_EQ(CheckHeader(report, "ALIAS.LOG",
                        "Duplicates found by comparison of contents using ALIAS mode."),
            ExpectedRows(rows));
}

// Valid UTF-8 keeps its bytes; a byte outside it is escaped, never passed on raw.
TEST(ReportFormat, HostNameBytesAreWrittenAsTheyAreExceptInvalidOnes) {
  harness::TempTree tree;
  const std::string name = "caf\xC3\xA9 \xFF.txt";  // UTF-8, then an invalid byte
  tree.File("ONE/" + name, "1");
  tree.File("TWO/" + name, "2");
  Session session(tree);
  ASSERT_EQ(scan::DuplicateCount, 2u);
  std::string rows;
  report::WriteReportRows(rows);
  const std::string written = "caf\xC3\xA9 <FF>.txt";
  EXPECT_NE(rows.find("C:\\ONE\\" + written + "  "), std::string::npos) << rows;
  EXPECT_NE(rows.find("C:\\TWO\\" + written), std::string::npos);
}

}  // namespace

// The report's bytes: header, heading and rows, for NAME and ALIAS runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "host/system.h"
#include "report/report.h"
#include "scan/run_flags.h"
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

// The local date just before and just after the last report was written: the
// title's date lies between them, across midnight and New Year too.
std::tuple<int, int, int> dateBefore, dateAfter;
std::tuple<int, int, int> Today() {
  const host::LocalTime now = host::LocalNow();
  return {now.year, now.month, now.day};
}

// Writes the report through the dialog and returns its bytes.
std::string WriteThroughDialog(Session& session, const harness::TempTree& tree,
                               const std::string& name) {
  session.Keys(harness::Keys({harness::Text(name), {harness::kEnter}}));
  dateBefore = Today();
  report::WriteReport(session.reports);
  dateAfter = Today();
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
    const std::tuple<int, int, int> written{std::stoi(match[3].str()), std::stoi(match[1].str()),
                                            std::stoi(match[2].str())};
    EXPECT_LE(dateBefore, written);
    EXPECT_LE(written, dateAfter);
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

// In a written report each field of a row stands under its heading: the date and
// time start where their headings start, size and group end where theirs end.
TEST(ReportFormat, TheColumnHeadingStandsOverTheRowFields) {
  harness::TempTree tree;
  const int64_t when = LocalSeconds(2011, 11, 22, 10, 20, 30);
  tree.File("A/X.TXT", std::string(4321, 'a'), when);
  tree.File("B/X.TXT", "b", when);
  Session session(tree);
  ASSERT_EQ(scan::Tables.DuplicateCount, 2u);
  const std::string report = WriteThroughDialog(session, tree, "OUT.LOG");
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = report.find(kCrLf, at)) != std::string::npos; at = end + 2)
    lines.push_back(report.substr(at, end - at));
  ASSERT_EQ(lines.size(), 11u) << report;
  const std::string& heading = lines[7];
  EXPECT_EQ(heading.find("Path and file name"), 8u);
  const std::string& row = lines[9];
  EXPECT_EQ(row.find("C:\\A\\X.TXT"), 0u);
  EXPECT_EQ(row.find("11-22-2011"), heading.find("File date"));
  EXPECT_EQ(row.find("10:20:30"), heading.find("File time"));
  EXPECT_EQ(row.find("4321") + 4, heading.find("File size") + 9);
  EXPECT_EQ(row.size(), heading.size());
  EXPECT_EQ(row.back(), '1');  // the group number ends under "Group"
  EXPECT_EQ(heading.substr(heading.size() - 5), "Group");
}

// Rows whose times share a second, or only the slot a second is kept in (256
// seconds apart), each show their own time.
TEST(ReportFormat, EachRowShowsItsOwnTimeWhateverTheRowsBefore) {
  harness::TempTree tree;
  const int64_t ten = LocalSeconds(2015, 6, 1, 10, 0, 0);
  const std::vector<std::pair<std::string, int64_t>> files = {{"A/X.TXT", ten},
                                                              {"B/X.TXT", ten + 256},
                                                              {"C/X.TXT", ten},
                                                              {"D/X.TXT", ten + 512},
                                                              {"E/X.TXT", ten + 2}};
  for (const auto& [path, when] : files) tree.File(path, "x", when);
  Session session(tree);
  ASSERT_EQ(scan::Tables.DuplicateCount, 5u);
  const std::string report = WriteThroughDialog(session, tree, "OUT.LOG");
  auto row = [](const std::string& path, const char* time) {
    return Padded(path) + " 6-01-2015   " + time + "            1       1\r\n";
  };
  const std::map<std::string, std::string> rows = {
      {"C:\\A\\X.TXT", row("C:\\A\\X.TXT", "10:00:00")},
      {"C:\\B\\X.TXT", row("C:\\B\\X.TXT", "10:04:16")},
      {"C:\\C\\X.TXT", row("C:\\C\\X.TXT", "10:00:00")},
      {"C:\\D\\X.TXT", row("C:\\D\\X.TXT", "10:08:32")},
      {"C:\\E\\X.TXT", row("C:\\E\\X.TXT", "10:00:02")},
  };
  EXPECT_EQ(CheckHeader(report, "OUT.LOG", "Duplicates found by comparison of file NAMES."),
            ExpectedRows(rows));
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
  ASSERT_EQ(scan::Tables.DuplicateCount, 5u);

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
  Session session(tree, scan::ALIAS);
  ASSERT_EQ(scan::Tables.DuplicateCount, 2u);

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

// Every name of a listed copy has its row, hard links too; two names of one
// inode with no other copy are one file, in no group, and the next group is 2.
TEST(ReportFormat, AliasRunWithHardLinksByteForByte) {
  harness::TempTree tree;
  const int64_t when = LocalSeconds(2001, 9, 8, 7, 6, 4);
  tree.File("A.BIN", "ab", when);
  ASSERT_EQ(link(tree.Abs("A.BIN").c_str(), tree.Abs("B.BIN").c_str()), 0);
  tree.File("X.TXT", "hello", when);
  tree.Dir("SUB");
  ASSERT_EQ(link(tree.Abs("X.TXT").c_str(), tree.Abs("SUB/X2.TXT").c_str()), 0);
  tree.File("Y.DOC", "hello", when);
  tree.File("C1.TXT", "goodbye", when);
  tree.File("C2.TXT", "goodbye", when);
  Session session(tree, scan::ALIAS);
  ASSERT_EQ(scan::Tables.DuplicateCount, 5u);

  const std::string report = WriteThroughDialog(session, tree, "LINKS.LOG");

  const std::map<std::string, std::string> rows = {
      {"C:\\X.TXT", Padded("C:\\X.TXT") + " 9-08-2001   07:06:04            5       1\r\n"},
      {"C:\\SUB\\X2.TXT",
       Padded("C:\\SUB\\X2.TXT") + " 9-08-2001   07:06:04            5       1\r\n"},
      {"C:\\Y.DOC", Padded("C:\\Y.DOC") + " 9-08-2001   07:06:04            5       1\r\n"},
      {"C:\\C1.TXT", Padded("C:\\C1.TXT") + " 9-08-2001   07:06:04            7       2\r\n"},
      {"C:\\C2.TXT", Padded("C:\\C2.TXT") + " 9-08-2001   07:06:04            7       2\r\n"},
  };
  EXPECT_EQ(CheckHeader(report, "LINKS.LOG",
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
  ASSERT_EQ(scan::Tables.DuplicateCount, 2u);
  std::string rows;
  report::WriteReportRows(rows);
  const std::string written = "caf\xC3\xA9 <FF>.txt";
  EXPECT_NE(rows.find("C:\\ONE\\" + written + "  "), std::string::npos) << rows;
  EXPECT_NE(rows.find("C:\\TWO\\" + written), std::string::npos);
}

// Rows line up on the screen that shows them: a path with non-ASCII characters is
// padded by the cells it takes (a wide character two), not by its bytes.
TEST(ReportFormat, NonAsciiPathsArePaddedByDisplayCells) {
  harness::TempTree tree;
  const std::vector<std::string> names = {"caf\xC3\xA9.txt", "\xE4\xB8\xAD\xE6\x96\x87.txt",
                                          "plain.txt", "bad\xFF.txt"};
  for (const std::string& name : names) {
    tree.File("ONE/" + name, "1");
    tree.File("TWO/" + name, "2");
  }
  Session session(tree);
  ASSERT_EQ(scan::Tables.DuplicateCount, 2 * names.size());
  std::string rows;
  report::WriteReportRows(rows);
  static const std::regex date("[ 1][0-9]-[0-9]{2}-[0-9]{4}   [0-9]{2}:[0-9]{2}:[0-9]{2}");
  std::istringstream lines(rows);
  int seen = 0;
  for (std::string row; std::getline(lines, row); ++seen) {
    std::smatch match;
    ASSERT_TRUE(std::regex_search(row, match, date)) << row;
    const std::string path = row.substr(0, size_t(match.position(0)));
    EXPECT_EQ(console::TextCells(path), 67) << row;
    if (std::all_of(path.begin(), path.end(), [](char c) { return (c & 0x80) == 0; })) {
      EXPECT_EQ(path.size(), 67u) << "an ASCII row keeps its bytes: " << row;
    }
  }
  EXPECT_EQ(seen, 2 * int(names.size()));
}

// A long list is formatted on helper threads block by block: the same bytes as
// on one thread, whatever the number of helpers and however few paths each
// keeps; a sink that refuses a piece stops the writing without waiting for the
// rest.
TEST(ReportFormat, RowsFormattedOnHelperThreadsAreTheSameBytes) {
  harness::TempTree tree;
  for (int k = 0; k < 45; ++k) {
    const std::string name = "F" + std::to_string(k) + (k % 7 == 0 ? ".\xC3\xA9" : ".TXT");
    tree.File("ONE/" + name, "1", 1000000000 + k * 3601);
    tree.File("TWO/DEEP/" + name, "2", 1000000000 + k * 59);
  }
  Session session(tree);
  ASSERT_EQ(scan::Tables.DuplicateCount, 90u);
  const auto rowsWith = [](uint32_t helpers, uint32_t blockRows, size_t pathBytes = 65536) {
    std::string rows;
    report::WriteReportRows(rows, {helpers, blockRows, pathBytes});
    return rows;
  };
  const std::string alone = rowsWith(0, 4);
  for (const uint32_t helpers : {1u, 3u, 8u}) {
    EXPECT_EQ(rowsWith(helpers, 4), alone) << helpers << " helpers";
  }
  EXPECT_EQ(rowsWith(3, 1), alone);
  EXPECT_EQ(rowsWith(3, 22), alone);    // the last block short
  EXPECT_EQ(rowsWith(3, 4, 1), alone);  // every helper's paths forgotten at each row

  int pieces = 0;
  EXPECT_FALSE(report::WriteReportRows([&](std::string_view) { return ++pieces < 3; }, {3, 4}));
  EXPECT_EQ(pieces, 3);
  EXPECT_EQ(rowsWith(UINT32_MAX, 512), alone);
}

}  // namespace

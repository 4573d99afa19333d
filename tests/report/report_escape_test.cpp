/*
 * Builds twin files under A and B whose names hold control bytes, broken UTF-8, angle brackets or
 * backslashes, maps the tree to C:, runs the program on it and searches the raw bytes of the text
 * report. Twins are needed because the report lists duplicates, so a lone file would leave no row
 * to look at. One test walks the rows of a whole report; the table then feeds a parameterized test
 * that tries each name in NAME and in ALIAS mode.
 */
#include <gtest/gtest.h>

#include <filesystem>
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
  // The first CR LF after a path's start must be the row's own end, so an LF found before it can
  // only have leaked from a name.
  for (size_t at = report.find("C:\\"); at != std::string::npos; at = report.find("C:\\", at + 1)) {
    const size_t end = report.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(report.substr(at, end - at).find('\n'), std::string::npos);
    ++rows;
  }
  // Two twins of the odd name and two of the accented one.
  EXPECT_EQ(rows, 4u);
}

}  // namespace

// One rule for every byte a terminal or a reader could misread: "<" always opens
// a <HH> escape, so a name that spells an escape reads differently from the byte,
// and a "\" in a name never reads as a separator.
struct EscapedName {
  const char* label;
  std::string name;
  std::string written;
};
// gtest finds this by argument-dependent lookup, so it must stay in the namespace of EscapedName;
// printing the label keeps raw control bytes out of the test output.
void PrintTo(const EscapedName& e, std::ostream* os) { *os << e.label; }

// Z follows the escaped bytes because a \x escape takes in every hex digit after it: "\x01A" would
// be one character, not two.
const EscapedName kEscapedNames[] = {
    {"C0", "A\x01Z", "A<01>Z"},
    {"Delete", "A\x7fZ", "A<7F>Z"},
    {"C1Csi", "A\xc2\x9bZ", "A<C2><9B>Z"},
    {"C1First", "A\xc2\x80Z", "A<C2><80>Z"},
    {"NoBreakSpaceKept", "A\xc2\xa0Z", "A\xc2\xa0Z"},
    {"LoneContinuation", "A\x80Z", "A<80>Z"},
    {"LatinOneByte", "caf\xe9", "caf<E9>"},
    {"NeverInUtf8", "A\xff\xfeZ", "A<FF><FE>Z"},
    {"CutSequence", "A\xe2\x82Z", "A<E2><82>Z"},
    {"CutAtTheEnd", "A\xe2\x82", "A<E2><82>"},
    {"Overlong", "A\xc0\xafZ", "A<C0><AF>Z"},
    {"Surrogate", "A\xed\xa0\x80Z", "A<ED><A0><80>Z"},
    {"PastUnicode", "A\xf4\x90\x80\x80Z", "A<F4><90><80><80>Z"},
    {"ValidFourBytes", "A\xf0\x9f\x98\x80Z", "A\xf0\x9f\x98\x80Z"},
    {"LiteralEscape", "A<1B>Z", "A<3C>1B>Z"},
    {"LiteralAngle", "A<Z", "A<3C>Z"},
    {"ClosingAngleKept", "A>Z", "A>Z"},
    {"Backslash", "A\\Z", "A<5C>Z"},
    {"BackslashInADirectory", "X\\Y/F.TXT", "X<5C>Y\\F.TXT"},
};

class EscapedNames : public testing::TestWithParam<EscapedName> {};

TEST_P(EscapedNames, AreWrittenByTheOneRule) {
  harness::TempTree tree;
  const EscapedName& e = GetParam();
  tree.File("A/" + e.name, "twins");
  tree.File("B/" + e.name, "twins");
  for (const char* mode : {"/m=name", "/m=alias"}) {
    auto result = harness::RunInProcess({"--subst", "C:", tree.path(), mode, "/l=out.log"}, {});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string report = tree.Read("out.log");
    // The space after the name is the column padding; it pins the name's end, so stray bytes after
    // it fail the search.
    EXPECT_NE(report.find("C:\\A\\" + e.written + " "), std::string::npos) << mode << report;
    EXPECT_NE(report.find("C:\\B\\" + e.written + " "), std::string::npos) << mode;
    // The report lies inside the scanned tree: without this the ALIAS run would meet the file the
    // NAME run left.
    std::filesystem::remove(tree.Abs("out.log"));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, EscapedNames, testing::ValuesIn(kEscapedNames),
                         [](const testing::TestParamInfo<EscapedName>& info) {
                           // The label becomes part of the test's name, so it must be unique and
                           // hold just letters, digits or underscores.
                           return info.param.label;
                         });

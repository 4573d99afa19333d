// The scan filter and report format options on the command line: sizes as
// written, refusals that name the option, and the help that lists them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "report/report_machine.h"
#include "scan/filters.h"
#include "tests/harness/harness.h"

namespace {

// No value in bytes means that the text must be refused.
struct SizeCase {
  const char* text;
  std::optional<uint64_t> bytes;
};

// The limits are those of 64 bits: 16777215T is 2^64 - 2^40 and still fits, while 16777216T is
// exactly 2^64 and must be refused, not wrap round to 0.
TEST(SizeOption, BytesOrPowersOf1024AndNothingElse) {
  const SizeCase cases[] = {
      {"0", 0},
      {"1", 1},
      {"4096", 4096},
      {"1K", 1024},
      {"1k", 1024},
      {"10M", 10ull << 20},
      {"3g", 3ull << 30},
      {"2T", 2ull << 40},
      {"16777215T", 16777215ull << 40},
      {"18446744073709551615", UINT64_MAX},
      {"16777216T", std::nullopt},  // 2^64: one past the largest
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"K", std::nullopt},
      {"ten", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"1.5K", std::nullopt},
      {"1KB", std::nullopt},
      {"1KiB", std::nullopt},
      {"1 K", std::nullopt},
      {" 1", std::nullopt},
      {"1P", std::nullopt},
      {"1\xCB", std::nullopt},  // a byte whose low bits would read as "K"
  };
  for (const SizeCase& c : cases) EXPECT_EQ(scan::ParseSize(c.text), c.bytes) << c.text;
}

// The message leaves out the "zuk: " prefix, which the test adds.
struct RefusalCase {
  std::vector<std::string> args;
  std::string message;  // the start of the one stderr line
};
// gtest finds this by the argument's type and shows a failing case by its arguments; without it
// the case would print as raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) {
  for (const auto& arg : c.args) *os << arg << ' ';
}

class BadValues : public ::testing::TestWithParam<RefusalCase> {};

// The tree holds a pair of equal files, so a run that went on despite the bad value would have
// something to report. The missing log shows that it stopped first.
TEST_P(BadValues, AreACommandLineErrorNamingTheOption) {
  harness::TempTree tree;
  tree.File("A/X.TXT", "x");
  tree.File("B/X.TXT", "x");
  std::vector<std::string> args{"--subst", "C:", tree.path()};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  // Has to come last: the case with a bare "--max-size" takes this argument as its value and
  // expects to see it quoted in the message.
  args.push_back("/l=OUT.LOG");
  const harness::RunResult result = harness::RunInProcess(args, {});
  EXPECT_EQ(result.exitCode, 1);
  // Searching backwards from position 0 can match only there, so this tests how the line starts
  // and leaves the rest of it free.
  EXPECT_EQ(result.err.rfind("zuk: " + GetParam().message, 0), 0u) << result.err;
  // The first line end must also be the last character. An empty text would pass here, as npos
  // equals 0 - 1, but it fails the check above.
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
  EXPECT_FALSE(tree.Exists("OUT.LOG"));
}

// The message names the option in lower case however it was typed, as the --MIN-SIZE case shows.
// In the case with both sizes each value is good by itself and only the pair is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, BadValues,
    ::testing::Values(
        RefusalCase{{"--min-size=ten"}, "--min-size \"ten\": needs a size"},
        RefusalCase{{"--max-size=1.5K"}, "--max-size \"1.5K\": needs a size"},
        RefusalCase{{"--MIN-SIZE=-1"}, "--min-size \"-1\": needs a size"},
        RefusalCase{{"--min-size="}, "--min-size needs a value"},
        RefusalCase{{"--max-size"}, "--max-size \"/l=OUT.LOG\": needs a size"},
        RefusalCase{{"--report-format=xml"}, "--report-format \"xml\": needs text, csv or json"},
        RefusalCase{{"--report-format="}, "--report-format needs a value"},
        RefusalCase{{"--exclude="}, "--exclude needs a value"},
        RefusalCase{{"--exclude=/"}, "--exclude \"/\": needs a glob"},
        RefusalCase{{"--exclude=//"}, "--exclude \"//\": needs a glob"},
        // A later bad value is refused even though the first one wins.
        RefusalCase{{"--report-format=csv", "--report-format=pdf"}, "--report-format \"pdf\""},
        RefusalCase{{"--min-size=2", "--max-size=1"}, "--min-size is larger than --max-size"},
        // The argument is quoted back with its control bytes made visible.
        RefusalCase{{"--min-size=1\x1b[2J"}, "--min-size \"1<1B>[2J\": needs a size"}));

// Covers a value in upper case as well as the option names, and both ways of giving a value: after
// "=" and as the next argument.
TEST(FilterOptions, TheOptionNamesAnyCaseAndTheValueAsTheNextArgument) {
  harness::TempTree tree;
  tree.File("A/X.TXT", "x");
  tree.File("B/X.TXT", "x");
  const harness::RunResult result = harness::RunInProcess(
      {"--subst", "C:", tree.path(), "--Report-Format", "JSON", "--EXCLUDE=none", "/l=OUT.LOG"},
      {});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // Fourteen characters reach just past the comma after the version, enough to tell JSON from the
  // other formats.
  EXPECT_EQ(tree.Read("OUT.LOG").substr(0, 14), "{\"zuk\":\"1.50\",");
}

TEST(FilterOptions, HelpListsEveryOption) {
  const harness::RunResult result = harness::RunInProcess({"--help"}, {});
  EXPECT_EQ(result.exitCode, 0);
  // The texts include the value part, so the help must also show what each option takes.
  for (const char* option :
       {"--exclude=GLOB", "--min-size=SIZE", "--max-size=SIZE", "--report-format=text|csv|json"})
    EXPECT_NE(result.out.find(option), std::string::npos) << option;
  // Listed after the --subst lines, before --help itself.
  EXPECT_LT(result.out.find("--subst X: DIR"), result.out.find("--exclude=GLOB"));
  // The blank after --help belongs to the search text, and the first place where it occurs is the
  // one compared.
  EXPECT_LT(result.out.find("--report-format"), result.out.find("--help "));
}

}  // namespace

// --exclude, --min-size and --max-size on a small real tree: what the walk
// records, with the option text parsed as the command line gives it, with and
// without reader threads.
#include "scan/filters.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/options_testing.h"
#include "scan/walk_testing.h"
#include "tests/scan/scan_fixture.h"

namespace scantest {
namespace {

// One row of the table below. What must go is written as records of the walk and not worked out
// from the patterns, so a mistake in the matching cannot hide in the expectation.
struct FilterCase {
  const char* label;
  // One element per command line argument, so an option and its value may be one element
  // ("--max-size=1K") or two ("--max-size", "1024").
  std::vector<std::string> options;
  std::set<std::string> leftOut;  // records of the unfiltered walk that must go
  // Left empty by rows that walk the whole tree; the empty initializer lets them omit it.
  std::string root{};             // directory of the tree mapped as C:
};
// GoogleTest finds this overload through the argument's namespace and prints the label for a
// failing parameter.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.label; }

// Sizes sit on both sides of the bounds the cases use: 0, 1, 3, 4, 5, 1024, 2048.
void GrowTree(harness::TempTree& tree) {
  tree.File("keep.txt", "12345");
  tree.File("empty.dat", "");
  tree.File("big.bin", std::string(2048, 'b'));
  // Lies two levels down, so excluding node_modules has to drop a whole subtree and not just the
  // direct children.
  tree.File("node_modules/pkg/index.js", "0123456789");
  tree.File("src/node_modules/x.js", "abc");
  tree.File("src/build/out.o", "obj1");
  tree.File("build/out.o", "obj2");
  tree.File(".git/HEAD", "h");
  tree.File("src/a.tmp", "tmpfile");
  tree.File("src/keep.c", std::string(1024, 'c'));
  // A plain file with the name of the excluded directories: "build" drops it, "build/" must keep
  // it.
  tree.File("src/sub/build", "a file");
  tree.File("photos/cache/thumb.jpg", "t");
  tree.File("photos/2020/cache/t.jpg", "u");
}

class Filters : public ScanTest, public ::testing::WithParamInterface<std::tuple<FilterCase, int>> {
 protected:
  std::vector<std::string> WalkWith(const std::vector<std::string>& options,
                                    const std::string& root) {
    // The array only borrows the characters of the strings in options, which therefore have to
    // outlive the parsing. The first element fills the place of the program name.
    std::vector<const char*> argv{"zuk"};
    for (const std::string& arg : options) argv.push_back(arg.c_str());
    const app::Options parsed = app::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    // Every argument is a filter option: any other would be a problem.
    EXPECT_EQ(parsed.problem, std::nullopt) << parsed.problem->message;
    report::ReportState reports;
    app::ApplyScanFilters(catalog, parsed, reports);
    // The test walks twice with the same catalog, so the records of the first walk must not be
    // counted in the second.
    scan::ResetTables(catalog);
    Map({{"C:", root}});
    // Drives are numbered from A: as 0, so 2 is the C: mapped just above.
    WalkDrive(2);
    return Records();
  }
};

// Walks once without options and once with them, and expects the second result to be the first
// minus the listed records. The comparison is of vectors, so the surviving records must also keep
// their order. The unfiltered walk comes first, when no filter has been set that could carry over
// into it.
TEST_P(Filters, TheWalkLeavesOutExactlyTheMatchingEntries) {
  const auto& [c, readers] = GetParam();
  GrowTree(tree);
  // Set before both walks, so the unfiltered list is made with the same number of readers as the
  // filtered one.
  scan::SetWalkReaders(catalog, readers);
  const std::vector<std::string> all = WalkWith({}, c.root);
  // A mistyped path in the table would remove nothing from the expectation and go unnoticed; here
  // it stops the test.
  for (const std::string& record : c.leftOut)
    ASSERT_NE(std::find(all.begin(), all.end(), record), all.end()) << "no such record " << record;
  std::vector<std::string> expected;
  for (const std::string& record : all)
    if (!c.leftOut.count(record)) expected.push_back(record);
  EXPECT_EQ(WalkWith(c.options, c.root), expected);
}

// An excluded directory is listed with everything beneath it, whereas size bounds drop files only:
// "--max-size=0" leaves all directories. Both bounds are inclusive and K is 1024, so
// "--min-size=1k" with "--max-size 1024" keeps just src/keep.c. In the repeated size case the 4K
// bound would have dropped every file, the largest being 2048 bytes, yet only empty.dat goes. With
// src mapped as C:, "/build" means src/build and "src/keep.c" matches nothing.
const FilterCase kCases[] = {
    {"NameOfADirectoryAtAnyDepth",
     {"--exclude=node_modules"},
     {"D C:\\node_modules\\", "D C:\\node_modules\\pkg\\", "F C:\\node_modules\\pkg\\index.js",
      "D C:\\src\\node_modules\\", "F C:\\src\\node_modules\\x.js"}},
    {"NameGlobOfFiles", {"--exclude=*.tmp"}, {"F C:\\src\\a.tmp"}},
    {"NameIsCaseSensitive", {"--exclude=KEEP.TXT"}, {}},
    {"NameMatchesFilesAndDirectories",
     {"--exclude=build"},
     {"D C:\\build\\", "F C:\\build\\out.o", "D C:\\src\\build\\", "F C:\\src\\build\\out.o",
      "F C:\\src\\sub\\build"}},
    {"TrailingSlashMatchesDirectoriesOnly",
     {"--exclude=build/"},
     {"D C:\\build\\", "F C:\\build\\out.o", "D C:\\src\\build\\", "F C:\\src\\build\\out.o"}},
    {"PathBelowTheRoot",
     {"--exclude=src/build"},
     {"D C:\\src\\build\\", "F C:\\src\\build\\out.o"}},
    {"LeadingSlashAnchorsAtTheRoot", {"--exclude=/build"}, {"D C:\\build\\", "F C:\\build\\out.o"}},
    {"PathStarWithinOneLevel",
     {"--exclude=photos/*/cache"},
     {"D C:\\photos\\2020\\cache\\", "F C:\\photos\\2020\\cache\\t.jpg"}},
    {"PathStarAlsoMatchesSlashes",
     {"--exclude=*/cache"},
     {"D C:\\photos\\cache\\", "F C:\\photos\\cache\\thumb.jpg", "D C:\\photos\\2020\\cache\\",
      "F C:\\photos\\2020\\cache\\t.jpg"}},
    {"PathGlobOfFiles", {"--exclude=src/*.tmp"}, {"F C:\\src\\a.tmp"}},
    {"StarMatchesALeadingDot", {"--exclude=.*"}, {"D C:\\.git\\", "F C:\\.git\\HEAD"}},
    {"Repeated",
     {"--exclude=*.tmp", "--exclude", ".git"},
     {"F C:\\src\\a.tmp", "D C:\\.git\\", "F C:\\.git\\HEAD"}},
    {"PathIsBelowTheDriveRootNotTheTree",
     {"--exclude=/build", "--exclude=src/keep.c"},
     {"D C:\\build\\", "F C:\\build\\out.o"},
     "src"},
    {"MinSizeOneLeavesOutEmptyFiles", {"--min-size=1"}, {"F C:\\empty.dat"}},
    {"MinSizeKeepsTheBoundItself",
     {"--min-size=5"},
     {"F C:\\empty.dat", "F C:\\.git\\HEAD", "F C:\\src\\node_modules\\x.js",
      "F C:\\src\\build\\out.o", "F C:\\build\\out.o", "F C:\\photos\\cache\\thumb.jpg",
      "F C:\\photos\\2020\\cache\\t.jpg"}},
    {"MaxSizeInKibibytesKeepsTheBound", {"--max-size=1K"}, {"F C:\\big.bin"}},
    {"MaxSizeOneBelow", {"--max-size=1023"}, {"F C:\\big.bin", "F C:\\src\\keep.c"}},
    {"MaxSizeZeroKeepsOnlyEmptyFiles",
     {"--max-size=0"},
     {"F C:\\keep.txt", "F C:\\big.bin", "F C:\\node_modules\\pkg\\index.js",
      "F C:\\src\\node_modules\\x.js", "F C:\\src\\build\\out.o", "F C:\\build\\out.o",
      "F C:\\.git\\HEAD", "F C:\\src\\a.tmp", "F C:\\src\\keep.c", "F C:\\src\\sub\\build",
      "F C:\\photos\\cache\\thumb.jpg", "F C:\\photos\\2020\\cache\\t.jpg"}},
    {"BothBoundsOnOneSize",
     {"--min-size=1k", "--max-size", "1024"},
     {"F C:\\keep.txt", "F C:\\empty.dat", "F C:\\big.bin", "F C:\\node_modules\\pkg\\index.js",
      "F C:\\src\\node_modules\\x.js", "F C:\\src\\build\\out.o", "F C:\\build\\out.o",
      "F C:\\.git\\HEAD", "F C:\\src\\a.tmp", "F C:\\src\\sub\\build",
      "F C:\\photos\\cache\\thumb.jpg", "F C:\\photos\\2020\\cache\\t.jpg"}},
    {"FirstOfARepeatedSizeWins", {"--min-size=1", "--min-size=4K"}, {"F C:\\empty.dat"}},
    {"ExcludeAndSizeTogether",
     {"--exclude=src", "--min-size=2K"},
     {"D C:\\src\\", "D C:\\src\\node_modules\\", "F C:\\src\\node_modules\\x.js",
      "D C:\\src\\build\\", "F C:\\src\\build\\out.o", "F C:\\src\\a.tmp", "F C:\\src\\keep.c",
      "D C:\\src\\sub\\", "F C:\\src\\sub\\build", "F C:\\keep.txt", "F C:\\empty.dat",
      "F C:\\node_modules\\pkg\\index.js", "F C:\\build\\out.o", "F C:\\.git\\HEAD",
      "F C:\\photos\\cache\\thumb.jpg", "F C:\\photos\\2020\\cache\\t.jpg"}},
};

// Each row runs with no readers and with three, and both runs must meet the same expectation.
INSTANTIATE_TEST_SUITE_P(Table, Filters,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Values(0, 3)),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores here and
                           // needs unique names, which limits the labels, for example
                           // NameGlobOfFiles_Readers.
                           return std::string(std::get<0>(info.param).label) +
                                  (std::get<1>(info.param) == 0 ? "_OneThread" : "_Readers");
                         });

// Names that are not valid UTF-8 still match a glob byte by byte, whatever the
// process locale (a run without a terminal never sets one).
TEST_F(ScanTest, AGlobMatchesNamesThatAreNotUtf8) {
  // The byte FF occurs nowhere in UTF-8. The dot after it also ends the hex escape, which would
  // otherwise take in any hex digits that follow.
  tree.File("bad\xFF.tmp", "x");
  tree.File("caf\xC3\xA9.tmp", "x");
  tree.File("kept.txt", "x");
  std::string error;
  // Sets the patterns straight in the catalog, without the command line; they have to be there
  // before the walk.
  ASSERT_TRUE(scan::AddExclude(catalog.filters, "*.tmp", error));
  ASSERT_TRUE(scan::AddExclude(catalog.filters, "caf?.txt",
                               error));  // "?" is one character, two bytes here
  // The accented letter is the two bytes C3 A9. Were "?" to take a single byte, this file would
  // stay in the records.
  tree.File("caf\xC3\xA9.txt", "x");
  Map({{"C:", ""}});
  WalkDrive(2);
  // The drive's root has a record of its own, and kept.txt shows that the globs did not simply
  // drop everything.
  EXPECT_EQ(Records(), (std::vector<std::string>{"D C:\\", "F C:\\kept.txt"}));
}

}  // namespace
}  // namespace scantest

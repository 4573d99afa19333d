// Names that a terminal, a report reader or a path parser could take for
// something else: controls, escape sequences, broken UTF-8, backslashes,
// printf directives, names of the longest length the host allows.
#include <string>
#include <vector>

#include "tests/hostile/hostile.h"

namespace {

using hostile::Dos;
namespace fs = std::filesystem;

struct HostileName {
  const char* label;
  std::string name;
};
void PrintTo(const HostileName& c, std::ostream* os) { *os << c.label; }

std::string AllControls() {
  std::string name;
  for (char c = 1; c < 0x20; ++c) name += c;
  return name + ".TXT";
}

const HostileName kNames[] = {
    {"Newline", "NEW\nLINE.TXT"},
    {"CarriageReturn", "CARRIAGE\rRETURN.TXT"},
    {"LineEndInside", "ROW\r\nSPLIT.TXT"},
    {"TitleAndClearSequences", "\x1b]0;PWNED\x07\x1b[2J\x1b[31mRED.TXT"},
    {"EveryC0Control", AllControls()},
    {"Delete", "DEL\x7f.TXT"},
    {"C1ControlsAsUtf8",
     "\xc2\x9b"
     "31m\xc2\x85\xc2\x90.TXT"},
    {"InvalidUtf8", "\xff\xfe\xc0\x80\x80\xe2\x82.TXT"},
    {"SurrogateAndBeyondUnicode", "\xed\xa0\x80\xf4\x90\x80\x80.TXT"},
    {"Backslash", "BACK\\SLASH.TXT"},
    {"PrintfDirectives", "%s%n%x%%%99999d.TXT"},
    {"LongestAscii", std::string(251, 'L') + ".TXT"},
    {"LongestWide",
     [] {
       std::string n;
       for (int i = 0; i < 85; ++i) n += "\xe6\xbc\xa2";  // 85 x 3 = 255 bytes
       return n;
     }()},
    {"LongestEscapes", std::string(255, '\x1b')},
};

// Two copies of `name` with the same bytes, so both modes make them a group.
void Pair(harness::TempTree& tree, const std::string& name, const std::string& label) {
  tree.File("D1/" + name, "contents of " + label);
  tree.File("D2/" + name, "contents of " + label);
}

class Names : public testing::TestWithParam<HostileName> {};

// Scanned, walked line by line and viewed: the name is shown, never sent raw.
TEST_P(Names, AreListedOnceAndShownWithVisibleSubstitutes) {
  harness::TempTree tree;
  const std::string& name = GetParam().name;
  Pair(tree, name, GetParam().label);
  for (bool alias : {false, true}) {
    std::vector<uint16_t> keys = hostile::ScanAndWalkList(alias, 1);
    keys.insert(keys.end() - 1, {harness::kF10, harness::kDown, harness::kEsc});
    const hostile::Session s = hostile::Run(hostile::Drives(tree), keys);
    ASSERT_EQ(s.run.exitCode, 0) << s.run.err;
    EXPECT_EQ(s.rawCell, "") << (alias ? "ALIAS" : "NAME");
    EXPECT_EQ(s.listedOnce, (std::multiset<std::string>{Dos("D1/" + name), Dos("D2/" + name)}))
        << (alias ? "ALIAS" : "NAME");
  }
}

// Controls as the report holds them: each C0 byte, DEL, and C1 written as UTF-8.
std::string RawControlsIn(const std::string& row) {
  std::string found;
  for (size_t i = 0; i < row.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(row[i]);
    const unsigned char next = i + 1 < row.size() ? static_cast<unsigned char>(row[i + 1]) : 0;
    if (c < 0x20 || c == 0x7F || (c == 0xC2 && next >= 0x80 && next < 0xA0))
      found += std::to_string(c) + " ";
  }
  return found;
}

// Unattended, in both modes: one row per listed file, each ended by CR LF once.
TEST_P(Names, NeverSplitAReportRow) {
  harness::TempTree tree, out;
  const std::string& name = GetParam().name;
  Pair(tree, name, GetParam().label);
  for (const char* mode : {"/m=name", "/m=alias"}) {
    std::vector<std::string> args = hostile::Drives(tree, &out);
    args.insert(args.end(), {mode, "/l=D:\\OUT.LOG"});
    const harness::RunResult run = harness::RunInProcess(args, {});
    ASSERT_EQ(run.exitCode, 0) << mode << run.err;
    const hostile::ReportRows report = hostile::RowsOf(out.Read("OUT.LOG"));
    fs::remove(out.Abs("OUT.LOG"));
    std::string raw;
    for (const std::string& row : report.rows) raw += RawControlsIn(row);
    EXPECT_EQ(raw, "") << mode;
    EXPECT_EQ(report.rows.size(), 2u) << mode;
    EXPECT_EQ(report.strayBreaks, 0u) << mode;
    EXPECT_TRUE(report.endsInLineEnd) << mode;
    for (const std::string& row : report.rows)
      EXPECT_TRUE(row.rfind("C:\\D1\\", 0) == 0 || row.rfind("C:\\D2\\", 0) == 0) << row;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Names, testing::ValuesIn(kNames),
                         [](const testing::TestParamInfo<HostileName>& info) {
                           return info.param.label;
                         });

// Every hostile name at once through the real binary: its output is ZUK's own.
TEST(NamesInTheBinary, OutputHoldsNoByteOfAName) {
  harness::TempTree tree;
  for (const HostileName& c : kNames) Pair(tree, c.name, c.label);
  for (const char* mode : {"/m=name", "/m=alias"}) {
    const harness::RunResult run =
        harness::RunBinary({"--subst", "C:", tree.path(), mode, "/l=OUT.LOG"}, "");
    ASSERT_EQ(run.exitCode, 0) << mode << run.err;
    EXPECT_EQ(hostile::ControlBytesIn(run.out), "") << mode;
    EXPECT_EQ(hostile::ControlBytesIn(run.err), "") << mode;
    EXPECT_EQ(run.out.find("PWNED"), std::string::npos);
    // Unsplit, the report holds a row per file of every pair.
    const hostile::ReportRows report = hostile::RowsOf(tree.Read("OUT.LOG"));
    EXPECT_EQ(report.strayBreaks, 0u) << mode;
    EXPECT_EQ(report.rows.size(), 2 * std::size(kNames)) << mode;
    fs::remove(tree.Abs("OUT.LOG"));
  }
}

// A directory name handed to --subst (from a script, say) that cannot be used:
// the error line names it without letting it act on the terminal.
TEST(NamesInTheBinary, AnUnusableSubstDirectoryIsNamedWithoutItsControls) {
  harness::TempTree tree;
  const std::string missing = tree.Abs("GONE\x1b]0;PWNED\x07\x1b[2J");
  const harness::RunResult run = harness::RunBinary({"--subst", "C:", missing}, "");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(hostile::ControlBytesIn(run.err), "");
}

// A name holding "\" shows like a path through a directory; the commands still
// reach the file by its recorded chain, never by re-reading the shown text.
TEST(NamesLookingLikePaths, DeleteTakesTheFileOfTheLineNotTheLookAlike) {
  harness::TempTree tree;
  for (const char* dir : {"D1", "D2"}) {
    tree.File(std::string(dir) + "/A\\B.TXT", "a file named A\\B.TXT");
    tree.File(std::string(dir) + "/A/B.TXT", "B.TXT in directory A");
  }
  // Sorted by name, "A\B.TXT" comes before "B.TXT": line 0 is a backslash name.
  const hostile::Session s =
      hostile::Run(hostile::Drives(tree), {harness::kF5, harness::kF8, 'Y', harness::kEsc});
  ASSERT_EQ(s.run.exitCode, 0) << s.run.err;
  EXPECT_EQ(tree.Exists("D1/A\\B.TXT") + tree.Exists("D2/A\\B.TXT"), 1);
  EXPECT_EQ(tree.Read("D1/A/B.TXT"), "B.TXT in directory A");
  EXPECT_EQ(tree.Read("D2/A/B.TXT"), "B.TXT in directory A");
  // Two files can show one text; each is still listed once.
  EXPECT_EQ(s.listed.size(), 2u);
  EXPECT_EQ(s.listedOnce.count(Dos("D1/A/B.TXT")), 1u);
}

// File contents are shown by the viewer as glyphs, whatever the bytes say.
TEST(HostileContents, TheViewerShowsEveryByteAsAGlyph) {
  harness::TempTree tree;
  std::string bytes =
      "\x1b]0;PWNED\x07\x1b[2J\x1b[?1049l\r\n\xc2\x9b"
      "31m\x9b"
      "2J\n";
  for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c);
  bytes += "\n\xff\xfe\xed\xa0\x80\n";
  tree.File("D1/CONTENTS.BIN", bytes);
  tree.File("D2/CONTENTS.BIN", bytes);
  // Every display mode: T cycles the tabs, W the high bytes; sideways too.
  const hostile::Session s = hostile::Run(
      hostile::Drives(tree), {harness::kF5, harness::kF10, 'T', 'T', 'W', harness::kDown,
                              harness::kRight, 'W', harness::kEnd, harness::kEsc, harness::kEsc});
  ASSERT_EQ(s.run.exitCode, 0) << s.run.err;
  EXPECT_EQ(s.rawCell, "");
  EXPECT_EQ(s.listed.size(), 2u);
}

}  // namespace

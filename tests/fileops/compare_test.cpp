/*
 * Runs the compare of a marked file with the file at the cursor on small trees on disk, and checks
 * the text it leaves on the message line. A table drives most outcomes: each case builds the same
 * tree, scans it through a Session, sets mark and cursor, may delete a file, then compares once. A
 * separate test keeps one mark through two compares and also reads the path shown in the main
 * window. The session must exist before lines are looked up, since the mark and cursor are list
 * line numbers.
 */
#include "fileops/compare.h"

#include <gtest/gtest.h>

#include <string>

#include "scan/run_flags.h"
#include "tests/fileops/session.h"

namespace {

using zuktest::Session;

void BuildCompareTree(harness::TempTree& tree) {
  tree.File("A/SAME.TXT", "hello world");
  tree.File("B/SAME.TXT", "hello world");
  // Both DIFF files hold 8 bytes and differ only at offset 3, so the size check passes and only
  // reading the contents can tell them apart.
  tree.File("A/DIFF.TXT", "abcXefgh");
  tree.File("B/DIFF.TXT", "abcYefgh");
  tree.File("A/SIZE.TXT", "12");
  tree.File("B/SIZE.TXT", "123");
  tree.File("A/EMPTY.TXT", "");
  tree.File("B/EMPTY.TXT", "");
}

struct CompareCase {
  const char* name;
  const char* marked;   // nullptr: no mark
  const char* current;  // path relative to the tree, also the listed C:\ path
  const char* removed;  // deleted from the disk after the scan, or nullptr
  const char* message;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in failures instead
// of the struct's raw bytes.
void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }

// "A/SAME.TXT" becomes "C:\A\SAME.TXT", the form LineOf looks up.
std::string DosPath(const char* rel) {
  std::string path = std::string("C:\\") + rel;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

class CompareMessages : public testing::TestWithParam<CompareCase> {};

TEST_P(CompareMessages, ChecksRunInOrderAndAnswerOnTheMessageLine) {
  const CompareCase& c = GetParam();
  harness::TempTree tree;
  BuildCompareTree(tree);
  Session session(tree);
  scan::Catalog& catalog = session.catalog;
  const int current = Session::LineOf(DosPath(c.current));
  ASSERT_GE(current, 0);
  // -1 stands for no mark, so a marked path missing from the list would pass for the unmarked
  // case; the assertion below stops that.
  session.list.MarkedLine = c.marked ? Session::LineOf(DosPath(c.marked)) : -1;
  if (c.marked) {
    ASSERT_GE(session.list.MarkedLine, 0);
  }
  session.Select(current);
  if (c.removed) std::filesystem::remove(tree.Abs(c.removed));
  const int markedBefore = session.list.MarkedLine;
  const uint32_t countBefore = catalog.Tables.DuplicateCount;

  fileops::CompareWithMarked(catalog, session.list);

  EXPECT_EQ(zuktest::MessageText(), c.message);
  // Nothing in the tables or the view changes, and the mark stays for the next compare.
  EXPECT_EQ(session.list.MarkedLine, markedBefore);
  EXPECT_EQ(session.list.CurrentLine, current);
  EXPECT_EQ(catalog.Tables.DuplicateCount, countBefore);
}

// Each case name becomes part of a test name, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, CompareMessages,
    testing::Values(
        CompareCase{"NoMark", nullptr, "A/SAME.TXT", nullptr,
                    "No file has been marked for comparison"},
        CompareCase{"Itself", "A/SAME.TXT", "A/SAME.TXT", nullptr, "Why compare a file to itself?"},
        // Sizes are compared before anything is opened: a vanished file does not matter.
        CompareCase{"SizesFirst", "A/SIZE.TXT", "B/SIZE.TXT", "A/SIZE.TXT",
                    "Files of different sizes cannot be the same"},
        CompareCase{"OneByteInTheMiddle", "A/DIFF.TXT", "B/DIFF.TXT", nullptr,
                    "Files are different"},
        CompareCase{"Identical", "A/SAME.TXT", "B/SAME.TXT", nullptr,
                    "File contents are identical"},
        CompareCase{"TwoEmptyFiles", "B/EMPTY.TXT", "A/EMPTY.TXT", nullptr,
                    "File contents are identical"},
        CompareCase{"MarkedVanished", "A/SAME.TXT", "B/SAME.TXT", "A/SAME.TXT",
                    "Cannot open marked file.  Compare aborted"},
        CompareCase{"CurrentVanished", "A/SAME.TXT", "B/SAME.TXT", "B/SAME.TXT",
                    "Cannot open file at cursor.  Compare aborted"}),
    [](const testing::TestParamInfo<CompareCase>& info) { return info.param.name; });

TEST(Compare, TheMarkComparesWithSeveralFilesInTurnAndThePathShowsTheCurrentOne) {
  harness::TempTree tree;
  tree.File("ONE.TXT", "same bytes");
  tree.File("SUB/TWO.DOC", "same bytes");
  tree.File("DEEP/ER/THREE.BIN", "same bytes");
  // The three names differ and only the bytes match, so the scan needs ALIAS to list them as
  // duplicates.
  Session session(tree, scan::ALIAS);
  scan::Catalog& catalog = session.catalog;
  ASSERT_EQ(catalog.Tables.DuplicateCount, 3u);
  session.list.MarkedLine = Session::LineOf("C:\\ONE.TXT");
  for (const char* other : {"C:\\SUB\\TWO.DOC", "C:\\DEEP\\ER\\THREE.BIN"}) {
    session.Select(Session::LineOf(other));
    fileops::CompareWithMarked(catalog, session.list);
    EXPECT_EQ(zuktest::MessageText(), "File contents are identical") << other;
    // For "C:\SUB\TWO.DOC" the last backslash is at 6, so dir is the 7 characters "C:\SUB\",
    // expected from column 13 of the row.
    const std::string dir = std::string(other).substr(0, std::string(other).rfind('\\') + 1);
    EXPECT_EQ(zuktest::WindowRow(ui::Screen.MainWindow, 0, 78).substr(13, dir.size()), dir);
  }
}

}  // namespace

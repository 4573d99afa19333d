// --order and the O key: the groups by wasted space, largest first, or in the
// order of the pass, unattended (the reports) and on screen (the list, the
// cursor, the F6 mark and the tags following their files).
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "scan/tables.h"
#include "tests/harness/harness.h"
#include "ui/list_window.h"

namespace {

using harness::RunResult;

constexpr uint16_t kF5 = 0x3F00, kF6 = 0x4000, kUp = 0x4800, kDown = 0x5000, kEsc = 27;
constexpr int64_t kTime = 1'700'000'000;

// Four groups whose order by size (ALIAS) or name (NAME) differs from the order
// by wasted space: a is 3 x 100 bytes (200 wasted), b 2 x 150 (150), c 2 x 120
// plus a hard link of one of them (120: the link frees nothing), d 2 x 200 (200,
// a tie with a that keeps a first). By names: a and c have 3 files, b and d 2.
void FourGroups(harness::TempTree& tree) {
  for (const char* dir : {"A", "B", "C"})
    tree.File(std::string(dir) + "/a.dat", std::string(100, 'a'), kTime);
  for (const char* dir : {"A", "B"}) {
    tree.File(std::string(dir) + "/b.dat", std::string(150, 'b'), kTime);
    tree.File(std::string(dir) + "/c.dat", std::string(120, 'c'), kTime);
    tree.File(std::string(dir) + "/d.dat", std::string(200, 'd'), kTime);
  }
  ASSERT_EQ(link(tree.Abs("B/c.dat").c_str(), tree.Abs("C/c.dat").c_str()), 0);
}

// "GROUP NAME xCOUNT" for each group of a CSV report, in the report's order (no
// field here holds a comma; the files of a group share their name, and their
// order inside the group is the directories' own).
std::string CsvGroups(const std::string& csv) {
  std::istringstream in(csv);
  std::string line, out, last;
  int count = 0;
  std::getline(in, line);  // the header
  auto flush = [&] {
    if (count) out += last + " x" + std::to_string(count) + "\n";
  };
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, ',');) fields.push_back(field);
    if (fields.size() < 3) continue;
    const std::string row = fields[0] + " " + fields[2].substr(fields[2].rfind('\\') + 1);
    if (row != last) {
      flush();
      last = row;
      count = 0;
    }
    ++count;
  }
  flush();
  return out;
}

struct OrderCase {
  std::string mode, order, rows;
};

// Today's order and numbering stay exactly as they were with --order=size.
const OrderCase kOrders[] = {
    {"alias", "size", "1 a.dat x3\n2 c.dat x3\n3 b.dat x2\n4 d.dat x2\n"},
    {"alias", "wasted", "1 a.dat x3\n2 d.dat x2\n3 b.dat x2\n4 c.dat x3\n"},
    {"name", "size", "1 a.dat x3\n2 b.dat x2\n3 c.dat x3\n4 d.dat x2\n"},
    {"name", "wasted", "1 a.dat x3\n2 c.dat x3\n3 b.dat x2\n4 d.dat x2\n"},
};

TEST(GroupOrder, UnattendedReportsFollowTheOrderInBothModes) {
  for (const OrderCase& c : kOrders) {
    harness::TempTree tree;
    FourGroups(tree);
    const RunResult run =
        harness::RunBinary({"--subst", "C:", tree.path(), "/m=" + c.mode, "--order=" + c.order,
                            "--report-format=csv", "/l=" + tree.Abs("out.csv")},
                           "", tree.path());
    ASSERT_EQ(run.exitCode, 0) << c.mode << " " << c.order << run.err;
    EXPECT_EQ(CsvGroups(tree.Read("out.csv")), c.rows) << c.mode << " " << c.order;
  }
}

TEST(GroupOrder, WithoutTheOptionTheReportIsTodays) {
  harness::TempTree tree;
  FourGroups(tree);
  const RunResult run = harness::RunBinary(
      {"--subst", "C:", tree.path(), "/m=alias", "--report-format=csv", "/l=" + tree.Abs("o.csv")},
      "", tree.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(CsvGroups(tree.Read("o.csv")), kOrders[0].rows);
}

// The text report and the JSON one number the groups in the new order too.
TEST(GroupOrder, TextAndJsonReportsNumberTheNewOrder) {
  harness::TempTree tree;
  FourGroups(tree);
  RunResult run = harness::RunBinary(
      {"--subst", "C:", tree.path(), "/m=alias", "--order=wasted", "/l=" + tree.Abs("o.txt")}, "",
      tree.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string text = tree.Read("o.txt");
  const size_t d = text.find("C:\\A\\d.dat"), c = text.find("C:\\A\\c.dat");
  ASSERT_NE(d, std::string::npos) << text;
  ASSERT_NE(c, std::string::npos) << text;
  EXPECT_LT(d, c) << text;
  // Each row ends in the group number and CR LF.
  EXPECT_EQ(text.substr(text.find('\n', d) - 2, 1), "2") << text;
  EXPECT_EQ(text.substr(text.find('\n', c) - 2, 1), "4") << text;

  run = harness::RunBinary({"--subst", "C:", tree.path(), "/m=alias", "--order=wasted",
                            "--report-format=json", "/l=" + tree.Abs("o.json")},
                           "", tree.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string json = tree.Read("o.json");
  EXPECT_NE(json.find("\"groups\":[{\"group\":1,\"size\":100,"), std::string::npos) << json;
  EXPECT_NE(json.find("{\"group\":4,\"size\":120,"), std::string::npos) << json;
}

TEST(GroupOrder, ABadValueIsAnErrorNamingTheOption) {
  harness::TempTree tree;
  const RunResult run = harness::RunBinary({"--subst", "C:", tree.path(), "--order=big"}, "");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "zuk: --order \"big\": needs size or wasted\n");
}

// A list row (name and group columns) as the screen shows them.
std::string ListRow(int row) {
  return harness::Span(row, 27, 12) + "|" + harness::Span(row, 64, 15) + "\n";
}

// On screen O toggles the order both ways, and --order=wasted starts there
// (the fourth line of the list: the second group's first file).
TEST(GroupOrder, TheKeyTogglesTheListOnScreen) {
  struct ScreenCase {
    std::vector<std::string> args;
    std::string before, after;
  } cases[] = {
      {{"/m=alias"}, " c.dat      |    120      2 \n", " d.dat      |    200      2 \n"},
      {{"/m=alias", "--order=wasted"},
       " d.dat      |    200      2 \n",
       " c.dat      |    120      2 \n"},
      {{"/m=name", "--order=wasted"},
       " c.dat      |    120      2 \n",
       " b.dat      |    150      2 \n"},
      {{"/m=name", "--order=size"},
       " b.dat      |    150      2 \n",
       " c.dat      |    120      2 \n"},
  };
  for (const ScreenCase& c : cases) {
    harness::TempTree tree;
    FourGroups(tree);
    std::vector<std::string> args{"--subst", "C:", tree.path()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<std::string> seen;
    harness::RunInProcess(args, {kF5, 'O', 'o', kEsc},
                          [&](size_t) { seen.push_back(ListRow(8 + 3)); });
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1], c.before) << c.args[0];
    EXPECT_EQ(seen[2], c.after) << c.args[0];
    EXPECT_EQ(seen[3], c.before) << c.args[0];
  }
}

// The cursor, the F6 mark and a tag stay on their files when the groups move,
// and the groups are renumbered.
TEST(GroupOrder, CursorMarkAndTagsFollowTheirFiles) {
  harness::TempTree tree;
  FourGroups(tree);
  struct State {
    std::string current, marked, tagged;
    int currentLine = 0, markedLine = 0;
    uint32_t group = 0;
  };
  std::vector<State> seen;
  auto look = [&](size_t) {
    const scan::Catalog& catalog = harness::Running().catalog;
    State state;
    state.currentLine = harness::Running().list.TopLine + harness::Running().list.CursorRow;
    state.markedLine = harness::Running().list.MarkedLine;
    if (catalog.Tables.DuplicateCount == 0) return seen.push_back(state);
    const scan::Offset current =
        catalog.Tables.ListedFile(static_cast<uint32_t>(state.currentLine));
    state.current = scan::FileFullPath(current);
    state.group = scan::FileGroup(current);
    if (state.markedLine >= 0)
      state.marked =
          scan::FileFullPath(catalog.Tables.ListedFile(static_cast<uint32_t>(state.markedLine)));
    for (uint32_t line = 0; line < catalog.Tables.DuplicateCount; ++line)
      if (scan::FileTagged(catalog.Tables.ListedFile(line)))
        state.tagged += scan::FileFullPath(catalog.Tables.ListedFile(line)) + ";";
    seen.push_back(state);
  };
  // Lines 3-5 are the c files: the mark and the cursor on line 4, line 5 tagged.
  harness::RunInProcess({"--subst", "C:", tree.path(), "/m=alias"},
                        {kF5, kDown, kDown, kDown, kDown, kF6, kDown, 'T', kUp, 'O', 'O', kEsc},
                        look);
  ASSERT_EQ(seen.size(), 12u);
  const State& before = seen[9];
  const State& moved = seen[10];
  const State& back = seen[11];
  EXPECT_EQ(before.currentLine, 4);
  EXPECT_EQ(before.markedLine, 4);
  EXPECT_EQ(before.group, 2u);
  ASSERT_FALSE(before.tagged.empty());
  EXPECT_EQ(moved.currentLine, 8) << "the c group comes last, after 3 + 2 + 2 lines";
  EXPECT_EQ(moved.markedLine, 8);
  EXPECT_EQ(moved.group, 4u);
  EXPECT_EQ(moved.current, before.current);
  EXPECT_EQ(moved.marked, before.marked);
  EXPECT_EQ(moved.tagged, before.tagged);
  EXPECT_EQ(back.currentLine, 4);
  EXPECT_EQ(back.markedLine, 4);
  EXPECT_EQ(back.group, 2u);
  EXPECT_EQ(back.current, before.current);
  EXPECT_EQ(back.tagged, before.tagged);
}

}  // namespace

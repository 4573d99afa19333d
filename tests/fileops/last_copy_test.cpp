// F8 in a list by contents never takes the last intact copy of a group unless
// the user said so: a second question when whole groups would go, and a check
// before each file that another copy is still the file compared.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "console/process_testing.h"
#include "fileops/delete.h"
#include "fileops/reclaim_settings.h"
#include "tests/fileops/reclaim.h"
#include "tests/fileops/session.h"

namespace {

namespace fs = std::filesystem;
using zuktest::RewriteKeepingTheTime;
using zuktest::Session;

void Tag(const std::string& dosPath) {
  scan::Catalog& catalog = Session::Current().catalog;
  const int line = Session::LineOf(dosPath);
  ASSERT_GE(line, 0) << dosPath;
  scan::SetFileTagged(catalog.Tables.ListedFile(line), true);
  ++catalog.Tables.TaggedCount;
}

std::string Rel(const std::string& dosPath) {
  std::string rel = dosPath.substr(3);
  for (char& c : rel)
    if (c == '\\') c = '/';
  return rel;
}

// X (three copies) and Y (two) wholly tagged, Z (two) with one tagged.
void ThreeGroups(harness::TempTree& tree) {
  for (const char* dir : {"A", "B", "C"}) tree.File(std::string(dir) + "/X.DAT", "x bytes");
  for (const char* dir : {"A", "B"}) tree.File(std::string(dir) + "/Y.DAT", "yy bytes");
  for (const char* dir : {"A", "B"}) tree.File(std::string(dir) + "/Z.DAT", "zzz bytes");
}

void TagAllButOneZ() {
  for (const char* path : {"C:\\A\\X.DAT", "C:\\B\\X.DAT", "C:\\C\\X.DAT", "C:\\A\\Y.DAT",
                           "C:\\B\\Y.DAT", "C:\\A\\Z.DAT"})
    Tag(path);
}

struct Answer {
  const char* label;
  std::vector<uint16_t> keys;  // after the Y to the first question
  bool trash;
};
void PrintTo(const Answer& a, std::ostream* os) { *os << a.label; }

class WholeGroups : public testing::TestWithParam<Answer> {};

TEST_P(WholeGroups, TheSecondQuestionDecides) {
  harness::TempTree tree;
  ThreeGroups(tree);
  zuktest::DataHome home(tree.Abs("XDG"));
  Session session(tree, scan::ALIAS);
  scan::Catalog& catalog = session.catalog;
  ASSERT_EQ(catalog.Tables.DuplicateCount, 7u);
  session.reclaim.settings.trash = GetParam().trash;
  TagAllButOneZ();
  // The first listed copy of each group: N keeps those of X and Y.
  std::vector<std::string> firsts;
  for (uint32_t line = 0; line < catalog.Tables.DuplicateCount; ++line)
    if (line == 0 ||
        Session::Group(static_cast<int>(line)) != Session::Group(static_cast<int>(line) - 1))
      firsts.push_back(Session::PathOf(static_cast<int>(line)));
  std::vector<uint16_t> keys = {'Y'};
  keys.insert(keys.end(), GetParam().keys.begin(), GetParam().keys.end());
  std::vector<std::string> questions;
  session.Keys(keys, [&](size_t) { questions.push_back(zuktest::MessageText()); });
  console::ClearBeepLog();
  const int result =
      fileops::DeleteTaggedFiles(catalog, session.list, session.reclaim, session.shown);
  EXPECT_EQ(session.KeysLeft(), 0u);
  ASSERT_EQ(questions.size(), keys.size());
  EXPECT_EQ(questions[1],
            "2 groups would lose every copy:  Y go on  N keep first listed  Esc cancels");
  EXPECT_EQ(console::BeepLog().size(), keys.size() - 2) << "a key other than Y, N or Esc beeps";

  std::set<std::string> left;
  for (const char* rel :
       {"A/X.DAT", "B/X.DAT", "C/X.DAT", "A/Y.DAT", "B/Y.DAT", "A/Z.DAT", "B/Z.DAT"})
    if (tree.Exists(rel)) left.insert(rel);
  const uint16_t answer = GetParam().keys.back();
  if (answer == 27) {
    EXPECT_EQ(result, fileops::kTaggedDeleteCancelled);
    EXPECT_EQ(zuktest::MessageText(), "Delete request cancelled");
    EXPECT_EQ(left.size(), 7u) << "Esc deletes nothing";
    EXPECT_EQ(catalog.Tables.TaggedCount, 6);
    return;
  }
  EXPECT_EQ(result, 1);
  if (answer == 'y' || answer == 'Y') {
    EXPECT_EQ(left, (std::set<std::string>{"B/Z.DAT"})) << "Y deletes as asked";
  } else {
    // N: the first listed copy of X and of Y stays, the rest goes as asked.
    std::set<std::string> expected = {"B/Z.DAT"};
    for (const std::string& first : firsts)
      if (first.ends_with("X.DAT") || first.ends_with("Y.DAT")) expected.insert(Rel(first));
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(left, expected);
    EXPECT_EQ(catalog.Tables.TaggedCount, 0);
  }
  if (GetParam().trash) {
    EXPECT_TRUE(tree.Exists("XDG/Trash/files/Z.DAT"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WholeGroups,
    testing::Values(Answer{"Yes", {'y'}, false}, Answer{"No", {'?', 'n'}, false},
                    Answer{"Esc", {27}, false}, Answer{"NoWithTrash", {'N'}, true},
                    Answer{"YesWithTrash", {'Y'}, true}),
    [](const testing::TestParamInfo<Answer>& info) { return info.param.label; });

// NAME mode asks as it always did: one question, and every tagged file goes.
TEST(WholeGroupsByName, OneQuestionAsBefore) {
  harness::TempTree tree;
  ThreeGroups(tree);
  Session session(tree, scan::NAME);
  TagAllButOneZ();
  session.Keys({'Y'});
  EXPECT_EQ(fileops::DeleteTaggedFiles(Session::Current().catalog, session.list, session.reclaim,
                                       session.shown),
            1);
  EXPECT_EQ(session.KeysLeft(), 0u);
  EXPECT_TRUE(tree.Exists("B/Z.DAT"));
  EXPECT_EQ(tree.Exists("A/X.DAT") + tree.Exists("A/Y.DAT") + tree.Exists("A/Z.DAT"), 0);
}

// Esc at the second question through the command loop: no single delete is
// offered after it, and the list stays as it was.
TEST(WholeGroupsInTheProgram, EscDeletesNothing) {
  harness::TempTree tree;
  for (const char* dir : {"A", "B"}) tree.File(std::string(dir) + "/Y.DAT", "yy bytes");
  std::vector<std::string> messages;
  const auto result = harness::RunInProcess(
      {"--subst", "C:", tree.path()},
      harness::Keys({{harness::kF4, harness::kF5, 'T', harness::kDown, 'T', harness::kF8, 'Y', 27},
                     {27, 27, 27}}),
      [&](size_t) { messages.push_back(zuktest::MessageText()); });
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(tree.Exists("A/Y.DAT"));
  EXPECT_TRUE(tree.Exists("B/Y.DAT"));
  ASSERT_GE(messages.size(), 9u);
  EXPECT_EQ(messages[7],
            "1 group would lose every copy:  Y go on  N keep first listed  Esc cancels");
  EXPECT_EQ(messages[8], "Delete request cancelled") << "no single delete asked after Esc";
}

// Each case: what happens to copies other than A\X.DAT after the scan; then
// F8 on A\X.DAT (alone, and as the only tagged file) must refuse or go.
struct Spoil {
  const char* label;
  void (*apply)(harness::TempTree& tree);
  bool goes;
};
void PrintTo(const Spoil& s, std::ostream* os) { *os << s.label; }

constexpr const char* kBytes = "the same bytes";
const std::string kOther = "THE SAME BYTES";

void Copies(harness::TempTree& tree) {
  tree.File("A/X.DAT", kBytes);
  tree.File("B/X.DAT", kBytes);
  fs::create_directories(tree.Abs("C"));
  // C\X.DAT and C\LINK.DAT: two names of one inode.
  tree.File("C/X.DAT", kBytes);
  fs::create_hard_link(tree.Abs("C/X.DAT"), tree.Abs("C/LINK.DAT"));
}

const Spoil kSpoils[] = {
    {"NothingChanged", [](harness::TempTree&) {}, true},
    {"OneOtherChanged",
     [](harness::TempTree& tree) { RewriteKeepingTheTime(tree, "B/X.DAT", kOther); }, true},
    {"TheLinkedInodeChanged",
     [](harness::TempTree& tree) { RewriteKeepingTheTime(tree, "C/X.DAT", kOther); }, true},
    // Two names of one changed inode are one changed copy, not two.
    {"EveryOtherCopyChanged",
     [](harness::TempTree& tree) {
       RewriteKeepingTheTime(tree, "B/X.DAT", kOther);
       RewriteKeepingTheTime(tree, "C/X.DAT", kOther);
     },
     false},
    {"TheOthersGone",
     [](harness::TempTree& tree) {
       fs::remove(tree.Abs("B/X.DAT"));
       fs::remove(tree.Abs("C/X.DAT"));
       fs::remove(tree.Abs("C/LINK.DAT"));
     },
     false},
};

class IntactCopy : public testing::TestWithParam<Spoil> {};

TEST_P(IntactCopy, TheSingleDeleteNeedsAnotherIntactCopy) {
  harness::TempTree tree;
  Copies(tree);
  Session session(tree, scan::ALIAS);
  scan::Catalog& catalog = session.catalog;
  ASSERT_EQ(catalog.Tables.DuplicateCount, 4u);
  GetParam().apply(tree);
  session.Select(Session::LineOf("C:\\A\\X.DAT"));
  session.Keys({'Y'});
  EXPECT_EQ(
      fileops::DeleteCurrentFile(catalog, session.list, session.reclaim.settings, session.shown),
      GetParam().goes ? 1 : 0);
  EXPECT_EQ(tree.Exists("A/X.DAT"), !GetParam().goes);
  EXPECT_EQ(zuktest::MessageText(),
            GetParam().goes ? "File deleted" : "The other copy has changed since the scan");
}

TEST_P(IntactCopy, TheTaggedDeleteNeedsAnotherIntactCopy) {
  harness::TempTree tree;
  Copies(tree);
  Session session(tree, scan::ALIAS);
  scan::Catalog& catalog = session.catalog;
  ASSERT_EQ(catalog.Tables.DuplicateCount, 4u);
  GetParam().apply(tree);
  Tag("C:\\A\\X.DAT");
  session.Keys({'Y'});
  EXPECT_EQ(fileops::DeleteTaggedFiles(catalog, session.list, session.reclaim, session.shown), 1);
  EXPECT_EQ(tree.Exists("A/X.DAT"), !GetParam().goes);
  if (!GetParam().goes) {
    EXPECT_EQ(tree.Read("A/X.DAT"), kBytes);
    EXPECT_TRUE(Session::Tagged(Session::LineOf("C:\\A\\X.DAT")));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, IntactCopy, testing::ValuesIn(kSpoils),
                         [](const testing::TestParamInfo<Spoil>& info) {
                           return info.param.label;
                         });

// A tagged copy that could not be deleted (it changed) is no intact copy for
// the others; nor is one deleted earlier in the same pass.
TEST(IntactCopyInOnePass, ACopyLeftBehindCountsOnlyWhileIntact) {
  harness::TempTree tree;
  for (const char* dir : {"A", "B", "C"}) tree.File(std::string(dir) + "/X.DAT", kBytes);
  Session session(tree, scan::ALIAS);
  scan::Catalog& catalog = session.catalog;
  ASSERT_EQ(catalog.Tables.DuplicateCount, 3u);
  RewriteKeepingTheTime(tree, "B/X.DAT", kOther);
  RewriteKeepingTheTime(tree, "C/X.DAT", kOther);
  Tag("C:\\A\\X.DAT");
  Tag("C:\\B\\X.DAT");
  session.Keys({'Y'});
  EXPECT_EQ(fileops::DeleteTaggedFiles(catalog, session.list, session.reclaim, session.shown), 1);
  EXPECT_EQ(tree.Read("A/X.DAT"), kBytes) << "the last intact copy";
  EXPECT_EQ(tree.Read("B/X.DAT"), kOther);
  EXPECT_EQ(catalog.Tables.TaggedCount, 2);
}

}  // namespace

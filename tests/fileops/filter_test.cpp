// /: the list shows only the groups with a file whose host path matches a glob,
// and every command acts on those alone; the status panel keeps the whole list.
#include "ui/filter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/folder_commands.h"
#include "console/process_testing.h"
#include "fileops/delete.h"
#include "fileops/keep_one.h"
#include "fileops/link.h"
#include "fileops/select_by_path.h"
#include "report/report.h"
#include "tests/fileops/reclaim.h"
#include "tests/fileops/session.h"
#include "tests/harness/harness.h"
#include "ui/folder_view.h"

namespace {

namespace fs = std::filesystem;
using harness::Keys;
using harness::Text;
using zuktest::RootGlob;
using zuktest::Session;
using zuktest::Tag;
using zuktest::TaggedPaths;

// A and C have a copy below old-backup; B and D have none.
void BuildTree(harness::TempTree& tree) {
  tree.File("photos/a.jpg", "aaaa");
  tree.File("old-backup/photos/a.jpg", "aaaa");
  tree.File("misc/a-copy.jpg", "aaaa");
  tree.File("photos/b.jpg", "bbbbbbbb");
  tree.File("misc/b.jpg", "bbbbbbbb");
  tree.File("old-backup/c.txt", "cc");
  tree.File("photos/c.txt", "cc");
  tree.File("misc/d.txt", "dddddd");
  tree.File("photos/d.txt", "dddddd");
}

const std::set<std::string> kShown = {"C:\\photos\\a.jpg", "C:\\old-backup\\photos\\a.jpg",
                                      "C:\\misc\\a-copy.jpg", "C:\\old-backup\\c.txt",
                                      "C:\\photos\\c.txt"};
// Tagged before the filter: a copy of B and every copy of D.
const std::set<std::string> kHiddenTags = {"C:\\misc\\b.jpg", "C:\\misc\\d.txt",
                                           "C:\\photos\\d.txt"};

std::set<std::string> ListedSet() {
  const std::vector<std::string> paths = Session::ListedPaths();
  return {paths.begin(), paths.end()};
}

// The / key with these keys; what it returned.
bool FilterKeys(Session& session, std::vector<uint16_t> keys) {
  session.Keys(std::move(keys));
  return ui::FilterList(session.catalog, session.list, session.shown);
}
bool Filter(Session& session, const std::string& glob) {
  return FilterKeys(session, Keys({Text(glob), {harness::kEnter}}));
}

std::string Banner() { return harness::Row(0); }

std::string Dashes(int count) {
  std::string dashes;
  for (int i = 0; i < count; ++i) dashes += "\u2500";
  return dashes;
}

TEST(Filter, ShowsTheMatchingGroupsAndThenEveryGroupInItsPlace) {
  harness::TempTree tree;
  BuildTree(tree);
  Session session(tree, scan::ALIAS);
  scan::Catalog& catalog = session.catalog;
  for (const std::string& path : kHiddenTags) Tag(path);
  const std::vector<std::string> whole = Session::ListedPaths();
  ASSERT_EQ(whole.size(), 9u);
  const std::string banner = Banner();
  const std::string panel = harness::Row(4);  // Duplicates and Disk dups

  ASSERT_TRUE(Filter(session, RootGlob(tree) + "/*old-backup/*"));
  EXPECT_EQ(ListedSet(), kShown);
  std::vector<std::string> inOrder;
  for (const std::string& path : whole)
    if (kShown.count(path)) inOrder.push_back(path);
  EXPECT_EQ(Session::ListedPaths(), inOrder) << "the groups keep their order";
  EXPECT_EQ(zuktest::MessageText(), "2 of 4 groups shown");
  EXPECT_EQ(catalog.Tables.TaggedCount, 0) << "the tags shown";
  EXPECT_EQ(harness::Row(4), panel) << "the counters of the whole list";
  EXPECT_NE(Banner(), banner);

  // Another glob starts from the whole list again; one without a match
  // changes nothing.
  ASSERT_TRUE(Filter(session, "*.txt"));
  EXPECT_EQ(ListedSet(), (std::set<std::string>{"C:\\old-backup\\c.txt", "C:\\photos\\c.txt",
                                                "C:\\misc\\d.txt", "C:\\photos\\d.txt"}));
  // The title is centred on the 78 cells inside the frame.
  EXPECT_EQ(Banner(),
            "\u250C" + Dashes(23) + " MERIDOX - V1.50  FILTER: *.txt " + Dashes(23) + "\u2510");
  EXPECT_FALSE(Filter(session, "*/nothing.here"));
  EXPECT_EQ(zuktest::MessageText(), "No listed file matches */nothing.here: the list is unchanged");
  EXPECT_EQ(ListedSet().size(), 4u);
  EXPECT_EQ(catalog.Tables.TaggedCount, 2);
  EXPECT_EQ(harness::Row(4), panel);

  // Esc shows every group again, in its place, with its tags.
  ASSERT_TRUE(FilterKeys(session, {harness::kEsc}));
  EXPECT_EQ(Session::ListedPaths(), whole);
  EXPECT_EQ(TaggedPaths(), kHiddenTags);
  EXPECT_EQ(catalog.Tables.TaggedCount, 3);
  EXPECT_EQ(Banner(), banner);
  EXPECT_EQ(zuktest::MessageText(), "Every group shown");
  // So does an empty glob; without a filter Esc and Enter change nothing.
  ASSERT_TRUE(Filter(session, "*.jpg"));
  ASSERT_TRUE(FilterKeys(session, {harness::kEnter}));
  EXPECT_EQ(Session::ListedPaths(), whole);
  EXPECT_FALSE(FilterKeys(session, {harness::kEsc}));
  EXPECT_FALSE(FilterKeys(session, {harness::kEnter}));
  EXPECT_EQ(Session::ListedPaths(), whole);
  EXPECT_EQ(Banner(), banner);
}

// Each command under the filter: what it did to the groups shown, checked by
// `check` after every group is shown again; the hidden groups never change.
struct CommandCase {
  const char* name;
  std::function<void(Session&, harness::TempTree&)> command;
  std::function<void(harness::TempTree&)> check;
};

class FilteredCommand : public testing::TestWithParam<CommandCase> {};

TEST_P(FilteredCommand, ActsOnTheGroupsShownOnly) {
  const CommandCase& c = GetParam();
  harness::TempTree tree;
  BuildTree(tree);
  Session session(tree, scan::ALIAS);
  for (const std::string& path : kHiddenTags) Tag(path);
  const ino_t b = zuktest::InodeOf(tree.Abs("misc/b.jpg"));
  const ino_t d = zuktest::InodeOf(tree.Abs("misc/d.txt"));
  zuktest::WaitForTheChangeClock(tree, "photos/a.jpg");
  ASSERT_TRUE(Filter(session, RootGlob(tree) + "/*old-backup/*"));
  c.command(session, tree);
  EXPECT_EQ(session.KeysLeft(), 0u);
  ASSERT_TRUE(FilterKeys(session, {harness::kEsc}));
  for (const char* rel : {"photos/b.jpg", "misc/b.jpg", "misc/d.txt", "photos/d.txt"})
    EXPECT_TRUE(tree.Exists(rel)) << rel;
  EXPECT_EQ(zuktest::InodeOf(tree.Abs("misc/b.jpg")), b);
  EXPECT_EQ(zuktest::InodeOf(tree.Abs("misc/d.txt")), d);
  std::set<std::string> hiddenTagged;
  for (const std::string& path : TaggedPaths())
    if (!kShown.count(path)) hiddenTagged.insert(path);
  EXPECT_EQ(hiddenTagged, kHiddenTags);
  c.check(tree);
}

const std::string kBackupA = "C:\\old-backup\\photos\\a.jpg";

INSTANTIATE_TEST_SUITE_P(
    Commands, FilteredCommand,
    testing::Values(
        CommandCase{
            "T",
            [](Session& session, harness::TempTree&) {
              session.Select(Session::LineOf(kBackupA));
              EXPECT_EQ(fileops::ToggleTag(session.catalog, session.list), 1);
            },
            [](harness::TempTree&) { EXPECT_TRUE(Session::Tagged(Session::LineOf(kBackupA))); }},
        CommandCase{"U",
                    [](Session& session, harness::TempTree&) {
                      Tag(kBackupA);
                      EXPECT_EQ(fileops::UntagAll(session.catalog, session.list), 1);
                    },
                    [](harness::TempTree&) { EXPECT_EQ(TaggedPaths(), kHiddenTags); }},
        CommandCase{"K",
                    [](Session& session, harness::TempTree&) {
                      session.Keys({'F'});
                      EXPECT_EQ(fileops::KeepOnePerGroup(session.catalog, session.list), 1);
                      EXPECT_EQ(zuktest::MessageText(), "3 files tagged in 2 groups");
                    },
                    [](harness::TempTree&) {
                      EXPECT_FALSE(Session::Tagged(Session::LineOf("C:\\photos\\b.jpg")));
                    }},
        CommandCase{"S",
                    [](Session& session, harness::TempTree&) {
                      session.Keys({'*', harness::kEnter, 'T'});
                      EXPECT_EQ(fileops::SelectByPath(session.catalog, session.list), 1);
                      // D, every copy tagged but not shown, is not counted.
                      EXPECT_EQ(zuktest::MessageText(),
                                "5 files in 2 groups changed, 2 groups now have every copy tagged");
                    },
                    [](harness::TempTree&) { EXPECT_EQ(TaggedPaths().size(), 5u + 3u); }},
        CommandCase{"L",
                    [](Session& session, harness::TempTree&) {
                      Tag(kBackupA);
                      session.Keys({'Y'});
                      EXPECT_EQ(fileops::LinkTaggedFiles(session.catalog, session.list,
                                                         session.reclaim.settings, session.shown),
                                1);
                      EXPECT_EQ(zuktest::MessageText(), "Linked 1");
                    },
                    [](harness::TempTree& tree) {
                      EXPECT_EQ(zuktest::InodeOf(tree.Abs("old-backup/photos/a.jpg")),
                                zuktest::InodeOf(tree.Abs("photos/a.jpg")));
                    }},
        CommandCase{"F8",
                    [](Session& session, harness::TempTree&) {
                      // Every copy of C is tagged: the question counts C, not the hidden D.
                      Tag("C:\\old-backup\\c.txt");
                      Tag("C:\\photos\\c.txt");
                      std::string question;
                      session.Keys({'Y', 'N'}, [&](size_t left) {
                        if (left == 1) question = zuktest::MessageText();
                      });
                      EXPECT_EQ(fileops::DeleteTaggedFiles(session.catalog, session.list,
                                                           session.reclaim, session.shown),
                                1);
                      EXPECT_EQ(question,
                                "1 group would lose every copy:  Y go on  N keep first listed  Esc "
                                "cancels");
                    },
                    [](harness::TempTree& tree) {
                      EXPECT_NE(tree.Exists("old-backup/c.txt"), tree.Exists("photos/c.txt"));
                      EXPECT_EQ(Session::Current().catalog.Tables.DuplicateCount, 7u)
                          << "C left the list";
                    }},
        CommandCase{"F9",
                    [](Session& session, harness::TempTree&) {
                      session.Keys(Keys({Text("dupes.log"), {harness::kEnter}}));
                      report::WriteReport(session.catalog, session.reports);
                    },
                    [](harness::TempTree& tree) {
                      const std::string report = tree.Read("dupes.log");
                      EXPECT_NE(report.find("C:\\old-backup\\c.txt"), std::string::npos) << report;
                      EXPECT_NE(report.find("C:\\misc\\a-copy.jpg"), std::string::npos) << report;
                      EXPECT_EQ(report.find("b.jpg"), std::string::npos) << report;
                      EXPECT_EQ(report.find("d.txt"), std::string::npos) << report;
                    }}),
    [](const testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

// By names, two names of one inode stand in two groups. Deleting one while its
// other name is hidden moves the inode's change time: the hidden record takes
// that as the program's own change, so the next F8 on it is not refused.
TEST(Filter, AHiddenNameOfADeletedFilesInodeCanStillBeDeleted) {
  harness::TempTree tree;
  tree.File("A/X.DAT", "one inode");
  tree.File("B/X.DAT", "one inode");
  fs::create_hard_link(tree.Abs("A/X.DAT"), tree.Abs("A/Y.DAT"));
  tree.File("B/Y.DAT", "one inode");
  Session session(tree, scan::NAME);
  scan::Catalog& catalog = session.catalog;
  ASSERT_EQ(catalog.Tables.DuplicateCount, 4u);
  zuktest::WaitForTheChangeClock(tree, "A/X.DAT");
  ASSERT_TRUE(Filter(session, "*/X.DAT"));
  Tag("C:\\A\\X.DAT");
  session.Keys({'Y'});
  EXPECT_EQ(fileops::DeleteTaggedFiles(catalog, session.list, session.reclaim, session.shown), 1);
  EXPECT_FALSE(tree.Exists("A/X.DAT"));
  ASSERT_TRUE(FilterKeys(session, {harness::kEsc}));
  Tag("C:\\A\\Y.DAT");
  session.Keys({'Y'});
  EXPECT_EQ(fileops::DeleteTaggedFiles(catalog, session.list, session.reclaim, session.shown), 1);
  EXPECT_FALSE(tree.Exists("A/Y.DAT"));
  EXPECT_EQ(tree.Read("B/X.DAT"), "one inode");
  EXPECT_EQ(tree.Read("B/Y.DAT"), "one inode");
}

TEST(Filter, TheFolderViewBeepsAtSAndSlash) {
  harness::TempTree tree;
  BuildTree(tree);
  tree.File("copy/photos/a.jpg", "aaaa");
  Session session(tree, scan::ALIAS);
  scan::Catalog& catalog = session.catalog;
  ui::OpenFolderView(catalog, session.folders);
  ASSERT_TRUE(session.folders.Shown);
  console::ClearBeepLog();
  for (uint16_t key : {uint16_t{'S'}, uint16_t{'s'}, uint16_t{'/'}}) {
    // The folder view's to carry out (it beeps), and nothing to draw.
    EXPECT_EQ(app::FolderViewCommand(catalog, session.folders, session.list, key, session.reclaim,
                                     session.shown),
              std::optional<bool>(false));
  }
  EXPECT_EQ(console::BeepLog(), std::vector<int>(3, 2000));
  EXPECT_EQ(session.KeysLeft(), 0u);
  app::LeaveFolderView(session.folders, session.reclaim.folderTags);
}

// The whole program: F5 shows every group again before its pass, and the
// banner its old title.
// A pass (F5) builds the whole list anew, and O arranges the whole list: both
// show the filter's hidden groups again first, so none of them comes back later
// in an order of before. The banner and the list's length before and after.
TEST(Filter, APassOrTheOrderKeyShowsEveryGroupAgain) {
  for (const uint16_t key : {harness::kF5, uint16_t('O')}) {
    harness::TempTree tree;
    BuildTree(tree);
    std::vector<std::string> banners;
    std::vector<uint32_t> counts;
    const auto result = harness::RunInProcess(
        {"--subst", "C:", tree.path(), "/m=alias"},
        Keys({{harness::kF5, '/'}, Text("*.txt"), {harness::kEnter, 'x', key, 'x', harness::kEsc}}),
        [&](size_t left) {
          if (left == 4 || left == 1) {
            banners.push_back(harness::Row(0));
            counts.push_back(harness::Running().catalog.Tables.DuplicateCount);
          }
        });
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_EQ(banners.size(), 2u);
    EXPECT_NE(banners[0].find("FILTER: *.txt"), std::string::npos) << banners[0];
    EXPECT_EQ(banners[1].find("FILTER"), std::string::npos) << key << ": " << banners[1];
    EXPECT_EQ(counts, (std::vector<uint32_t>{4, 9})) << key;
  }
}

}  // namespace

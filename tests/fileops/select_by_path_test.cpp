// S: tags, untags or keeps the listed files whose host path matches a glob.
#include "fileops/select_by_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "console/process_testing.h"
#include "scan/protected_dirs.h"
#include "tests/fileops/session.h"

namespace {

namespace fs = std::filesystem;
using zuktest::RootGlob;
using zuktest::Session;
using zuktest::Tag;
using zuktest::TaggedPaths;

// Four groups by contents: A of three copies, B and C of two, E of empty files.
void BuildTree(harness::TempTree& tree) {
  // Each group has a size of its own (4, 8, 2 and 0 bytes), so files of different groups can never
  // be taken for copies. The names differ within A and within C, so only a scan by contents finds
  // those groups whole.
  tree.File("photos/a.jpg", "aaaa");
  tree.File("old-backup/photos/a.jpg", "aaaa");
  tree.File("misc/a-copy.jpg", "aaaa");
  tree.File("photos/b.jpg", "bbbbbbbb");
  tree.File("misc/b.jpg", "bbbbbbbb");
  tree.File("old-backup/c.txt", "cc");
  tree.File("photos/c[1].txt", "cc");
  tree.File("photos/e.txt", "");
  tree.File("old-backup/e.txt", "");
}

// S with a glob and an answer; the messages before the answer and after.
struct Seen {
  std::string choice, result;
};
// Types the glob, Enter and the answer. The hook runs before each key, so with one key left the
// screen shows the question that the answer is for. When nothing matches, that last key stays
// unread, and callers can see this in KeysLeft.
Seen Select(Session& session, const std::string& glob, uint16_t answer) {
  Seen seen;
  session.Keys(harness::Keys({harness::Text(glob), {harness::kEnter, answer}}), [&](size_t left) {
    if (left == 1) seen.choice = zuktest::MessageText();
  });
  fileops::SelectByPath(session.catalog, session.list);
  seen.result = zuktest::MessageText();
  return seen;
}

// Tags are read back as DOS paths on the mapped drive C:, while the globs are matched against host
// paths with forward slashes. The two forms must not be mixed up in a case.
constexpr const char* kPhotoA = "C:\\photos\\a.jpg";
constexpr const char* kBackupA = "C:\\old-backup\\photos\\a.jpg";
constexpr const char* kCopyA = "C:\\misc\\a-copy.jpg";
constexpr const char* kPhotoB = "C:\\photos\\b.jpg";
constexpr const char* kMiscB = "C:\\misc\\b.jpg";
constexpr const char* kBackupC = "C:\\old-backup\\c.txt";
constexpr const char* kPhotoC = "C:\\photos\\c[1].txt";
constexpr const char* kPhotoE = "C:\\photos\\e.txt";
constexpr const char* kBackupE = "C:\\old-backup\\e.txt";

struct GlobCase {
  const char* name;
  // "ROOT" stands for the drive's host directory: the whole host path is matched,
  // and the tree lies below any TMPDIR.
  std::string glob;
  // Given in upper case in some cases and in lower case in others, as S takes both.
  char action;
  std::set<std::string> tagged;  // after S, from kCopyA and kBackupC tagged
  // Counts the files whose tag changed, not those that matched: tagging a file that is already
  // tagged adds nothing.
  const char* message;
};

class SelectGlobs : public testing::TestWithParam<GlobCase> {};

// Every case starts from a fresh tree with the same two tags, so the cases do not depend on each
// other or on their order.
TEST_P(SelectGlobs, TagUntagOrKeepTheMatchingFiles) {
  const GlobCase& c = GetParam();
  harness::TempTree tree;
  BuildTree(tree);
  Session session(tree, scan::ALIAS);
  scan::Catalog& catalog = session.catalog;
  // 3 + 2 + 2 + 2 lines: the empty files are listed as a group too.
  ASSERT_EQ(catalog.Tables.DuplicateCount, 9u);
  Tag(kCopyA);
  Tag(kBackupC);
  std::string glob = c.glob;
  // The root is put in with its own glob characters escaped, so the wildcards of a case can only
  // match below it.
  if (glob.starts_with("ROOT")) glob.replace(0, 4, RootGlob(tree));
  const Seen seen = Select(session, glob, static_cast<uint16_t>(c.action));
  EXPECT_EQ(TaggedPaths(), c.tagged);
  // The count is kept apart from the tags of the files, so both are checked: a tag changed without
  // the count would pass the line above.
  EXPECT_EQ(catalog.Tables.TaggedCount, static_cast<int32_t>(c.tagged.size()));
  EXPECT_EQ(seen.result, c.message);
  if (std::string(c.message).starts_with("No listed file")) {
    EXPECT_EQ(session.KeysLeft(), 1u) << "no second question without a match";
  } else {
    EXPECT_EQ(session.KeysLeft(), 0u);
  }
}

// One copy of A and one of C are tagged beforehand, so that each action also meets files that are
// already as it wants them.
const std::set<std::string> kBefore = {kCopyA, kBackupC};

// K untags the matches and tags the other copies, but only in groups with a match. SubstringKeep:
// a-copy.jpg loses its tag and the two a.jpg get one, 3 files in 1 group, while C keeps its tag. K
// also leaves the empty files alone, though T tags them. PrefixKeep: photos/e.txt matches, yet
// old-backup/e.txt stays untagged. Only old-backup/photos/a.jpg and misc/b.jpg change, as
// a-copy.jpg and c.txt were tagged before, so 2 files in 2 groups.
INSTANTIATE_TEST_SUITE_P(
    Globs, SelectGlobs,
    testing::Values(
        // A substring: one file of A.
        GlobCase{"SubstringTag", "ROOT/*copy*", 'T', kBefore,
                 "0 files in 0 groups changed, 0 groups now have every copy tagged"},
        GlobCase{"SubstringUntag",
                 "ROOT/*copy*",
                 'u',
                 {kBackupC},
                 "1 file in 1 group changed, 0 groups now have every copy tagged"},
        GlobCase{"SubstringKeep",
                 "ROOT/*copy*",
                 'K',
                 {kPhotoA, kBackupA, kBackupC},
                 "3 files in 1 group changed, 0 groups now have every copy tagged"},
        // A prefix: the whole host path from the root, one file of every group.
        GlobCase{"PrefixTag",
                 "ROOT/photos/*",
                 't',
                 {kCopyA, kBackupC, kPhotoA, kPhotoB, kPhotoC, kPhotoE},
                 "4 files in 4 groups changed, 1 group now has every copy tagged"},
        GlobCase{"PrefixUntag", "ROOT/photos/*", 'U', kBefore,
                 "0 files in 0 groups changed, 0 groups now have every copy tagged"},
        GlobCase{"PrefixKeep",
                 "ROOT/photos/*",
                 'k',
                 {kCopyA, kBackupC, kBackupA, kMiscB},
                 "2 files in 2 groups changed, 0 groups now have every copy tagged"},
        // A suffix: both copies of C and of E.
        GlobCase{"SuffixTag",
                 "*.txt",
                 'T',
                 {kCopyA, kBackupC, kPhotoC, kPhotoE, kBackupE},
                 "3 files in 2 groups changed, 2 groups now have every copy tagged"},
        GlobCase{"SuffixUntag",
                 "*.txt",
                 'U',
                 {kCopyA},
                 "1 file in 1 group changed, 0 groups now have every copy tagged"},
        GlobCase{"SuffixKeep",
                 "*.txt",
                 'K',
                 {kCopyA},
                 "1 file in 1 group changed, 0 groups now have every copy tagged"},
        // A directory at any depth.
        GlobCase{"DirectoryTag",
                 "ROOT/*old-backup/*",
                 'T',
                 {kCopyA, kBackupC, kBackupA, kBackupE},
                 "2 files in 2 groups changed, 0 groups now have every copy tagged"},
        GlobCase{"DirectoryUntag",
                 "ROOT/*old-backup/*",
                 'U',
                 {kCopyA},
                 "1 file in 1 group changed, 0 groups now have every copy tagged"},
        GlobCase{"DirectoryKeep",
                 "ROOT/*old-backup/*",
                 'K',
                 {kCopyA, kPhotoA, kPhotoC},
                 "3 files in 2 groups changed, 0 groups now have every copy tagged"},
        // No match: nothing changes and the answer is not asked for.
        GlobCase{"NoMatchTag", "*/nothing.here", 'T', kBefore,
                 "No listed file matches */nothing.here"},
        GlobCase{"NoMatchUntag", "*/nothing.here", 'U', kBefore,
                 "No listed file matches */nothing.here"},
        GlobCase{"NoMatchKeep", "*/nothing.here", 'K', kBefore,
                 "No listed file matches */nothing.here"},
        // "[" opens a set: "[[]" is the character itself, "c[1]" matches "c1".
        GlobCase{"BracketTag",
                 "ROOT/*[[]1]*",
                 'T',
                 {kCopyA, kBackupC, kPhotoC},
                 "1 file in 1 group changed, 1 group now has every copy tagged"},
        GlobCase{"BracketUntag", "ROOT/*[[]1]*", 'U', kBefore,
                 "0 files in 0 groups changed, 0 groups now have every copy tagged"},
        GlobCase{"BracketKeep", "ROOT/*[[]1]*", 'K', kBefore,
                 "0 files in 0 groups changed, 0 groups now have every copy tagged"},
        GlobCase{"BracketIsASet", "*/c[1].txt", 'T', kBefore, "No listed file matches */c[1].txt"}),
    [](const testing::TestParamInfo<GlobCase>& info) { return info.param.name; });

TEST(SelectByPath, TheQuestionsAndTheMarksOnTheScreen) {
  harness::TempTree tree;
  BuildTree(tree);
  Session session(tree, scan::ALIAS);
  scan::Catalog& catalog = session.catalog;
  std::vector<std::string> messages;
  // The x is no valid answer and stands before the T to show that the question stays open after a
  // wrong key.
  session.Keys(harness::Keys({harness::Text("*/b.jpg"), {harness::kEnter, 'x', 'T'}}),
               [&](size_t) { messages.push_back(zuktest::MessageText()); });
  // Drops whatever was logged before, so that the check below sees only the beeps of this call.
  console::ClearBeepLog();
  EXPECT_EQ(fileops::SelectByPath(catalog, session.list), 1);
  // One message for each key, taken before it is read: seven characters of the glob, Enter, x and
  // T. So messages[0] is the empty prompt, messages[7] the whole glob before Enter, and
  // messages[8] and messages[9] the question before x and before T.
  ASSERT_EQ(messages.size(), 10u);
  EXPECT_EQ(messages[0], "Select the files whose path matches: _");
  EXPECT_EQ(messages[7], "Select the files whose path matches: */b.jpg_");
  EXPECT_EQ(messages[8], "2 files match:  T tag  U untag  K keep, tag the others  (Esc cancels)");
  EXPECT_EQ(messages[9], messages[8]) << "a key other than T, U, K or Esc beeps";
  // A single entry: the x beeped, the valid keys did not.
  EXPECT_EQ(console::BeepLog(), std::vector<int>{2000});
  EXPECT_EQ(zuktest::MessageText(),
            "2 files in 1 group changed, 1 group now has every copy tagged");
  const std::string tag = console::Cp437(0xAE);
  int marks = 0;
  // The mark is looked for in the last of the 52 cells of each of the 16 rows. It is compared as
  // text, because it may take more than one byte in UTF-8.
  for (int row = 0; row < 16; ++row)
    marks += zuktest::WindowRow(ui::Screen.ListWindow, row, 52).ends_with(tag);
  EXPECT_EQ(marks, 2);
}

TEST(SelectByPath, EscOrAnEmptyGlobChangesNothing) {
  harness::TempTree tree;
  BuildTree(tree);
  Session session(tree, scan::ALIAS);
  scan::Catalog& catalog = session.catalog;
  // A tag set beforehand shows that a cancelled S does not clear tags either.
  Tag(kCopyA);
  // In order: Esc at the empty prompt, Esc in the middle of a glob, Enter without a glob, Esc at
  // the second question, and a glob erased again before Enter. The last one has three backspaces
  // for two characters, so one of them meets an empty line.
  const std::vector<std::vector<uint16_t>> scripts = {
      {harness::kEsc},
      harness::Keys({harness::Text("*a*"), {harness::kEsc}}),
      {harness::kEnter},
      harness::Keys({harness::Text("*a*"), {harness::kEnter, harness::kEsc}}),
      harness::Keys(
          {harness::Text("*q"),
           {harness::kBackspace, harness::kBackspace, harness::kBackspace, harness::kEnter}}),
  };
  // All scripts run in the same session, so each must leave the tags as the one before it found
  // them.
  for (const auto& keys : scripts) {
    session.Keys(keys);
    EXPECT_EQ(fileops::SelectByPath(catalog, session.list), 0);
    EXPECT_EQ(session.KeysLeft(), 0u);
    EXPECT_EQ(TaggedPaths(), std::set<std::string>{kCopyA});
    EXPECT_EQ(zuktest::MessageText(), "");
  }
}

TEST(SelectByPath, ProtectedFilesAndNamesOfAKeptInodeStayUntagged) {
  harness::TempTree tree;
  BuildTree(tree);
  // The link has to exist before the session is made, since its constructor does the scan. Group B
  // then has three names but only two inodes.
  fs::create_hard_link(tree.Abs("photos/b.jpg"), tree.Abs("misc/b-link.jpg"));
  Session session(tree, scan::ALIAS);
  scan::Catalog& catalog = session.catalog;
  std::string error;
  ASSERT_TRUE(scan::AddProtectedDirectory(catalog.protectedDirs, tree.Abs("old-backup"), error))
      << error;
  // T passes over the protected files.
  Select(session, "*", 'T');
  // Ten files are listed and all match. The three below old-backup are protected, which leaves
  // seven.
  EXPECT_EQ(TaggedPaths(), (std::set<std::string>{kPhotoA, kCopyA, kPhotoB, kMiscB,
                                                  "C:\\misc\\b-link.jpg", kPhotoC, kPhotoE}));
  // K keeps the matching copy, every name of its inode and the protected copies.
  Select(session, "*", 'U');
  // Clears the tags, so that the counts reported by K below start from none.
  ASSERT_EQ(TaggedPaths(), std::set<std::string>{});
  EXPECT_EQ(Select(session, "*/photos/b.jpg", 'K').result,
            "1 file in 1 group changed, 0 groups now have every copy tagged");
  // Only misc/b.jpg is a separate copy. misc/b-link.jpg does not match, but it is the same inode
  // as the kept photos/b.jpg, and deleting it would free no space.
  EXPECT_EQ(TaggedPaths(), std::set<std::string>{kMiscB});
  // photos/b.jpg is the inode of the matching misc/b-link.jpg: a name of a
  // kept copy, so it stays untagged and misc/b.jpg, a match now, goes free.
  EXPECT_EQ(Select(session, RootGlob(tree) + "/misc/*", 'K').result,
            "2 files in 2 groups changed, 0 groups now have every copy tagged");
  // In A, a-copy.jpg is kept, the protected copy is passed over and photos/a.jpg gets a tag. In B,
  // misc/b.jpg loses the tag of the step before. That makes 2 files in 2 groups.
  EXPECT_EQ(TaggedPaths(), std::set<std::string>{kPhotoA});
}

TEST(SelectByPath, KeepNeedsAListByContentsAndAnEmptyListIsRefused) {
  harness::TempTree tree;
  BuildTree(tree);
  {
    // The block ends this session before the next one is made: a session registers itself as the
    // current one, and its destructor clears that pointer and the scripted keys.
    Session session(tree, scan::NAME);
    scan::Catalog& catalog = session.catalog;
    // a.jpg, b.jpg and e.txt each occur in two directories, so there is a list and the refusal
    // below is due to the mode, not to an empty list.
    ASSERT_GT(catalog.Tables.DuplicateCount, 0u);
    EXPECT_EQ(Select(session, "*/photos/*", 'K').result,
              "Equal names are not proven copies: K needs ALIAS mode (F4, then F5)");
    EXPECT_EQ(TaggedPaths(), std::set<std::string>{});
    // T and U work on a list by names too.
    EXPECT_EQ(Select(session, RootGlob(tree) + "/photos/a.jpg", 'T').result,
              "1 file in 1 group changed, 0 groups now have every copy tagged");
  }
  // A single file has no copy, so the scan lists nothing.
  harness::TempTree lonely;
  lonely.File("one.txt", "1");
  Session session(lonely, scan::ALIAS);
  scan::Catalog& catalog = session.catalog;
  // The key is meant for the error box; no glob is typed, as the call ends before any choice.
  session.Keys({'x'});
  // The same result as a cancelled S: 0 stands for nothing done, 1 for an action carried out.
  EXPECT_EQ(fileops::SelectByPath(catalog, session.list), 0);
  EXPECT_EQ(zuktest::ErrorBoxRow(2), "No duplicate files in list.  Function cancelled.");
}

}  // namespace

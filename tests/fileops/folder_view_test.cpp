// The folder view through the whole program: D switches to it and back, T and K
// tag whole folders, F8 (also into the trash) and L act on them.
#include "ui/folder_view.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/reclaim.h"
#include "scan/tables.h"
#include "tests/fileops/reclaim.h"
#include "tests/fileops/session.h"
#include "ui/screen.h"

namespace {

namespace fs = std::filesystem;
using harness::kDown;
using harness::kEsc;
using harness::kF5;
using harness::kF8;

// What the screen showed before a key, by the number of keys still left then.
struct Seen {
  std::vector<std::string> rows;  // the list window's first rows
  std::string header, path, message, error;
};

std::map<size_t, Seen> RunZuk(const harness::TempTree& tree, std::vector<std::string> extra,
                              const std::vector<uint16_t>& keys,
                              const std::function<void(size_t)>& also = {}) {
  std::vector<std::string> args{"--subst", "C:", tree.path(), "/m=alias"};
  args.insert(args.end(), extra.begin(), extra.end());
  std::map<size_t, Seen> seen;
  const auto result = harness::RunInProcess(args, keys, [&](size_t left) {
    Seen s;
    for (int row = 0; row < 4; ++row)
      s.rows.push_back(zuktest::WindowRow(ui::Screen.ListWindow, row, 52));
    s.header = harness::Span(7, 27, 51);
    s.path = zuktest::Trimmed(harness::Span(1, 14, 64));
    s.message = zuktest::MessageText();
    s.error = zuktest::ErrorBoxRow(1);
    seen[left] = s;
    if (also) also(left);
  });
  EXPECT_EQ(result.exitCode, 0) << result.err;
  return seen;
}

const std::string kTag = console::Cp437(0xAE);

// Two equal folders of two files, 9 bytes: A holds its y one level deeper.
void TwoFolders(harness::TempTree& tree) {
  tree.File("A/x", "xxxx");
  tree.File("A/s/y", "yyyyy");
  tree.File("BB/x", "xxxx");
  tree.File("BB/y", "yyyyy");
}

TEST(FolderView, ShowsOneLinePerFolderAndSwitchesBackToTheFiles) {
  harness::TempTree tree;
  TwoFolders(tree);
  tree.File("P/big", "bigbigbigbig");
  tree.File("Q/big", "bigbigbigbig");
  const auto seen = RunZuk(tree, {}, {kF5, 'd', kDown, 'D', kEsc});
  const Seen& folders = seen.at(3);  // before the Down
  EXPECT_EQ(folders.header, "  Folder                      Files   Size    Group");
  EXPECT_EQ(folders.rows[0], " C:\\P\\                            1       12      1 ");
  EXPECT_EQ(folders.rows[1], " C:\\Q\\                            1       12      1 ");
  EXPECT_EQ(folders.rows[2], " C:\\A\\                            2        9      2 ");
  EXPECT_EQ(folders.rows[3], " C:\\BB\\                           2        9      2 ");
  EXPECT_EQ(folders.path, "C:\\P\\");
  EXPECT_EQ(seen.at(2).path, "C:\\Q\\");
  const Seen& files = seen.at(1);  // D again: the file groups
  EXPECT_EQ(files.header, "  File Name       Time     Date       Size    Group");
  EXPECT_EQ(files.rows[0].substr(19, 1), ":");  // a file's time
}

// Nine pairs of folders: 18 lines, two more than the window's rows.
TEST(FolderView, MovesAsTheFileListDoes) {
  harness::TempTree tree;
  for (int pair = 0; pair < 9; ++pair) {
    const std::string text(static_cast<size_t>(10 + pair), static_cast<char>('a' + pair));
    tree.File("A" + std::to_string(pair) + "/f", text);
    tree.File("B" + std::to_string(pair) + "/f", text);
  }
  using harness::kEnd, harness::kHome, harness::kPgDn, harness::kPgUp, harness::kUp;
  std::vector<uint16_t> keys{kF5, 'd'};
  for (int i = 0; i < 16; ++i) keys.push_back(kDown);
  for (uint16_t key : {kUp, kPgUp, kEnd, kHome, kPgDn, kEsc}) keys.push_back(key);
  std::map<size_t, std::pair<int, int>> view;  // top line, cursor row
  harness::RunInProcess({"--subst", "C:", tree.path(), "/m=alias"}, keys, [&](size_t left) {
    view[left] = {harness::Running().folders.TopLine, harness::Running().folders.CursorRow};
  });
  EXPECT_EQ(view[22], std::make_pair(0, 0));  // before the first Down
  EXPECT_EQ(view[7], std::make_pair(0, 15));  // fifteen Downs
  EXPECT_EQ(view[6], std::make_pair(1, 15));  // the sixteenth scrolled by one
  EXPECT_EQ(view[5], std::make_pair(1, 14));  // Up
  EXPECT_EQ(view[4], std::make_pair(0, 14));  // PgUp
  EXPECT_EQ(view[3], std::make_pair(2, 15));  // End
  EXPECT_EQ(view[2], std::make_pair(0, 0));   // Home
  EXPECT_EQ(view[1], std::make_pair(2, 0));   // PgDn: as far as the last page
}

TEST(FolderView, RefusesAListByNameAndAnEmptyList) {
  harness::TempTree tree;
  TwoFolders(tree);
  std::map<size_t, std::string> errors;
  const auto result =
      harness::RunInProcess({"--subst", "C:", tree.path()}, {'d', kEsc, kF5, 'd', kEsc, kEsc},
                            [&](size_t left) { errors[left] = zuktest::ErrorBoxRow(2); });
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(errors[5], "No duplicate files in list.  Function cancelled.");
  EXPECT_EQ(errors[2], "Duplicate folders need a list by contents (ALIAS)");
}

TEST(FolderView, KKeepsOneFolderPerGroupAndTagsTheOthersFiles) {
  harness::TempTree tree;
  tree.File("A/x", "xxxx", 1000000000);
  tree.File("B/x", "xxxx", 1500000000);
  tree.File("C/x", "xxxx", 1200000000);
  for (const char* dir : {"A", "B", "C"}) tree.File(std::string(dir) + "/y", "yyyyy", 1100000000);
  struct Rule {
    uint16_t key;
    std::string kept;
  };
  for (const Rule& rule : {Rule{'f', "C:\\A\\"}, Rule{'n', "C:\\B\\"}, Rule{'o', "C:\\A\\"}}) {
    const auto seen = RunZuk(tree, {}, {kF5, 'd', 'k', rule.key, kEsc});
    const Seen& after = seen.at(1);
    EXPECT_EQ(after.message, "4 files tagged in 2 folders");
    for (int row = 0; row < 3; ++row) {
      const bool kept = after.rows[row].substr(1, rule.kept.size()) == rule.kept;
      EXPECT_EQ(after.rows[row].substr(51), kept ? " " : kTag) << rule.kept << " row " << row;
    }
  }
}

// T on the first folder, F8, Y: its files are deleted and the directories they
// leave empty go with them, but never one that still holds anything.
TEST(FolderView, F8AfterTRemovesTheFilesAndTheDirectoriesLeftEmpty) {
  struct Case {
    std::vector<std::string> extra;  // options
    bool keepFile;                   // A/s holds a file the scan left out
  };
  for (const Case& c : {Case{{}, false}, Case{{"--exclude=keep.bin"}, true}}) {
    harness::TempTree tree;
    TwoFolders(tree);
    tree.Dir("A/s/t/u");
    if (c.keepFile) tree.File("A/s/keep.bin", "not scanned");
    const auto seen = RunZuk(tree, c.extra, {kF5, 'd', 't', kF8, 'y', kEsc});
    EXPECT_EQ(seen.at(3).rows[0].substr(51), kTag);
    EXPECT_EQ(seen.at(2).message, "Delete all tagged files ?");
    EXPECT_EQ(zuktest::Trimmed(seen.at(1).rows[0]), "NO DUPLICATE FOLDERS FOUND");
    EXPECT_FALSE(tree.Exists("A/x"));
    EXPECT_FALSE(tree.Exists("A/s/y"));
    EXPECT_FALSE(tree.Exists("A/s/t"));
    EXPECT_EQ(tree.Exists("A"), c.keepFile);
    if (c.keepFile) {
      EXPECT_EQ(tree.Read("A/s/keep.bin"), "not scanned");
    }
    EXPECT_EQ(tree.Read("BB/x"), "xxxx");
    EXPECT_EQ(tree.Read("BB/y"), "yyyyy");
  }
}

// T on both folders of a group: the delete still leaves one copy of each content.
// Tagging every folder of a group tags every copy of its contents: F8 asks
// again, and N keeps each content's first listed copy.
TEST(FolderView, F8KeepsTheLastCopyWhenEveryFolderIsTagged) {
  harness::TempTree tree;
  TwoFolders(tree);
  RunZuk(tree, {}, {kF5, 'd', 't', kDown, 't', kF8, 'y', 'n', kEsc});
  EXPECT_EQ(tree.Exists("A/x") + tree.Exists("BB/x"), 1);
  EXPECT_EQ(tree.Exists("A/s/y") + tree.Exists("BB/y"), 1);
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FolderView, TrashTakesAWholeTaggedFolderAsOneRestorableEntry) {
  harness::TempTree tree;
  TwoFolders(tree);
  tree.Dir("A/s/empty");
  zuktest::DataHome home(tree.Abs("XDG"));
  RunZuk(tree, {"--trash"}, {kF5, 'd', 't', kF8, 'y', kEsc});
  const std::string trash = tree.Abs("XDG/Trash");
  EXPECT_FALSE(tree.Exists("A"));
  ASSERT_TRUE(fs::is_directory(trash + "/files/A"));
  EXPECT_EQ(Slurp(trash + "/files/A/x"), "xxxx");
  EXPECT_EQ(Slurp(trash + "/files/A/s/y"), "yyyyy");
  EXPECT_TRUE(fs::is_directory(trash + "/files/A/s/empty"));
  // One entry: nothing else in the trash.
  EXPECT_EQ(std::distance(fs::directory_iterator(trash + "/files"), fs::directory_iterator()), 1);
  const std::string info = Slurp(trash + "/info/A.trashinfo");
  EXPECT_EQ(info.substr(0, 19), "[Trash Info]\nPath=/");
  const std::string path = info.substr(18, info.find('\n', 18) - 18);
  EXPECT_EQ(path, host::TrashInfoPath(tree.Abs("A")));
  // Restored by its info file's path (here plain: no byte needs its escape).
  fs::rename(trash + "/files/A", path);
  EXPECT_EQ(tree.Read("A/s/y"), "yyyyy");
  EXPECT_EQ(tree.Read("BB/y"), "yyyyy");
}

// A folder that holds anything but its tagged files as scanned goes file by
// file, each file checked as ever: an unscanned file, a file changed after the
// scan (then left in place), or the other copy of a file changed (the last
// intact copy stays).
TEST(FolderView, TrashGoesFileByFileWhenTheFolderHoldsMore) {
  enum class Extra { Unscanned, Changed, OtherChanged };
  for (Extra extra : {Extra::Unscanned, Extra::Changed, Extra::OtherChanged}) {
    harness::TempTree tree;
    TwoFolders(tree);
    std::vector<std::string> options{"--trash"};
    if (extra == Extra::Unscanned) {
      tree.File("A/keep.bin", "not scanned");
      options.push_back("--exclude=keep.bin");
    }
    zuktest::DataHome home(tree.Abs("XDG"));
    RunZuk(tree, options, {kF5, 'd', 't', kF8, 'y', kEsc}, [&](size_t left) {
      if (left == 2 && extra == Extra::Changed) tree.File("A/x", "XXXX-changed");
      if (left == 2 && extra == Extra::OtherChanged) tree.File("BB/x", "XXXX-changed");
    });
    const std::string files = tree.Abs("XDG/Trash/files");
    EXPECT_FALSE(fs::exists(files + "/A"));
    EXPECT_EQ(Slurp(files + "/y"), "yyyyy");
    EXPECT_FALSE(tree.Exists("A/s"));  // emptied, so removed
    if (extra == Extra::Unscanned) {
      EXPECT_EQ(Slurp(files + "/x"), "xxxx");
      EXPECT_EQ(tree.Read("A/keep.bin"), "not scanned");
    } else {
      EXPECT_FALSE(fs::exists(files + "/x"));
      EXPECT_EQ(tree.Read("A/x"), extra == Extra::Changed ? "XXXX-changed" : "xxxx");
    }
  }
}

TEST(FolderView, LReplacesATaggedFoldersFilesByLinks) {
  harness::TempTree tree;
  TwoFolders(tree);
  const auto seen = RunZuk(tree, {}, {kF5, 'd', 't', 'l', 'y', kEsc});
  EXPECT_EQ(zuktest::Trimmed(seen.at(1).rows[0]), "NO DUPLICATE FOLDERS FOUND");
  struct stat a, b;
  ASSERT_EQ(stat(tree.Abs("A/x").c_str(), &a), 0);
  ASSERT_EQ(stat(tree.Abs("BB/x").c_str(), &b), 0);
  EXPECT_EQ(a.st_ino, b.st_ino);
  ASSERT_EQ(stat(tree.Abs("A/s/y").c_str(), &a), 0);
  ASSERT_EQ(stat(tree.Abs("BB/y").c_str(), &b), 0);
  EXPECT_EQ(a.st_ino, b.st_ino);
  EXPECT_EQ(tree.Read("A/s/y"), "yyyyy");
}

}  // namespace

// A directory on the way to a listed file is swapped for a link between the
// scan and the command that uses the file: the delete, the view and the grouping
// by contents must neither reach through the link nor lose the file's twin.
#include <string>
#include <vector>

#include "host/files.h"
#include "tests/hostile/hostile.h"
#include "ui/list_window.h"

namespace {

namespace fs = std::filesystem;

// The tree holds A/D1/X.TXT and A/D2/X.TXT; `outside` a copy of the whole tree.
struct Swap {
  const char* label;
  // Rearranges the tree so that the chain of `listed` (the current line's file,
  // "A/D1/X.TXT" or "A/D2/X.TXT") leads somewhere else.
  void (*apply)(harness::TempTree& tree, harness::TempTree& outside, const std::string& listed);
  // The listed file is still reached: the drive's directory, held open since
  // start-up, moved with its files, so a delete removes the file the user chose.
  bool listedStillReached = false;
};
void PrintTo(const Swap& s, std::ostream* os) { *os << s.label; }

std::string DirOf(const std::string& rel) { return rel.substr(0, rel.rfind('/')); }
std::string TwinOf(const std::string& rel) {
  return rel == "A/D1/X.TXT" ? "A/D2/X.TXT" : "A/D1/X.TXT";
}

void Replace(const std::string& path, const std::string& target) {
  fs::rename(path, path + ".OLD");
  fs::create_directory_symlink(target, path);
}

void DirectoryToOutside(harness::TempTree& tree, harness::TempTree& outside, const std::string& f) {
  Replace(tree.Abs(DirOf(f)), outside.Abs(DirOf(f)));
}
void GrandparentToOutside(harness::TempTree& tree, harness::TempTree& outside, const std::string&) {
  Replace(tree.Abs("A"), outside.Abs("A"));
}
// The worst: through the link the chain names the twin, the only other copy.
void DirectoryToTwinsDirectory(harness::TempTree& tree, harness::TempTree&, const std::string& f) {
  Replace(tree.Abs(DirOf(f)), tree.Abs(DirOf(TwinOf(f))));
}
void FileToTwin(harness::TempTree& tree, harness::TempTree&, const std::string& f) {
  fs::rename(tree.Abs(f), tree.Abs(f + ".OLD"));
  fs::create_symlink(tree.Abs(TwinOf(f)), tree.Abs(f));
}
// The drive's own directory: its path now leads to the copy outside.
void DriveRootToOutside(harness::TempTree& tree, harness::TempTree& outside, const std::string&) {
  Replace(tree.path(), outside.path());
}
// The drive's own directory moved aside and a real directory, the copy outside,
// moved into its path: no link anywhere on the way.
void DriveRootRenamed(harness::TempTree& tree, harness::TempTree& outside, const std::string&) {
  fs::rename(tree.path(), tree.path() + ".OLD");
  fs::rename(outside.path(), tree.path());
}

const Swap kSwaps[] = {
    {"DirectoryToOutside", DirectoryToOutside},
    {"GrandparentToOutside", GrandparentToOutside},
    {"DirectoryToTwinsDirectory", DirectoryToTwinsDirectory},
    {"FileToTwin", FileToTwin},
    {"DriveRootToOutside", DriveRootToOutside, true},
    {"DriveRootRenamed", DriveRootRenamed, true},
};

struct Journey {
  const char* label;
  std::vector<uint16_t> keys;  // the swap comes before the key at `swapAt` from the end
  size_t swapAt;
  bool deletes = false;
};

void PrintTo(const Journey& j, std::ostream* os) { *os << j.label; }

const Journey kJourneys[] = {
    {"SingleDelete", {harness::kF5, harness::kF8, 'Y', harness::kEsc}, 3, true},
    {"TaggedDelete", {harness::kF5, 'T', harness::kF8, 'Y', harness::kEsc}, 3, true},
    {"View", {harness::kF5, harness::kF10, harness::kEsc, harness::kEsc}, 3},
    {"Compare", {harness::kF5, harness::kF6, harness::kDown, harness::kF7, harness::kEsc}, 4},
    {"RegroupByContents", {harness::kF5, harness::kF4, harness::kF5, harness::kEsc}, 3},
};

class Swapped : public testing::TestWithParam<std::tuple<Swap, Journey>> {};

TEST_P(Swapped, NothingIsReachedThroughTheLinkAndNothingIsLost) {
  const Swap& swap = std::get<0>(GetParam());
  const Journey& journey = std::get<1>(GetParam());
  harness::TempTree tree, outside;
  if (!hostile::AccessTimesWork(outside)) GTEST_SKIP() << "access times are not kept here";
  const std::vector<std::string> files = {"A/D1/X.TXT", "A/D2/X.TXT"};
  for (const std::string& rel : files) {
    tree.File(rel, "twins");
    outside.File(rel, "twins");
    hostile::AgeAccessTime(outside.Abs(rel));
  }
  std::string listed;
  const hostile::Session s = hostile::Run(hostile::Drives(tree), journey.keys, [&](size_t left) {
    if (left != journey.swapAt || harness::Running().catalog.Tables.DuplicateCount == 0) return;
    const host::HostPath path = scan::FileHostPath(harness::Running().catalog.Tables.ListedFile(
        uint32_t(harness::Running().list.CurrentLine)));
    for (const std::string& part : path.parts) listed += (listed.empty() ? "" : "/") + part;
    swap.apply(tree, outside, listed);
  });
  // Put the drive's directory and the copy outside back where the trees clean them up.
  if (fs::exists(tree.path() + ".OLD")) {
    if (fs::is_symlink(tree.path()))
      fs::remove(tree.path());
    else
      fs::rename(tree.path(), outside.path());
    fs::rename(tree.path() + ".OLD", tree.path());
  }
  ASSERT_EQ(s.run.exitCode, 0) << s.run.err;
  ASSERT_FALSE(listed.empty()) << "nothing was listed";
  bool outsideRead = false;
  for (const std::string& rel : files) outsideRead |= !hostile::StillAged(outside.Abs(rel));
  for (const std::string& rel : files) EXPECT_EQ(outside.Read(rel), "twins") << "outside " << rel;
  // The twin stays; so does the scanned file, wherever the swap moved it.
  EXPECT_EQ(tree.Read(TwinOf(listed)), "twins");
  int regular = 0;
  for (const auto& entry : fs::recursive_directory_iterator(tree.path()))
    regular += entry.is_regular_file() && !entry.is_symlink();
  const bool listedGoes = swap.listedStillReached && journey.deletes;
  EXPECT_EQ(regular, listedGoes ? 1 : 2) << "files of the tree left";
  EXPECT_EQ(tree.Exists(listed), !listedGoes);
  EXPECT_FALSE(outsideRead) << "a file outside the drive was read";
}

INSTANTIATE_TEST_SUITE_P(Table, Swapped,
                         testing::Combine(testing::ValuesIn(kSwaps), testing::ValuesIn(kJourneys)),
                         [](const testing::TestParamInfo<std::tuple<Swap, Journey>>& info) {
                           return std::string(std::get<0>(info.param).label) + "_" +
                                  std::get<1>(info.param).label;
                         });

}  // namespace

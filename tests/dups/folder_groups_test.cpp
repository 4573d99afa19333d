// Duplicate folders: equal multisets of contents over whole trees, on real
// trees, and a randomized comparison with a direct reading of the definition.
#include "dups/folder_groups.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/fileops/session.h"
#include "tests/harness/harness.h"

namespace {

namespace fs = std::filesystem;
using Groups = std::vector<std::vector<std::string>>;

// The folder groups as DOS paths, group by group in the listed order.
Groups Found(const scan::Catalog& catalog) {
  // All groups share one flat folder list, and each group is a slice of it: first 2 and count 3
  // mean folders[2] to folders[4]. The order is passed on unchanged, so the tests also check the
  // order of the folders.
  const dups::FolderGroups found = dups::FindDuplicateFolders(catalog.Tables);
  Groups groups;
  for (const dups::FolderGroup& group : found.groups) {
    std::vector<std::string> paths;
    for (uint32_t i = group.first; i < group.first + group.count; ++i)
      paths.push_back(scan::DirectoryPath(found.folders[i]));
    groups.push_back(paths);
  }
  return groups;
}

// Files are made first, then links, then directories, so the second path of a link must be among
// the files of the same case.
struct Case {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // path, contents
  std::vector<std::pair<std::string, std::string>> links;  // new name, existing file
  std::vector<std::string> dirs;                           // empty directories
  Groups expected;
};

// Groups are expected by falling bytes of one folder, not by number of members: P and Q hold 12
// bytes each and A, B and C hold 9, so the pair precedes the three. In the last case the 5-byte
// group stays beside the 9-byte one because C lies in no listed folder, while A/sub and B/sub of
// the nested case both do and are dropped.
const Case kCases[] = {
    {"equal trees under other names and layouts",
     {{"A/p.jpg", "xxxx"}, {"A/s/q.jpg", "yyyyy"}, {"B/deep/m", "yyyyy"}, {"B/n", "xxxx"}},
     {},
     {},
     {{"C:\\A\\", "C:\\B\\"}}},
    {"x,x,x,y is not x,y,y,y (equal counts and bytes)",
     {{"A/1", "xxxx"},
      {"A/2", "xxxx"},
      {"A/3", "xxxx"},
      {"A/4", "yyyy"},
      {"B/1", "xxxx"},
      {"B/2", "yyyy"},
      {"B/3", "yyyy"},
      {"B/4", "yyyy"}},
     {},
     {},
     {}},
    {"one extra file in no group",
     {{"A/1", "xxxx"}, {"A/2", "yyyyy"}, {"B/1", "xxxx"}, {"B/2", "yyyyy"}, {"B/3", "unique"}},
     {},
     {},
     {}},
    {"one extra file of another group",
     {{"A/1", "xxxx"},
      {"A/2", "yyyyy"},
      {"B/1", "xxxx"},
      {"B/2", "yyyyy"},
      {"B/3", "zz"},
      {"C/3", "zz"}},
     {},
     {},
     {}},
    {"nested equal folders: only the outermost",
     {{"A/x", "xxxx"},
      {"A/sub/y", "yyyyy"},
      {"A/sub/z", "zz"},
      {"B/x", "xxxx"},
      {"B/sub/y", "yyyyy"},
      {"B/sub/z", "zz"}},
     {},
     {},
     {{"C:\\A\\", "C:\\B\\"}}},
    {"a folder equal to another's subfolder",
     {{"A/x", "xxxx"},
      {"A/y", "yyyyy"},
      {"B/new", "unique"},
      {"B/old/x", "xxxx"},
      {"B/old/y", "yyyyy"}},
     {},
     {},
     {{"C:\\A\\", "C:\\B\\old\\"}}},
    {"folders of empty files only",
     {{"A/e1", ""}, {"A/e2", ""}, {"B/e", ""}, {"B/f", ""}},
     {},
     {"C/empty"},
     {}},
    {"empty files and directories do not stop a match",
     {{"A/x", "xxxx"}, {"A/e", ""}, {"B/x", "xxxx"}},
     {},
     {"B/nothing/below"},
     {{"C:\\A\\", "C:\\B\\"}}},
    {"hard links count as one file",
     {{"A/x", "xxxx"}, {"B/x", "xxxx"}, {"C/x1", "xxxx"}, {"C/x2", "xxxx"}},
     {{"A/x-again", "A/x"}},
     {},
     {{"C:\\A\\", "C:\\B\\"}}},
    {"two names of one tree are one copy",
     {{"A/x", "xxxx"}, {"A/y", "yyyyy"}},
     {{"B/x", "A/x"}, {"B/y", "A/y"}},
     {},
     {}},
    {"three equal folders, the larger group first",
     {{"A/x", "xxxx"},
      {"A/y", "yyyyy"},
      {"B/x", "xxxx"},
      {"B/y", "yyyyy"},
      {"C/x", "xxxx"},
      {"C/y", "yyyyy"},
      {"P/big", "bigbigbigbig"},
      {"Q/big", "bigbigbigbig"}},
     {},
     {},
     {{"C:\\P\\", "C:\\Q\\"}, {"C:\\A\\", "C:\\B\\", "C:\\C\\"}}},
    {"a folder inside equal folders that also has a copy elsewhere",
     {{"A/x", "xxxx"}, {"A/s/y", "yyyyy"}, {"B/x", "xxxx"}, {"B/s/y", "yyyyy"}, {"C/y", "yyyyy"}},
     {},
     {},
     {{"C:\\A\\", "C:\\B\\"}, {"C:\\A\\s\\", "C:\\B\\s\\", "C:\\C\\"}}},
};

TEST(FolderGroups, FollowTheDefinitionOnRealTrees) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    harness::TempTree tree;
    for (const auto& [path, contents] : c.files) tree.File(path, contents);
    for (const auto& [name, existing] : c.links) {
      // A link may be the first thing in its folder: in the case of two names for one tree, B
      // holds nothing but links. create_hard_link fails when the parent directory is missing.
      fs::create_directories(fs::path(tree.Abs(name)).parent_path());
      fs::create_hard_link(tree.Abs(existing), tree.Abs(name));
    }
    for (const std::string& dir : c.dirs) tree.Dir(dir);
    zuktest::Session session(tree, scan::ALIAS);
    EXPECT_EQ(Found(session.catalog), c.expected);
  }
}

// A has three names but two inodes: x and s/x are one file of 4 bytes and s/y has 5, hence 2 files
// and 9 bytes. Counting names would give 3 and 13. A/s holds the same two contents as A, yet adds
// no group, since it lies inside A.
TEST(FolderGroups, FiguresAreOneFoldersFilesAndBytesWithLinksOnce) {
  harness::TempTree tree;
  tree.File("A/x", "xxxx");
  tree.File("A/s/y", "yyyyy");
  tree.File("B/x", "xxxx");
  tree.File("B/y", "yyyyy");
  fs::create_hard_link(tree.Abs("A/x"), tree.Abs("A/s/x"));
  zuktest::Session session(tree, scan::ALIAS);
  scan::Catalog& catalog = session.catalog;
  const dups::FolderGroups found = dups::FindDuplicateFolders(catalog.Tables);
  // An assertion that ends the test, because the next lines index the first group.
  ASSERT_EQ(found.groups.size(), 1u);
  EXPECT_EQ(found.groups[0].number, 1u);
  EXPECT_EQ(found.groups[0].files, 2u);
  EXPECT_EQ(found.groups[0].bytes, 9u);
}

// The contents are equal, so only the NAME mode of the session accounts for the empty result.
TEST(FolderGroups, NoneForAListByName) {
  harness::TempTree tree;
  tree.File("A/x", "xxxx");
  tree.File("B/x", "xxxx");
  zuktest::Session session(tree, scan::NAME);
  EXPECT_TRUE(Found(session.catalog).empty());
}

// ---- The definition read directly, on random trees -------------------------

struct RefFile {
  std::string dir;  // relative, "" for the root
  std::string contents;
  uint64_t inode;
};

// Every directory of the tree (relative paths, "" for the root).
std::vector<std::string> AllDirs(const std::string& root) {
  // The iterator yields what is below the root but not the root itself, which is a candidate
  // folder too and can enclose others.
  std::vector<std::string> dirs{""};
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_directory() && !entry.is_symlink())
      dirs.push_back(fs::relative(entry.path(), root).string());
  return dirs;
}

std::vector<RefFile> AllFiles(const std::string& root) {
  std::vector<RefFile> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.is_symlink()) continue;
    struct stat st;
    // The inode tells hard links from copies. It is used without the device number, which is
    // enough only while the whole tree lies on one file system.
    EXPECT_EQ(lstat(entry.path().c_str(), &st), 0);
    std::ifstream in(entry.path(), std::ios::binary);
    std::string contents((std::istreambuf_iterator<char>(in)), {});
    std::string dir = fs::relative(entry.path().parent_path(), root).string();
    // fs::relative gives "." for the root itself; this brings it to the "" that AllDirs uses.
    if (dir == ".") dir.clear();
    files.push_back({dir, contents, uint64_t(st.st_ino)});
  }
  return files;
}

bool Below(const std::string& dir, const std::string& ancestor) {
  // The added slash keeps a sibling with the same beginning out: d10/x is below d10 but not below
  // d1. An empty ancestor is the root, which holds everything.
  return ancestor.empty() || dir == ancestor || dir.rfind(ancestor + "/", 0) == 0;
}
bool StrictlyBelow(const std::string& dir, const std::string& ancestor) {
  return dir != ancestor && Below(dir, ancestor);
}

std::string Dos(const std::string& rel) {
  std::string path = "C:\\";
  for (char c : rel) path += c == '/' ? '\\' : c;
  if (!rel.empty()) path += '\\';
  return path;
}

// The definition, by brute force: a content is in a group when two inodes hold
// it; a folder's multiset is the contents of its distinct non-empty inodes.
Groups Reference(const std::string& root) {
  const std::vector<RefFile> files = AllFiles(root);
  std::map<std::string, std::set<uint64_t>> holders;
  // Counts inodes over the whole tree, so one file with two names is a single holder.
  for (const RefFile& f : files) holders[f.contents].insert(f.inode);
  struct Folder {
    std::string dir;
    std::multiset<std::string> contents;
    std::set<uint64_t> inodes;
    uint64_t bytes = 0;
  };
  std::vector<Folder> whole;
  for (const std::string& dir : AllDirs(root)) {
    Folder folder{dir, {}, {}, 0};
    bool stray = false;
    std::map<uint64_t, std::string> byInode;
    for (const RefFile& f : files)
      if (!f.contents.empty() && Below(f.dir, dir)) byInode[f.inode] = f.contents;
    for (const auto& [inode, contents] : byInode) {
      // One content without a second holder rules out the whole folder. Comparing multisets would
      // not be enough: two folders that share a hard link to a unique file and each have their own
      // copy of another would have equal contents and different inodes.
      stray = stray || holders[contents].size() < 2;
      folder.contents.insert(contents);
      folder.inodes.insert(inode);
      folder.bytes += contents.size();
    }
    // Folders without any non-empty file would otherwise all be equal to each other through their
    // empty multisets.
    if (!stray && !folder.contents.empty()) whole.push_back(folder);
  }
  // Classes of equal multisets; a member inside another of its class left out.
  std::vector<std::vector<Folder>> classes;
  for (const Folder& f : whole) {
    auto same = std::find_if(classes.begin(), classes.end(),
                             [&](const auto& c) { return c.front().contents == f.contents; });
    if (same == classes.end()) {
      classes.push_back({f});
    } else {
      same->push_back(f);
    }
  }
  std::vector<std::vector<Folder>> kept;
  for (const auto& c : classes) {
    std::vector<Folder> outer;
    for (const Folder& f : c)
      if (std::none_of(c.begin(), c.end(),
                       [&](const Folder& g) { return StrictlyBelow(f.dir, g.dir); }))
        outer.push_back(f);
    // Folders with the same inode set are names of one copy, and removing one would free nothing.
    // A single member that differs from the first is enough to show a second copy.
    const bool twoCopies = std::any_of(outer.begin(), outer.end(), [&](const Folder& f) {
      return f.inodes != outer.front().inodes;
    });
    if (outer.size() >= 2 && twoCopies) kept.push_back(outer);
  }
  // The pass below needs enclosing folders listed before enclosed ones. Members of a class have
  // equal bytes, so the first speaks for all. A folder inside another with the same bytes has the
  // same files, thus the same class, and was dropped above, so ties do no harm.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const auto& a, const auto& b) { return a.front().bytes > b.front().bytes; });
  std::vector<std::string> listed;
  Groups groups;
  for (const auto& c : kept) {
    // One member outside the listed folders keeps the group, and then with all its members,
    // including those that are inside.
    const bool implied = std::all_of(c.begin(), c.end(), [&](const Folder& f) {
      return std::any_of(listed.begin(), listed.end(),
                         [&](const std::string& l) { return StrictlyBelow(f.dir, l); });
    });
    if (implied) continue;
    std::vector<std::string> paths;
    for (const Folder& f : c) {
      listed.push_back(f.dir);
      paths.push_back(Dos(f.dir));
    }
    std::sort(paths.begin(), paths.end());
    groups.push_back(paths);
  }
  return groups;
}

// Random trees: a few directories two or three deep, files of a small set of
// contents (some empty, some only once), whole subtrees copied, hard links.
void RandomTree(harness::TempTree& tree, std::mt19937& rng) {
  // Gives 0 to n-1, so n must not be zero. The mt19937 sequence is fixed by the C++ standard,
  // while the results of the library's distributions are not.
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  const std::vector<std::string> contents{"", "a", "bb", "ccc", "dddd", "eeeee"};
  std::vector<std::string> dirs{""};
  for (int d = 0; d < 6; ++d) {
    const std::string parent = dirs[pick(dirs.size())];
    const std::string dir = (parent.empty() ? "" : parent + "/") + "d" + std::to_string(d);
    tree.Dir(dir);
    dirs.push_back(dir);
  }
  int n = 0;
  // The counter is shared by files and links, so no name repeats in a directory; a repeated one
  // would overwrite a file or make create_hard_link fail.
  auto name = [&](const std::string& dir) {
    return (dir.empty() ? "" : dir + "/") + "f" + std::to_string(n++);
  };
  for (int f = 0; f < 9; ++f) {
    const std::string dir = dirs[pick(dirs.size())];
    // One file in six gets a text with its own number, such as "only3.", which no other file has
    // unless a subtree copy repeats it.
    const std::string text =
        pick(6) == 0 ? "only" + std::to_string(f) + "." : contents[pick(contents.size())];
    tree.File(name(dir), text);
  }
  // A copy of a subtree under another name, sometimes changed a little.
  for (int copies = 0; copies < 2; ++copies) {
    // Index 0 is the root, which is skipped because the copy is made inside it. The copied files
    // get new inodes and so count as real second copies.
    const std::string from = dirs[1 + pick(dirs.size() - 1)];
    const std::string to = "copy" + std::to_string(copies);
    fs::copy(tree.Abs(from), tree.Abs(to), fs::copy_options::recursive);
    if (pick(3) == 0) tree.File(to + "/extra", contents[pick(contents.size())]);
  }
  // Hard links, within a directory or across.
  std::vector<std::string> all;
  // Collected after the copying, so a link can also lead to a file in a copy. The links themselves
  // go to the original directories only.
  for (const auto& entry : fs::recursive_directory_iterator(tree.path()))
    if (entry.is_regular_file()) all.push_back(entry.path().string());
  for (int links = 0; links < 2 && !all.empty(); ++links) {
    const std::string& target = all[pick(all.size())];
    const std::string dir = dirs[pick(dirs.size())];
    fs::create_hard_link(target, tree.Abs(name(dir)));
  }
}

TEST(FolderGroups, AgreeWithTheDefinitionOnRandomTrees) {
  int withGroups = 0, nested = 0;
  for (unsigned seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    harness::TempTree tree;
    RandomTree(tree, rng);
    // Read from the disk before the session exists, by code that shares nothing with the search
    // under test.
    const Groups expected = Reference(tree.path());
    zuktest::Session session(tree, scan::ALIAS);
    Groups found = Found(session.catalog);
    // Groups of equal size may stand in either order.
    auto sorted = [](Groups g) {
      std::sort(g.begin(), g.end());
      return g;
    };
    // Only the order of the groups is made equal; within a group the paths must already come in
    // ascending order. The first seed that differs ends the test, and the trace names it.
    ASSERT_EQ(sorted(found), sorted(expected));
    withGroups += expected.empty() ? 0 : 1;
    // Counts trees with more than one group, whether or not their folders lie inside each other.
    nested += expected.size() > 1 ? 1 : 0;
  }
  // The trees must reach the cases that matter, not only lists without folders.
  EXPECT_GT(withGroups, 50);
  EXPECT_GT(nested, 10);
}

}  // namespace

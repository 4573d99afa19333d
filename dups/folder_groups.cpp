#include "dups/folder_groups.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "scan/group_runs.h"
#include "scan/records.h"
#include "scan/tables.h"

namespace dups {
namespace {

constexpr uint32_t kNone = UINT32_MAX;

// A strong 64-bit mix of a group number: summed over a tree's files, it gives a
// fingerprint that does not depend on the order of the files and, unlike a
// XOR, tells {x,x,x,y} from {x,y,y,y}. Equal fingerprints are only candidates.
uint64_t Mix(uint64_t value) {
  value += 0x9E3779B97F4A7C15ull;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

// The directory records in pool order: a parent is always recorded before its
// children, so a walk from the end visits every child before its parent.
struct Directories {
  std::vector<scan::Offset> offset;
  std::vector<uint32_t> parent;  // index, or kNone at a drive's root
  mutable size_t lastHit = 0;

  void Read() {
    for (size_t at = 0; at < scan::detail::PoolEnd();
         at += scan::detail::RecordBytes(static_cast<scan::Offset>(at))) {
      if (at != 0 && scan::detail::IsDirRecord(static_cast<scan::Offset>(at)))
        offset.push_back(static_cast<scan::Offset>(at));
    }
    parent.resize(offset.size());
    for (size_t i = 0; i < offset.size(); ++i) parent[i] = IndexOf(scan::DirParent(offset[i]));
  }
  // Files of one directory tend to follow each other, so the last answer is tried first.
  uint32_t IndexOf(scan::Offset dir) const {
    if (lastHit < offset.size() && offset[lastHit] == dir) return static_cast<uint32_t>(lastHit);
    const auto it = std::lower_bound(offset.begin(), offset.end(), dir);
    if (it == offset.end() || *it != dir) return kNone;
    lastHit = static_cast<size_t>(it - offset.begin());
    return static_cast<uint32_t>(lastHit);
  }
  size_t size() const { return offset.size(); }
};

uint64_t DeviceOf(scan::Offset file) { return scan::DirDevice(scan::FileDirectory(file)); }

// FileIndex positions of the files that belong to a group of two or more inodes
// (a group of one inode's names is one copy) and are not empty.
std::vector<bool> FilesInGroups(const scan::TableState& tables) {
  std::vector<bool> inGroup(tables.FileIndex.size());
  std::vector<std::pair<uint64_t, uint64_t>> inodes;
  scan::ForEachGroupRun(tables, [&](uint32_t first, uint32_t end) {
    inodes.clear();
    for (uint32_t line = first; line < end; ++line) {
      const scan::Offset file = tables.ListedFile(line);
      inodes.emplace_back(DeviceOf(file), scan::FileInode(file));
    }
    std::sort(inodes.begin(), inodes.end());
    const bool twoInodes = inodes.front() != inodes.back();
    if (twoInodes && scan::FileSize(tables.ListedFile(first)) > 0)
      for (uint32_t line = first; line < end; ++line) inGroup[tables.DuplicateList[line]] = true;
  });
  return inGroup;
}

// Positions of the files in groups that have other names: sorted so that the
// names of one inode stand together.
std::vector<uint32_t> SortedLinkedFiles(const scan::TableState& tables,
                                        const std::vector<bool>& inGroup) {
  std::vector<uint32_t> linked;
  for (uint32_t pos = 0; pos < inGroup.size(); ++pos)
    if (inGroup[pos] && scan::FileLinks(tables.FileIndex[pos]) > 1) linked.push_back(pos);
  auto key = [&tables](uint32_t pos) {
    const scan::Offset file = tables.FileIndex[pos];
    return std::pair(DeviceOf(file), scan::FileInode(file));
  };
  std::sort(linked.begin(), linked.end(),
            [&](uint32_t a, uint32_t b) { return std::pair(key(a), a) < std::pair(key(b), b); });
  return linked;
}

// Calls fn(first, end) for each run of names of one inode in `linked`.
template <class Fn>
void ForEachInode(const scan::TableState& tables, const std::vector<uint32_t>& linked, Fn fn) {
  auto same = [&tables](uint32_t a, uint32_t b) {
    const scan::Offset fa = tables.FileIndex[a], fb = tables.FileIndex[b];
    return scan::FileInode(fa) == scan::FileInode(fb) && DeviceOf(fa) == DeviceOf(fb);
  };
  for (size_t first = 0; first < linked.size();) {
    size_t end = first + 1;
    while (end < linked.size() && same(linked[first], linked[end])) ++end;
    fn(first, end);
    first = end;
  }
}

// Every directory's tree: fingerprint, non-empty files and bytes (each inode
// once), and files that are in no group.
struct Trees {
  std::vector<uint64_t> hash, bytes;
  std::vector<int32_t> files;
  std::vector<uint32_t> strays;

  explicit Trees(size_t dirs) : hash(dirs), bytes(dirs), files(dirs), strays(dirs) {}
  void Add(uint32_t dir, int32_t weight, scan::Offset file) {
    hash[dir] += static_cast<uint64_t>(weight) * Mix(scan::FileGroup(file));
    bytes[dir] += static_cast<uint64_t>(weight) * scan::FileSize(file);
    files[dir] += weight;
  }
};

// The names of one inode in several directories: the union of their paths to
// the root is a small tree, and giving each of its directories the weight 1
// minus its branches in that tree makes every directory's sum over its own tree
// exactly 1 wherever a name lies below it.
template <class Fn>
void WeighInode(const scan::TableState& tables, const Directories& dirs,
                std::vector<uint32_t>& stamp, uint32_t inode, const std::vector<uint32_t>& names,
                Fn add) {
  for (uint32_t pos : names) {
    uint32_t at = dirs.IndexOf(scan::FileDirectory(tables.FileIndex[pos]));
    if (at == kNone || stamp[at] == inode) continue;
    stamp[at] = inode;
    add(at, 1, pos);
    for (at = dirs.parent[at]; at != kNone; at = dirs.parent[at]) {
      if (stamp[at] == inode) {
        add(at, -1, pos);
        break;
      }
      stamp[at] = inode;
    }
  }
}

Trees SumTrees(const scan::TableState& tables, const Directories& dirs,
               const std::vector<bool>& inGroup, const std::vector<uint32_t>& linked) {
  Trees trees(dirs.size());
  for (uint32_t pos = 0; pos < inGroup.size(); ++pos) {
    const scan::Offset file = tables.FileIndex[pos];
    if (scan::FileSize(file) == 0) continue;
    const uint32_t at = dirs.IndexOf(scan::FileDirectory(file));
    if (at == kNone) continue;
    if (!inGroup[pos]) {
      ++trees.strays[at];
    } else if (scan::FileLinks(file) <= 1) {
      trees.Add(at, 1, file);
    }
  }
  std::vector<uint32_t> stamp(linked.empty() ? 0 : dirs.size(), 0);
  std::vector<uint32_t> names;
  uint32_t inode = 0;
  ForEachInode(tables, linked, [&](size_t first, size_t end) {
    names.assign(linked.begin() + static_cast<std::ptrdiff_t>(first),
                 linked.begin() + static_cast<std::ptrdiff_t>(end));
    WeighInode(tables, dirs, stamp, ++inode, names, [&](uint32_t at, int32_t weight, uint32_t pos) {
      trees.Add(at, weight, tables.FileIndex[pos]);
    });
  });
  for (size_t i = dirs.size(); i-- > 0;) {
    const uint32_t up = dirs.parent[i];
    if (up == kNone) continue;
    trees.hash[up] += trees.hash[i];
    trees.bytes[up] += trees.bytes[i];
    trees.files[up] += trees.files[i];
    trees.strays[up] += trees.strays[i];
  }
  return trees;
}

// Directories that share their fingerprint, file count and bytes with another:
// the only ones whose exact multisets are worth building.
std::vector<uint32_t> Candidates(const Trees& trees) {
  std::vector<uint32_t> whole;
  for (uint32_t i = 0; i < trees.files.size(); ++i)
    if (trees.strays[i] == 0 && trees.files[i] > 0) whole.push_back(i);
  auto key = [&](uint32_t i) { return std::tuple(trees.hash[i], trees.files[i], trees.bytes[i]); };
  std::sort(whole.begin(), whole.end(),
            [&](uint32_t a, uint32_t b) { return std::pair(key(a), a) < std::pair(key(b), b); });
  std::vector<uint32_t> candidates;
  for (size_t first = 0; first < whole.size();) {
    size_t end = first + 1;
    while (end < whole.size() && key(whole[end]) == key(whole[first])) ++end;
    if (end - first >= 2)
      candidates.insert(candidates.end(), whole.begin() + first, whole.begin() + end);
    first = end;
  }
  return candidates;
}

// One file of a candidate's tree: its group, and for a file with other names
// the number of its inode (0 for a file of one name), so that an inode counts
// once in each tree.
struct Member {
  uint32_t candidate, group, inode;
  bool operator<(const Member& o) const {
    return std::tie(candidate, group, inode) < std::tie(o.candidate, o.group, o.inode);
  }
  bool operator==(const Member& o) const {
    return candidate == o.candidate && group == o.group && inode == o.inode;
  }
};

// The exact multisets of the candidates: for each, its files sorted by group.
struct Multisets {
  std::vector<Member> members;
  std::vector<uint32_t> begin;  // members of candidate c: [begin[c], begin[c + 1])
};

Multisets BuildMultisets(const scan::TableState& tables, const Directories& dirs,
                         const std::vector<uint32_t>& candidates, const std::vector<bool>& inGroup,
                         const std::vector<uint32_t>& linked) {
  // The nearest candidate at or above each directory.
  std::vector<uint32_t> slot(dirs.size(), kNone);
  for (uint32_t c = 0; c < candidates.size(); ++c) slot[candidates[c]] = c;
  std::vector<uint32_t> nearest(dirs.size(), kNone);
  for (size_t i = 0; i < dirs.size(); ++i)
    nearest[i] = slot[i] != kNone          ? static_cast<uint32_t>(i)
                 : dirs.parent[i] != kNone ? nearest[dirs.parent[i]]
                                           : kNone;
  // Two rounds over the same files: the first counts, so the second fills a
  // block of exactly the size needed (no growth by copying at the peak).
  auto visit = [&](auto&& emit) {
    auto up = [&](uint32_t at, scan::Offset file, uint32_t inode) {
      for (uint32_t c = nearest[at]; c != kNone;
           c = dirs.parent[c] != kNone ? nearest[dirs.parent[c]] : kNone)
        emit(Member{slot[c], scan::FileGroup(file), inode});
    };
    for (uint32_t pos = 0; pos < inGroup.size(); ++pos) {
      const scan::Offset file = tables.FileIndex[pos];
      if (!inGroup[pos] || scan::FileLinks(file) > 1) continue;
      const uint32_t at = dirs.IndexOf(scan::FileDirectory(file));
      if (at != kNone && nearest[at] != kNone) up(at, file, 0);
    }
    uint32_t inode = 0;
    ForEachInode(tables, linked, [&](size_t first, size_t end) {
      ++inode;
      for (size_t k = first; k < end; ++k) {
        const scan::Offset file = tables.FileIndex[linked[k]];
        const uint32_t at = dirs.IndexOf(scan::FileDirectory(file));
        if (at != kNone && nearest[at] != kNone) up(at, file, inode);
      }
    });
  };
  size_t count = 0;
  visit([&](const Member&) { ++count; });
  Multisets sets;
  sets.members.reserve(count);
  visit([&](const Member& m) { sets.members.push_back(m); });
  std::sort(sets.members.begin(), sets.members.end());
  sets.members.erase(
      std::unique(sets.members.begin(), sets.members.end(),
                  [](const Member& a, const Member& b) { return a == b && a.inode != 0; }),
      sets.members.end());
  sets.begin.assign(candidates.size() + 1, 0);
  size_t at = 0;
  for (uint32_t c = 0; c <= candidates.size(); ++c) {
    while (at < sets.members.size() && sets.members[at].candidate < c) ++at;
    sets.begin[c] = static_cast<uint32_t>(at);
  }
  return sets;
}

bool SameMultiset(const Multisets& sets, uint32_t a, uint32_t b) {
  const auto* x = sets.members.data();
  const uint32_t an = sets.begin[a + 1] - sets.begin[a], bn = sets.begin[b + 1] - sets.begin[b];
  if (an != bn) return false;
  for (uint32_t k = 0; k < an; ++k)
    if (x[sets.begin[a] + k].group != x[sets.begin[b] + k].group) return false;
  return true;
}

// Both trees hold the very same inodes: one copy under two names.
bool SameInodes(const Multisets& sets, uint32_t a, uint32_t b) {
  const auto* x = sets.members.data();
  for (uint32_t k = 0; k < sets.begin[a + 1] - sets.begin[a]; ++k) {
    const Member& ma = x[sets.begin[a] + k];
    const Member& mb = x[sets.begin[b] + k];
    if (ma.inode == 0 || ma.group != mb.group || ma.inode != mb.inode) return false;
  }
  return true;
}

struct Class {
  uint64_t bytes;
  int32_t files;
  std::vector<uint32_t> dirs;  // directory indexes
};

bool HasAncestorIn(const Directories& dirs, uint32_t dir, const std::vector<uint32_t>& sorted) {
  for (uint32_t at = dirs.parent[dir]; at != kNone; at = dirs.parent[at])
    if (std::binary_search(sorted.begin(), sorted.end(), at)) return true;
  return false;
}

// Equal candidates of one fingerprint split into exact classes; within a class
// a folder inside another one of it holds the same files and is left out; a
// class needs two folders that are not one copy of the same inodes.
void SplitRun(const Directories& dirs, const Trees& trees, const Multisets& sets,
              const std::vector<uint32_t>& candidates, size_t first, size_t end,
              std::vector<Class>& classes) {
  std::vector<std::vector<uint32_t>> split;  // candidate slots
  for (size_t c = first; c < end; ++c) {
    const auto same = std::find_if(split.begin(), split.end(), [&](const std::vector<uint32_t>& s) {
      return SameMultiset(sets, s.front(), static_cast<uint32_t>(c));
    });
    if (same != split.end()) {
      same->push_back(static_cast<uint32_t>(c));
    } else {
      split.push_back({static_cast<uint32_t>(c)});
    }
  }
  for (const std::vector<uint32_t>& slots : split) {
    std::vector<uint32_t> all;
    for (uint32_t s : slots) all.push_back(candidates[s]);
    std::sort(all.begin(), all.end());
    std::vector<uint32_t> kept;
    for (uint32_t s : slots)
      if (!HasAncestorIn(dirs, candidates[s], all)) kept.push_back(s);
    const bool twoCopies = std::any_of(
        kept.begin(), kept.end(), [&](uint32_t s) { return !SameInodes(sets, kept.front(), s); });
    if (kept.size() < 2 || !twoCopies) continue;
    Class cls{trees.bytes[candidates[kept.front()]], trees.files[candidates[kept.front()]], {}};
    for (uint32_t s : kept) cls.dirs.push_back(candidates[s]);
    classes.push_back(std::move(cls));
  }
}

// Largest first; a class all of whose folders lie in folders already listed is
// implied by them. A folder's ancestors hold more bytes, so they come first.
FolderGroups Outermost(const Directories& dirs, std::vector<Class>& classes) {
  std::sort(classes.begin(), classes.end(), [](const Class& a, const Class& b) {
    if (a.bytes != b.bytes) return a.bytes > b.bytes;
    if (a.files != b.files) return a.files > b.files;
    return a.dirs < b.dirs;
  });
  std::vector<bool> listed(dirs.size());
  auto inside = [&](uint32_t dir) {
    for (uint32_t at = dirs.parent[dir]; at != kNone; at = dirs.parent[at])
      if (listed[at]) return true;
    return false;
  };
  FolderGroups out;
  for (const Class& cls : classes) {
    if (std::all_of(cls.dirs.begin(), cls.dirs.end(), inside)) continue;
    FolderGroup group;
    group.number = static_cast<uint32_t>(out.groups.size() + 1);
    group.bytes = cls.bytes;
    group.files = static_cast<uint32_t>(cls.files);
    group.first = static_cast<uint32_t>(out.folders.size());
    group.count = static_cast<uint32_t>(cls.dirs.size());
    std::vector<std::pair<std::string, scan::Offset>> byPath;
    for (uint32_t dir : cls.dirs) {
      listed[dir] = true;
      byPath.emplace_back(scan::DirectoryPath(dirs.offset[dir]), dirs.offset[dir]);
    }
    std::sort(byPath.begin(), byPath.end());
    for (const auto& [path, dir] : byPath) out.folders.push_back(dir);
    out.groups.push_back(group);
  }
  return out;
}

// For every listed folder, the list lines of the files below it: one pass over
// the list, each file's directory chain climbed through the listed ones only.
void FindListedLines(const scan::TableState& tables, const Directories& dirs, FolderGroups& out) {
  std::vector<uint32_t> folderOf(dirs.size(), kNone);
  for (uint32_t f = 0; f < out.folders.size(); ++f) folderOf[dirs.IndexOf(out.folders[f])] = f;
  std::vector<uint32_t> nearest(dirs.size(), kNone);
  for (size_t i = 0; i < dirs.size(); ++i)
    nearest[i] = folderOf[i] != kNone      ? static_cast<uint32_t>(i)
                 : dirs.parent[i] != kNone ? nearest[dirs.parent[i]]
                                           : kNone;
  // Counted first, then filled in line order: each folder's lines come out ascending.
  auto visit = [&](auto&& fn) {
    for (uint32_t line = 0; line < tables.DuplicateCount; ++line) {
      const uint32_t at = dirs.IndexOf(scan::FileDirectory(tables.ListedFile(line)));
      if (at == kNone) continue;
      for (uint32_t d = nearest[at]; d != kNone;
           d = dirs.parent[d] != kNone ? nearest[dirs.parent[d]] : kNone)
        fn(folderOf[d], line);
    }
  };
  out.linesBegin.assign(out.folders.size() + 1, 0);
  visit([&](uint32_t folder, uint32_t) { ++out.linesBegin[folder + 1]; });
  for (size_t f = 0; f < out.folders.size(); ++f) out.linesBegin[f + 1] += out.linesBegin[f];
  out.lines.resize(out.linesBegin.back());
  std::vector<uint32_t> next(out.linesBegin.begin(), out.linesBegin.end() - 1);
  visit([&](uint32_t folder, uint32_t line) { out.lines[next[folder]++] = line; });
}

}  // namespace

FolderGroups FindDuplicateFolders(const scan::TableState& tables) {
  if (!tables.ListedByContents || tables.DuplicateCount == 0 || !tables.FileIndexExists) return {};
  Directories dirs;
  dirs.Read();
  const std::vector<bool> inGroup = FilesInGroups(tables);
  const std::vector<uint32_t> linked = SortedLinkedFiles(tables, inGroup);
  std::vector<Class> classes;
  {
    const Trees trees = SumTrees(tables, dirs, inGroup, linked);
    const std::vector<uint32_t> candidates = Candidates(trees);
    if (candidates.empty()) return {};
    const Multisets sets = BuildMultisets(tables, dirs, candidates, inGroup, linked);
    auto key = [&](uint32_t c) {
      const uint32_t d = candidates[c];
      return std::tuple(trees.hash[d], trees.files[d], trees.bytes[d]);
    };
    for (size_t first = 0; first < candidates.size();) {
      size_t end = first + 1;
      while (end < candidates.size() &&
             key(static_cast<uint32_t>(end)) == key(static_cast<uint32_t>(first)))
        ++end;
      SplitRun(dirs, trees, sets, candidates, first, end, classes);
      first = end;
    }
  }
  FolderGroups out = Outermost(dirs, classes);
  FindListedLines(tables, dirs, out);
  return out;
}

}  // namespace dups

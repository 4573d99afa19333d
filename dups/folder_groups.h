#pragma once
// Duplicate folders: directories whose trees hold the same multiset of file
// contents, found from the groups of a pass by contents.
//
// Two directories are equal when the multisets of the contents of every file
// below them are equal, names and layout ignored. Every file counts once per
// inode (hard links are one copy), empty files count not at all, and a
// directory holding a non-empty file that is in no group of two or more inodes
// equals nothing. A directory with no non-empty file equals nothing either.
// Only the outermost equal folders are listed: a group whose every folder lies
// inside a folder of a larger listed group says nothing new.
#include <cstdint>
#include <vector>

#include "scan/catalog.h"
#include "scan/tables.h"

namespace dups {

struct FolderGroup {
  uint32_t number = 0;  // 1, 2, ... in the order of the list
  uint64_t bytes = 0;   // bytes of one folder's files, each inode once
  uint32_t files = 0;   // non-empty files of one folder, each inode once
  uint32_t first = 0;   // its folders: FolderGroups::folders[first, first + count)
  uint32_t count = 0;
};

struct FolderGroups {
  std::vector<FolderGroup> groups;    // largest first
  std::vector<scan::Offset> folders;  // directory records, each group's by path
  // The duplicate-list lines of the files below folders[i] (empty ones too):
  // lines[linesBegin[i], linesBegin[i + 1]), ascending.
  std::vector<uint32_t> lines;
  std::vector<uint32_t> linesBegin;
};

// The duplicate folders of the listed groups; none unless the list was built by
// contents. Every match is confirmed on the exact multisets, never on a hash.
FolderGroups FindDuplicateFolders(const scan::TableState& tables);

}  // namespace dups

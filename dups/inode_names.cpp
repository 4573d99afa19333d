#include "dups/inode_names.h"

#include <algorithm>
#include <tuple>

namespace dups {

namespace {

uint64_t DeviceOf(scan::Offset file) { return scan::DirDevice(scan::FileDirectory(file)); }

bool MayShare(scan::Offset file) { return scan::FileLinks(file) > 1; }

}  // namespace

bool SameInode(scan::Offset a, scan::Offset b) {
  return scan::FileInode(a) == scan::FileInode(b) && DeviceOf(a) == DeviceOf(b);
}

bool FurtherName(uint32_t line) {
  const scan::Offset file = scan::ListedFile(line);
  if (!MayShare(file)) return false;
  const uint32_t group = scan::FileGroup(file);
  const uint64_t inode = scan::FileInode(file);
  // The inode number first: it rules out nearly every line of a long group.
  for (uint32_t at = line; at-- > 0;) {
    const scan::Offset earlier = scan::ListedFile(at);
    if (scan::FileGroup(earlier) != group) return false;
    if (scan::FileInode(earlier) == inode && MayShare(earlier) && SameInode(earlier, file))
      return true;
  }
  return false;
}

void FurtherNames(uint32_t first, uint32_t end, std::vector<uint32_t>& lines) {
  lines.clear();
  struct Name {
    uint64_t device, inode;
    uint32_t line;
  };
  std::vector<Name> names;
  for (uint32_t line = first; line < end; ++line) {
    const scan::Offset file = scan::ListedFile(line);
    if (MayShare(file)) names.push_back({DeviceOf(file), scan::FileInode(file), line});
  }
  if (names.size() < 2) return;
  std::sort(names.begin(), names.end(), [](const Name& a, const Name& b) {
    return std::tie(a.device, a.inode, a.line) < std::tie(b.device, b.inode, b.line);
  });
  for (size_t k = 1; k < names.size(); ++k)
    if (names[k].device == names[k - 1].device && names[k].inode == names[k - 1].inode)
      lines.push_back(names[k].line);
  std::sort(lines.begin(), lines.end());
}

}  // namespace dups

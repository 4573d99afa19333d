/*
 * Finds the files of a duplicate group that are hard links to an inode already met earlier in the
 * group. One query walks back from a single line, while the range queries share one sort and
 * differ only in how a position yields its record. Both ways consider only records with a link
 * count above one.
 */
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

bool FurtherName(const scan::TableState& tables, uint32_t line) {
  const scan::Offset file = tables.ListedFile(line);
  if (!MayShare(file)) return false;
  const uint32_t group = scan::FileGroup(file);
  const uint64_t inode = scan::FileInode(file);
  // The inode number first: it rules out nearly every line of a long group.
  for (uint32_t at = line; at-- > 0;) {
    const scan::Offset earlier = tables.ListedFile(at);
    // Relies on a group's lines standing together: the first line of another group ends the
    // search.
    if (scan::FileGroup(earlier) != group) return false;
    if (scan::FileInode(earlier) == inode && MayShare(earlier) && SameInode(earlier, file))
      return true;
  }
  return false;
}

namespace {

// The further names among files fileAt(first) .. fileAt(end - 1) of one group,
// as ascending numbers in that range.
template <class FileAt>
void CollectFurtherNames(uint32_t first, uint32_t end, FileAt fileAt, std::vector<uint32_t>& out) {
  out.clear();
  struct Name {
    uint64_t device, inode;
    uint32_t at;
  };
  std::vector<Name> names;
  for (uint32_t at = first; at < end; ++at) {
    const scan::Offset file = fileAt(at);
    if (MayShare(file)) names.push_back({DeviceOf(file), scan::FileInode(file), at});
  }
  if (names.size() < 2) return;
  std::sort(names.begin(), names.end(), [](const Name& a, const Name& b) {
    return std::tie(a.device, a.inode, a.at) < std::tie(b.device, b.inode, b.at);
  });
  // Equal device and inode now stand together, lowest position first, so each entry after the
  // first of a run is a further name: positions 3, 5 and 9 of one inode give 5 and 9.
  for (size_t k = 1; k < names.size(); ++k)
    if (names[k].device == names[k - 1].device && names[k].inode == names[k - 1].inode)
      out.push_back(names[k].at);
  // Positions were collected in device and inode order, so they need sorting again to ascend.
  std::sort(out.begin(), out.end());
}

}  // namespace

void FurtherNames(const scan::TableState& tables, uint32_t first, uint32_t end,
                  std::vector<uint32_t>& lines) {
  CollectFurtherNames(
      first, end, [&tables](uint32_t line) { return tables.ListedFile(line); }, lines);
}

void FurtherNames(std::span<const scan::Offset> files, std::vector<uint32_t>& at) {
  CollectFurtherNames(
      0, static_cast<uint32_t>(files.size()), [&](uint32_t i) { return files[i]; }, at);
}

}  // namespace dups

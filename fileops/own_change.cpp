/*
 * Absorb first refreshes the record of the changed file. If that record showed more than one name
 * before the change, the other listed records of its inode follow. They are found in a sorted
 * table that the first such call builds and later calls reuse; when memory for it runs out, each
 * call walks the whole list instead.
 */
#include "fileops/own_change.h"

#include <algorithm>
#include <new>

#include "host/system.h"
#include "scan/run_flags.h"

namespace fileops {
namespace {

bool SameRecordedFigures(const host::FileIdentity& a, const host::FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size && a.mtimeNs == b.mtimeNs &&
         a.ctimeNs == b.ctimeNs;
}

void Refresh(scan::Offset file, const host::FileIdentity& before) {
  const host::FileIdentity recorded = scan::FileIdentityOf(file);
  if (!SameRecordedFigures(recorded, before)) return;
  int64_t ctimeNs = 0;
  uint32_t links = 1;
  // A name that is gone is no error of the command that removed it.
  const int diskError = host::DiskErrorFlag;
  // When the look at the name fails, the record keeps its old figures.
  if (host::FiguresAfterOwnChange(scan::FileHostPath(file), recorded, ctimeNs, links))
    scan::RefreshFileChange(file, ctimeNs, links);
  host::DiskErrorFlag = diskError;
}

}  // namespace

void OwnChanges::Absorb(scan::Offset file, const host::FileIdentity& before) {
  // Read before Refresh, which may lower the count: with two names and one just unlinked, a later
  // reading could give 1 and the other name would be skipped.
  const bool hadOtherNames = scan::FileLinks(file) > 1;
  Refresh(file, before);
  if (!hadOtherNames) return;
  if (!indexed_ && !unindexed_) {
    try {
      for (uint32_t line = 0; line < scan::Tables.DuplicateCount; ++line) {
        const scan::Offset listed = scan::ListedFile(line);
        if (scan::FileLinks(listed) > 1) shared_.emplace_back(scan::FileInode(listed), listed);
      }
      // A filter's hidden groups hold names of such inodes too (NAME mode).
      for (const scan::Offset listed : setAside_)
        if (scan::FileLinks(listed) > 1) shared_.emplace_back(scan::FileInode(listed), listed);
      std::sort(shared_.begin(), shared_.end());
      indexed_ = true;
    } catch (const std::bad_alloc&) {
      // Drops a half-filled table, which would miss names if it were searched.
      shared_ = {};
      unindexed_ = true;  // every listed record is looked at instead
    }
  }
  if (unindexed_) {
    for (uint32_t line = 0; line < scan::Tables.DuplicateCount; ++line) {
      const scan::Offset listed = scan::ListedFile(line);
      if (listed != file && scan::FileInode(listed) == before.inode) Refresh(listed, before);
    }
    for (const scan::Offset listed : setAside_)
      if (listed != file && scan::FileInode(listed) == before.inode) Refresh(listed, before);
    return;
  }
  // Offset 0 sorts before any other offset of the same inode, so the search lands on the inode's
  // first entry.
  auto at = std::lower_bound(shared_.begin(), shared_.end(), std::make_pair(before.inode, 0u));
  // Only inode numbers are compared here; Refresh also compares the device, so an equal number on
  // another file system changes nothing.
  for (; at != shared_.end() && at->first == before.inode; ++at)
    if (at->second != file) Refresh(at->second, before);
}

}  // namespace fileops

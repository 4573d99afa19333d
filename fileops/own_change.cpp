#include "fileops/own_change.h"

#include <cstdint>

#include "platform/system.h"

namespace fileops {
namespace {

bool SameRecordedFigures(const platform::FileIdentity& a, const platform::FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size && a.mtimeNs == b.mtimeNs &&
         a.ctimeNs == b.ctimeNs;
}

void Refresh(scan::Offset file, const platform::FileIdentity& before) {
  const platform::FileIdentity recorded = scan::FileIdentityOf(file);
  if (!SameRecordedFigures(recorded, before)) return;
  int64_t ctimeNs = 0;
  uint32_t links = 1;
  // A name that is gone is no error of the command that removed it.
  const int diskError = platform::DiskErrorFlag;
  if (platform::FiguresAfterOwnChange(scan::FileHostPath(file), recorded, ctimeNs, links))
    scan::RefreshFileChange(file, ctimeNs, links);
  platform::DiskErrorFlag = diskError;
}

}  // namespace

void AbsorbOwnChange(scan::Offset file, const platform::FileIdentity& before) {
  // Names of one inode are found by their records; a file the scan saw with one
  // name has no other listed record to share its inode.
  if (scan::FileLinks(file) <= 1) {
    Refresh(file, before);
    return;
  }
  for (uint32_t line = 0; line < scan::DuplicateCount; ++line) {
    const scan::Offset listed = scan::ListedFile(line);
    if (scan::FileInode(listed) == before.inode) Refresh(listed, before);
  }
}

}  // namespace fileops

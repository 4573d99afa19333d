#pragma once
// The program's own changes to an inode that stays listed. Unlinking, linking
// or moving a name changes the inode's change time, which the checks before a
// delete or a link compare: the records of that inode take the new figures, so
// the next command on another of its names does not take the program's own
// work for a change by someone else.
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "host/files.h"
#include "scan/tables.h"

namespace fileops {

// One per command that deletes, links or moves files.
class OwnChanges {
 public:
  // `setAside`: the records of the groups a filter set aside, listed too.
  explicit OwnChanges(std::span<const scan::Offset> setAside) : setAside_(setAside) {}

  // `file` was just unlinked, linked to or moved by the program, after a check
  // that its inode still matched `before` (the record as it was then). The
  // record itself and every listed record of that inode that agreed with
  // `before` take the inode's change time and link count from a fresh look at
  // its own name. A record that held other figures already keeps them, so a
  // change by someone else before the program's stays caught.
  void Absorb(scan::Offset file, const host::FileIdentity& before);

 private:
  // Listed records the scan saw with more than one name, by inode: only they
  // can share an inode with another listed record. Made at the first need.
  std::vector<std::pair<uint64_t, scan::Offset>> shared_;
  bool indexed_ = false, unindexed_ = false;
  std::span<const scan::Offset> setAside_;
};

}  // namespace fileops

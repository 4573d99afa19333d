#pragma once
// The program's own changes to an inode that stays listed. Unlinking, linking
// or moving a name changes the inode's change time, which the checks before a
// delete or a link compare: the records of that inode take the new figures, so
// the next command on another of its names does not take the program's own
// work for a change by someone else.
#include "platform/host.h"
#include "scan/tables.h"

namespace fileops {

// `file` was just unlinked, linked to or moved by the program, after a check
// that its inode still matched `before` (the record as it was then). Every
// listed record of that inode (only `file` itself when the scan saw a single
// name) that agreed with `before` takes the inode's change time and link count
// from a fresh look at its own name. A record that held other figures already
// keeps them, so a change by someone else before the program's stays caught.
void AbsorbOwnChange(scan::Offset file, const platform::FileIdentity& before);

}  // namespace fileops

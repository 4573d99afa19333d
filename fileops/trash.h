#pragma once
// F8 with --trash: files go to the desktop trash instead of being unlinked.
#include "host/files.h"
#include "host/reclaim.h"
#include "scan/tables.h"

namespace fileops {

// One per command that moves files into the trash: why the last move failed,
// and how many files stayed (and found no trash), for the command's message.
struct TrashTally {
  host::TrashOutcome lastFailure = host::TrashOutcome::Failed;
  int leftInPlace = 0, withoutTrash = 0;
};

// Moves a listed file to the trash after the same checks as a delete; the
// outcome in a delete's terms (Deleted when it went).
host::DeleteOutcome TrashListedFile(scan::Offset file, TrashTally& tally);
// After a batch: how many tagged files are still in place, and how many of
// them found no trash.
void ShowTrashLeftovers(const TrashTally& tally);
// Why the last file that failed (DeleteOutcome::Failed) did not go to the trash.
const char* TrashFailureText(const TrashTally& tally);

}  // namespace fileops

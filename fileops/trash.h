#pragma once
// F8 with --trash: files go to the desktop trash instead of being unlinked.
#include "host/files.h"
#include "scan/tables.h"

namespace fileops {

// Moves a listed file to the trash after the same checks as a delete; the
// outcome in a delete's terms (Deleted when it went).
host::DeleteOutcome TrashListedFile(scan::Offset file);
// After a batch: how many tagged files are still in place, and how many of
// them found no trash.
void ShowTrashLeftovers();
// Starts a batch with nothing counted: a single move refused before it is no leftover of it.
void ForgetTrashLeftovers();
// Why the last file that failed (DeleteOutcome::Failed) did not go to the trash.
const char* TrashFailureText();

}  // namespace fileops

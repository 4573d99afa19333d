/*
 * Moves one file at a time to the trash, handing over the identity recorded for it, and restates
 * the result as a delete's outcome. Details a delete has no word for collect in the tally, from
 * which the two message functions take their text.
 */
#include "fileops/trash.h"

#include <string>

#include "host/files.h"
#include "host/reclaim.h"
#include "ui/messages.h"

namespace fileops {

host::DeleteOutcome TrashListedFile(scan::Offset file, TrashTally& tally) {
  using host::DeleteOutcome;
  using host::TrashOutcome;
  const TrashOutcome outcome =
      host::MoveToTrash(scan::FileHostPath(file), scan::FileIdentityOf(file));
  if (outcome != TrashOutcome::Trashed) {
    tally.lastFailure = outcome;
    ++tally.leftInPlace;
  }
  // Counted in leftInPlace as well, so this is a part of that number and not an addition to it.
  if (outcome == TrashOutcome::NoTrash) ++tally.withoutTrash;
  switch (outcome) {
    case TrashOutcome::Trashed:
      return DeleteOutcome::Deleted;
    case TrashOutcome::Changed:
      return DeleteOutcome::Changed;
    case TrashOutcome::Protected:
      return DeleteOutcome::Protected;
    default:
      // NoTrash ends here too; only tally.lastFailure still tells it from other failures.
      return DeleteOutcome::Failed;
  }
}

void ShowTrashLeftovers(const TrashTally& tally) {
  if (tally.leftInPlace == 0) return;
  std::string text = std::to_string(tally.leftInPlace) +
                     (tally.leftInPlace == 1 ? " tagged file" : " tagged files") + " left in place";
  if (tally.withoutTrash > 0)
    text += " (" + std::to_string(tally.withoutTrash) + " with no trash on their file system)";
  ui::ShowMessage(text);
}

// Reflects the latest failure only, so it has to be asked before another file fails.
const char* TrashFailureText(const TrashTally& tally) {
  return tally.lastFailure == host::TrashOutcome::NoTrash
             ? "No trash on this file system: file left in place"
             : "Move to trash failed: file left in place";
}

}  // namespace fileops

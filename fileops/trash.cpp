#include "fileops/trash.h"

#include "platform/reclaim.h"

namespace fileops {
namespace {

// Why the last move into the trash failed, for the message after it.
platform::TrashOutcome lastFailure = platform::TrashOutcome::Failed;

}  // namespace

platform::DeleteOutcome TrashListedFile(scan::Offset file) {
  using platform::DeleteOutcome;
  using platform::TrashOutcome;
  const TrashOutcome outcome =
      platform::MoveToTrash(scan::FileHostPath(file), scan::FileIdentityOf(file));
  lastFailure = outcome;
  switch (outcome) {
    case TrashOutcome::Trashed:
      return DeleteOutcome::Deleted;
    case TrashOutcome::Changed:
      return DeleteOutcome::Changed;
    case TrashOutcome::Protected:
      return DeleteOutcome::Protected;
    default:
      return DeleteOutcome::Failed;
  }
}

const char* TrashFailureText() {
  return lastFailure == platform::TrashOutcome::NoTrash
             ? "No trash on this file system: file left in place"
             : "Move to trash failed: file left in place";
}

}  // namespace fileops

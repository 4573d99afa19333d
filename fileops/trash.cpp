#include "fileops/trash.h"

#include <string>

#include "host/files.h"
#include "host/reclaim.h"
#include "ui/messages.h"

namespace fileops {
namespace {

// Why the last move into the trash failed, for the message after it, and how
// many files stayed (and found no trash) since the last message told them.
host::TrashOutcome lastFailure = host::TrashOutcome::Failed;
int leftInPlace = 0, withoutTrash = 0;

}  // namespace

host::DeleteOutcome TrashListedFile(scan::Offset file) {
  using host::DeleteOutcome;
  using host::TrashOutcome;
  const TrashOutcome outcome =
      host::MoveToTrash(scan::FileHostPath(file), scan::FileIdentityOf(file));
  if (outcome != TrashOutcome::Trashed) {
    lastFailure = outcome;
    ++leftInPlace;
  }
  if (outcome == TrashOutcome::NoTrash) ++withoutTrash;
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

void ForgetTrashLeftovers() { leftInPlace = withoutTrash = 0; }

void ShowTrashLeftovers() {
  if (leftInPlace > 0) {
    std::string text = std::to_string(leftInPlace) +
                       (leftInPlace == 1 ? " tagged file" : " tagged files") + " left in place";
    if (withoutTrash > 0)
      text += " (" + std::to_string(withoutTrash) + " with no trash on their file system)";
    ui::ShowMessage(text);
  }
  leftInPlace = withoutTrash = 0;
}

const char* TrashFailureText() {
  leftInPlace = withoutTrash = 0;
  return lastFailure == host::TrashOutcome::NoTrash
             ? "No trash on this file system: file left in place"
             : "Move to trash failed: file left in place";
}

}  // namespace fileops

#include "fileops/delete.h"

#include <algorithm>
#include <string>
#include <vector>

#include "fileops/list_upkeep.h"
#include "fileops/own_change.h"
#include "fileops/reclaim_settings.h"
#include "fileops/trash.h"
#include "platform/host_files.h"
#include "platform/state.h"
#include "platform/system.h"
#include "platform/winkit.h"
#include "scan/protected_dirs.h"
#include "scan/tables.h"
#include "ui/drive_stats.h"
#include "ui/list_window.h"
#include "ui/messages.h"
#include "ui/screen.h"
#include "ui/status_panel.h"

namespace fileops {
namespace {

constexpr const char* kEmptyList = "No duplicate files in list.  Function cancelled.";

int ListLength() { return static_cast<int>(scan::Tables.DuplicateCount); }

bool IsYes(uint16_t key) { return key == 'Y' || key == 'y'; }

}  // namespace

void ShowFileDirectory(scan::Offset file) {
  ui::ShowPathField(scan::DirectoryPath(scan::FileDirectory(file)));
}

void UpdateStatusPanel() {
  ui::ShowCounter(scan::Count::Files, scan::Tables.FileCount);
  ui::ShowCounter(scan::Count::Duplicates, scan::Tables.DuplicateCount);
  ui::ShowDriveStatistics();
}

// Rewrites the page after the list got shorter and keeps the cursor bar on a line.
void RedrawShortenedList() {
  const int rows = ui::ListRows();
  ui::ClearListWindow();
  if (ui::ListView.TopLine + rows > ListLength()) ui::ListView.TopLine = ListLength() - rows;
  if (ui::ListView.TopLine < 0) ui::ListView.TopLine = 0;
  for (int line = ui::ListView.TopLine; line < ui::ListView.TopLine + rows && line < ListLength();
       ++line)
    ui::WriteListLine(line, line - ui::ListView.TopLine, 1);
  if (ui::ListView.TopLine + ui::ListView.CursorRow >= ListLength())
    ui::ListView.CursorRow = ListLength() > 0 ? ListLength() - ui::ListView.TopLine - 1 : 0;
  ui::ListView.CurrentLine = ui::ListView.TopLine + ui::ListView.CursorRow;
}

namespace {

// The refusals before the question, as the file stands now; nullptr when it may go.
const char* RefusalBeforeQuestion(const platform::HostPath& path, bool protectedFile) {
  platform::Run.DiskErrorFlag = 0;
  const int attributes = platform::FileAttributesOf(path);
  if (attributes < 0) return "File does not exist";
  if (attributes & 0x01) return "File is write protected";
  if (protectedFile) return kProtectedRefusal;
  return nullptr;
}

const char* DeleteFailureText(platform::DeleteOutcome outcome) {
  switch (outcome) {
    case platform::DeleteOutcome::Changed:
      return "File has changed since the scan";
    case platform::DeleteOutcome::Protected:
      return "File is write protected";
    default:
      return "File delete request failed";
  }
}

platform::DeleteOutcome DeleteListedFile(scan::Offset file, OwnChanges& changes) {
  platform::Run.DiskErrorFlag = 0;
  if (scan::FileProtected(file)) return platform::DeleteOutcome::Protected;
  const platform::FileIdentity identity = scan::FileIdentityOf(file);
  const platform::DeleteOutcome outcome =
      Reclaim.trash ? TrashListedFile(file)
                    : platform::DeleteChecked(scan::FileHostPath(file), identity);
  // Other listed names of the inode saw its change time move with this one gone.
  if (outcome == platform::DeleteOutcome::Deleted) changes.Absorb(file, identity);
  return outcome;
}

// In a group by contents the last-but-one copy goes only while the one copy left
// is still the file that was compared, so a delete never removes the only intact
// copy of the bytes. `gone` (ascending) holds lines already deleted in this pass.
bool OtherCopyIntact(uint32_t line, const std::vector<uint32_t>& gone) {
  if (!scan::Tables.ListedByContents) return true;
  const uint32_t group = scan::FileGroup(scan::ListedFile(line));
  int left = 0;
  scan::Offset other = 0;
  auto count = [&](uint32_t at) {
    if (std::binary_search(gone.begin(), gone.end(), at)) return;
    ++left;
    other = scan::ListedFile(at);
  };
  // A group's lines stand together in the list.
  for (uint32_t at = line; at-- > 0 && scan::FileGroup(scan::ListedFile(at)) == group;) count(at);
  for (uint32_t at = line + 1;
       at < scan::Tables.DuplicateCount && scan::FileGroup(scan::ListedFile(at)) == group; ++at)
    count(at);
  if (left != 1) return true;
  platform::Run.DiskErrorFlag = 0;
  return platform::StillSameFile(scan::FileHostPath(other), scan::FileIdentityOf(other));
}

// Tries every tagged file once, in list order; returns the lines whose file went.
std::vector<uint32_t> DeleteTaggedFromDisk() {
  std::vector<uint32_t> deleted;
  OwnChanges changes;
  for (uint32_t line = 0; line < scan::Tables.DuplicateCount; ++line) {
    const scan::Offset file = scan::ListedFile(line);
    if (!scan::FileTagged(file)) continue;
    ShowFileDirectory(file);
    if (!OtherCopyIntact(line, deleted)) continue;
    if (DeleteListedFile(file, changes) == platform::DeleteOutcome::Deleted)
      deleted.push_back(line);
  }
  return deleted;
}

}  // namespace

int ToggleTag() {
  if (scan::Tables.DuplicateCount == 0 || ui::ListView.CurrentLine < 0 ||
      ui::ListView.CurrentLine >= ListLength()) {
    ui::ShowError(kEmptyList);
    return 0;
  }
  const scan::Offset file = scan::ListedFile(ui::ListView.CurrentLine);
  if (scan::FileProtected(file)) {
    platform::Beep(2000);
    return 0;
  }
  const bool tagged = !scan::FileTagged(file);
  scan::SetFileTagged(file, tagged);
  scan::Tables.TaggedCount += tagged ? 1 : -1;
  return 1;
}

int UntagAll() {
  if (scan::Tables.DuplicateCount == 0) {
    ui::ShowError(kEmptyList);
    return 0;
  }
  if (scan::Tables.TaggedCount == 0) {
    ui::ShowError("No files have been tagged.  Function cancelled.");
    return 0;
  }
  for (uint32_t line = 0; line < scan::Tables.DuplicateCount; ++line)
    scan::SetFileTagged(scan::ListedFile(line), false);
  scan::Tables.TaggedCount = 0;
  ui::RedrawList();
  return 1;
}

int DeleteCurrentFile() {
  ui::ForgetMark();  // the mark never survives F8
  if (ui::ListView.CurrentLine < 0 || ui::ListView.CurrentLine >= ListLength()) return 0;
  const scan::Offset file = scan::ListedFile(ui::ListView.CurrentLine);
  ShowFileDirectory(file);
  const bool protectedFile = scan::FileProtected(file);
  if (const char* refusal = RefusalBeforeQuestion(scan::FileHostPath(file), protectedFile)) {
    ui::ShowMessage(refusal);
    return 0;
  }
  ui::ShowMessage(Reclaim.trash ? "Move this file to trash ?" : "Delete this file ?");
  if (!IsYes(ui::GetKey())) {
    ui::ShowMessage("Delete request cancelled");
    return 0;
  }
  if (!OtherCopyIntact(static_cast<uint32_t>(ui::ListView.CurrentLine), {})) {
    ui::ShowMessage("The other copy has changed since the scan");
    return 0;
  }
  OwnChanges changes;
  const platform::DeleteOutcome outcome = DeleteListedFile(file, changes);
  if (outcome != platform::DeleteOutcome::Deleted) {
    const bool trashFailed = Reclaim.trash && outcome == platform::DeleteOutcome::Failed;
    ui::ShowMessage(trashFailed ? TrashFailureText() : DeleteFailureText(outcome));
    return 0;
  }
  ui::ShowMessage(Reclaim.trash ? "File moved to trash" : "File deleted");
  RemoveDeletedFile(static_cast<uint32_t>(ui::ListView.CurrentLine));
  UpdateStatusPanel();
  RedrawShortenedList();
  return 1;
}

int DeleteTaggedFiles() {
  ui::ShowMessage(Reclaim.trash ? "Move all tagged files to trash ? "
                                : "Delete all tagged files ? ");
  const uint16_t key = ui::GetKey();
  ui::ShowMessage("");
  if (!IsYes(key)) return 0;
  ui::ForgetMark();
  const std::vector<uint32_t> deleted = DeleteTaggedFromDisk();
  if (!deleted.empty()) RemoveTaggedLines(deleted);
  PruneLoneLines();
  UpdateStatusPanel();
  ui::ClearListWindow();
  if (Reclaim.trash) ShowTrashLeftovers();
  return 1;
}

}  // namespace fileops

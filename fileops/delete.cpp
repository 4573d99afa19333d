#include "fileops/delete.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console/process.h"
#include "console/winkit.h"
#include "dups/alias_mode.h"
#include "dups/shown_groups.h"
#include "fileops/folder_tags.h"
#include "fileops/list_upkeep.h"
#include "fileops/own_change.h"
#include "fileops/reclaim_settings.h"
#include "fileops/trash.h"
#include "host/files.h"
#include "host/reclaim.h"
#include "host/system.h"
#include "scan/group_runs.h"
#include "scan/protected_dirs.h"
#include "scan/run_flags.h"
#include "scan/tables.h"
#include "ui/drive_stats.h"
#include "ui/list_window.h"
#include "ui/messages.h"
#include "ui/screen.h"
#include "ui/status_panel.h"

namespace fileops {
namespace {

constexpr uint16_t kEsc = 27;

int ListLength(scan::Catalog& catalog) { return static_cast<int>(catalog.Tables.DuplicateCount); }

bool IsYes(uint16_t key) { return key == 'Y' || key == 'y'; }

}  // namespace

void ShowFileDirectory(scan::Offset file) {
  ui::ShowPathField(scan::DirectoryPath(scan::FileDirectory(file)));
}

void UpdateStatusPanel(scan::Catalog& catalog, const dups::ShownGroups& shown) {
  ui::ShowCounter(scan::Count::Files, catalog.Tables.FileCount);
  ui::ShowCounter(scan::Count::Duplicates, shown.ListedFileTotal(catalog.Tables));
  ui::ShowDriveStatistics(catalog, shown);
}

namespace {

// The refusals before the question, as the file stands now; nullptr when it may go.
const char* RefusalBeforeQuestion(const host::HostPath& path, bool protectedFile) {
  host::DiskErrorFlag = 0;
  const int attributes = host::FileAttributesOf(path);
  if (attributes < 0) return "File does not exist";
  if (attributes & 0x01) return "File is write protected";
  if (protectedFile) return kProtectedRefusal;
  return nullptr;
}

const char* DeleteFailureText(host::DeleteOutcome outcome) {
  switch (outcome) {
    case host::DeleteOutcome::Changed:
      return "File has changed since the scan";
    case host::DeleteOutcome::Protected:
      return "File is write protected";
    default:
      return "File delete request failed";
  }
}

// What one F8 command carries from file to file.
struct Deletion {
  const ReclaimSettings& settings;
  OwnChanges changes;
  TrashTally trash;
};

host::DeleteOutcome DeleteListedFile(scan::Catalog& catalog, scan::Offset file,
                                     Deletion& deletion) {
  host::DiskErrorFlag = 0;
  if (scan::FileProtected(catalog.protectedDirs, file)) return host::DeleteOutcome::Protected;
  const host::FileIdentity identity = scan::FileIdentityOf(file);
  const host::DeleteOutcome outcome = deletion.settings.trash
                                          ? TrashListedFile(file, deletion.trash)
                                          : host::DeleteChecked(scan::FileHostPath(file), identity);
  // Other listed names of the inode saw its change time move with this one gone.
  if (outcome == host::DeleteOutcome::Deleted) deletion.changes.Absorb(catalog, file, identity);
  return outcome;
}

// One group by contents while F8 takes files of it. A file goes only while
// another listed copy that is still on the disk is the very file that was
// compared, checked right then: so F8 never removes the last intact copy of
// the bytes, whatever was rewritten, could not be deleted or went before it.
// Another name of the file's own inode is such a copy too: the bytes stay on
// the disk under it.
class GroupPass {
 public:
  GroupPass(const scan::Catalog& catalog, uint32_t first, uint32_t end)
      : catalog_(catalog), first_(first), gone_(end - first, false), changed_(end - first, false) {}

  bool AnotherCopyIntact(uint32_t line) {
    if (!catalog_.Tables.ListedByContents) return true;
    if (witness_ != kNone && witness_ != line && Intact(witness_))
      return SameBytesOnReview(line, witness_);
    // Untagged lines first: they stay, so one check serves the whole group.
    for (const bool tagged : {false, true})
      for (uint32_t at = first_; at < first_ + gone_.size(); ++at)
        if (at != line && scan::FileTagged(catalog_.Tables.ListedFile(at)) == tagged &&
            Intact(at)) {
          witness_ = at;
          return SameBytesOnReview(line, witness_);
        }
    return false;
  }
  void Gone(uint32_t line) { gone_[line - first_] = true; }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;

  // Still on the disk and the file scanned; a copy found changed is not
  // looked at again in this pass.
  bool Intact(uint32_t line) {
    const size_t at = line - first_;
    if (gone_[at] || changed_[at]) return false;
    const scan::Offset file = catalog_.Tables.ListedFile(line);
    host::DiskErrorFlag = 0;
    if (host::StillSameFile(scan::FileHostPath(file), scan::FileIdentityOf(file))) return true;
    changed_[at] = true;
    return false;
  }

  // A list read from a report was compared by whoever wrote the report: the
  // file and its surviving copy are compared here, byte for byte, before it goes.
  bool SameBytesOnReview(uint32_t line, uint32_t witness) const {
    if (!catalog_.Tables.ListedFromReport) return true;
    const scan::Offset file = catalog_.Tables.ListedFile(line),
                       copy = catalog_.Tables.ListedFile(witness);
    host::File a, b;
    // A file that is not the one listed any more is refused by the delete itself.
    if (!host::OpenForReading(scan::FileHostPath(file), a) ||
        !host::OpenFileIsScanned(a, scan::FileIdentityOf(file)))
      return true;
    return host::OpenForReading(scan::FileHostPath(copy), b) &&
           host::OpenFileIsScanned(b, scan::FileIdentityOf(copy)) && dups::FilesIdentical(a, b);
  }

  const scan::Catalog& catalog_;
  uint32_t first_;
  std::vector<bool> gone_, changed_;
  uint32_t witness_ = kNone;
};

// Whether every line of [first, end) would go: all tagged, none protected.
bool WholeGroupTagged(scan::Catalog& catalog, uint32_t first, uint32_t end) {
  for (uint32_t line = first; line < end; ++line) {
    const scan::Offset file = catalog.Tables.ListedFile(line);
    if (!scan::FileTagged(file) || scan::FileProtected(catalog.protectedDirs, file)) return false;
  }
  return true;
}

// Groups by contents whose every copy is tagged, as [first, end) runs.
std::vector<std::pair<uint32_t, uint32_t>> WholeGroupsTagged(scan::Catalog& catalog) {
  std::vector<std::pair<uint32_t, uint32_t>> groups;
  if (!catalog.Tables.ListedByContents) return groups;
  scan::ForEachGroupRun(catalog.Tables, [&](uint32_t first, uint32_t end) {
    if (WholeGroupTagged(catalog, first, end)) groups.emplace_back(first, end);
  });
  return groups;
}

// Untags the group's first listed copy: every name of its inode.
void KeepFirstCopy(scan::Catalog& catalog, uint32_t first, uint32_t end) {
  const host::FileIdentity kept = scan::FileIdentityOf(catalog.Tables.ListedFile(first));
  for (uint32_t line = first; line < end; ++line) {
    const scan::Offset file = catalog.Tables.ListedFile(line);
    const host::FileIdentity identity = scan::FileIdentityOf(file);
    if (identity.device != kept.device || identity.inode != kept.inode) continue;
    scan::SetFileTagged(file, false);
    --catalog.Tables.TaggedCount;
  }
}

enum class WholeGroups { None, Delete, KeepFirst, Cancel };

// The second question, when whole groups would go: Y as asked, N keeps the
// first copy of each, Esc nothing.
WholeGroups AskAboutWholeGroups(size_t count) {
  if (count == 0) return WholeGroups::None;
  ui::ShowMessage(std::to_string(count) + (count == 1 ? " group" : " groups") +
                  " would lose every copy:  Y go on  N keep first listed  Esc cancels");
  for (;;) {
    switch (ui::GetKey()) {
      case 'Y':
      case 'y':
        return WholeGroups::Delete;
      case 'N':
      case 'n':
        return WholeGroups::KeepFirst;
      case kEsc:
        return WholeGroups::Cancel;
      default:
        console::Beep(2000);
    }
  }
}

// Tries every tagged file once, in list order; returns the lines whose file
// went. The groups of `asked` go whole, as the user confirmed.
std::vector<uint32_t> DeleteTaggedFromDisk(scan::Catalog& catalog,
                                           const std::vector<std::pair<uint32_t, uint32_t>>& asked,
                                           Deletion& deletion) {
  std::vector<uint32_t> deleted;
  scan::ForEachGroupRun(catalog.Tables, [&](uint32_t first, uint32_t end) {
    const bool whole = std::binary_search(asked.begin(), asked.end(), std::make_pair(first, end));
    GroupPass pass(catalog, first, end);
    for (uint32_t line = first; line < end; ++line) {
      const scan::Offset file = catalog.Tables.ListedFile(line);
      if (!scan::FileTagged(file)) continue;
      ShowFileDirectory(file);
      if (!whole && !pass.AnotherCopyIntact(line)) continue;
      if (DeleteListedFile(catalog, file, deletion) != host::DeleteOutcome::Deleted) continue;
      deleted.push_back(line);
      pass.Gone(line);
    }
  });
  return deleted;
}

}  // namespace

int ToggleTag(scan::Catalog& catalog, ui::ListViewState& list) {
  if (catalog.Tables.DuplicateCount == 0 || list.CurrentLine < 0 ||
      list.CurrentLine >= ListLength(catalog)) {
    ui::ShowError(ui::kEmptyListText);
    return 0;
  }
  const scan::Offset file = catalog.Tables.ListedFile(list.CurrentLine);
  if (scan::FileProtected(catalog.protectedDirs, file)) {
    console::Beep(2000);
    ui::ShowMessage(kProtectedRefusal);
    return 0;
  }
  const bool tagged = !scan::FileTagged(file);
  scan::SetFileTagged(file, tagged);
  catalog.Tables.TaggedCount += tagged ? 1 : -1;
  return 1;
}

int UntagAll(scan::Catalog& catalog, ui::ListViewState& list) {
  if (catalog.Tables.DuplicateCount == 0) {
    ui::ShowError(ui::kEmptyListText);
    return 0;
  }
  if (catalog.Tables.TaggedCount == 0) {
    ui::ShowError("No files have been tagged.  Function cancelled.");
    return 0;
  }
  for (uint32_t line = 0; line < catalog.Tables.DuplicateCount; ++line)
    scan::SetFileTagged(catalog.Tables.ListedFile(line), false);
  catalog.Tables.TaggedCount = 0;
  ui::RedrawList(catalog, list);
  return 1;
}

int DeleteCurrentFile(scan::Catalog& catalog, ui::ListViewState& list,
                      const ReclaimSettings& settings, const dups::ShownGroups& shown) {
  ui::ForgetMark(list);  // the mark never survives F8
  if (list.CurrentLine < 0 || list.CurrentLine >= ListLength(catalog)) return 0;
  const scan::Offset file = catalog.Tables.ListedFile(list.CurrentLine);
  ShowFileDirectory(file);
  const bool protectedFile = scan::FileProtected(catalog.protectedDirs, file);
  if (const char* refusal = RefusalBeforeQuestion(scan::FileHostPath(file), protectedFile)) {
    ui::ShowMessage(refusal);
    return 0;
  }
  ui::ShowMessage(settings.trash ? "Move this file to trash ?" : "Delete this file ?");
  if (!IsYes(ui::GetKey())) {
    ui::ShowMessage("Delete request cancelled");
    return 0;
  }
  const auto [first, end] =
      scan::GroupRunOf(catalog.Tables, static_cast<uint32_t>(list.CurrentLine));
  if (!GroupPass(catalog, first, end).AnotherCopyIntact(static_cast<uint32_t>(list.CurrentLine))) {
    ui::ShowMessage("The other copy has changed since the scan");
    return 0;
  }
  Deletion deletion{settings, OwnChanges(shown.SetAside()), {}};
  const host::DeleteOutcome outcome = DeleteListedFile(catalog, file, deletion);
  if (outcome != host::DeleteOutcome::Deleted) {
    const bool trashFailed = settings.trash && outcome == host::DeleteOutcome::Failed;
    ui::ShowMessage(trashFailed ? TrashFailureText(deletion.trash) : DeleteFailureText(outcome));
    return 0;
  }
  ui::ShowMessage(settings.trash ? "File moved to trash" : "File deleted");
  RemoveDeletedFile(catalog, static_cast<uint32_t>(list.CurrentLine));
  UpdateStatusPanel(catalog, shown);
  ui::RedrawShortenedList(catalog, list);
  return 1;
}

int DeleteTaggedFiles(scan::Catalog& catalog, ui::ListViewState& list, ReclaimState& reclaim,
                      const dups::ShownGroups& shown) {
  const ReclaimSettings& settings = reclaim.settings;
  ui::ShowMessage(settings.trash ? "Move all tagged files to trash ? "
                                 : "Delete all tagged files ? ");
  const uint16_t key = ui::GetKey();
  ui::ShowMessage("");
  if (!IsYes(key)) return 0;
  ui::ForgetMark(list);
  std::vector<std::pair<uint32_t, uint32_t>> whole = WholeGroupsTagged(catalog);
  switch (AskAboutWholeGroups(whole.size())) {
    case WholeGroups::Cancel:
      ui::ShowMessage("Delete request cancelled");
      return kTaggedDeleteCancelled;
    case WholeGroups::KeepFirst:
      for (const auto& [first, end] : whole) KeepFirstCopy(catalog, first, end);
      whole.clear();
      break;
    default:
      break;
  }
  ui::ShowMessage("");
  TrashTaggedFolders(catalog, reclaim.folderTags,
                     settings);  // folders tagged whole: one trash entry each
  Deletion deletion{settings, OwnChanges(shown.SetAside()), {}};
  const std::vector<uint32_t> deleted = DeleteTaggedFromDisk(catalog, whole, deletion);
  if (!deleted.empty()) RemoveTaggedLines(catalog, deleted);
  RemoveEmptiedFolders(reclaim.folderTags);
  PruneLoneLines(catalog);
  UpdateStatusPanel(catalog, shown);
  ui::ClearListWindow();
  if (settings.trash) ShowTrashLeftovers(deletion.trash);
  return 1;
}

}  // namespace fileops

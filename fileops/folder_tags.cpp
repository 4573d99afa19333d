/*
 * Sets and clears tags on listed files a folder at a time, and on a delete moves wholly tagged
 * folders to the trash or removes the directories left empty. The tag itself sits on the file and
 * is counted in Tables.TaggedCount; FolderTags only remembers which directories were picked and
 * which files they held. Code that changes one has to keep the others in step. For a delete,
 * TrashTaggedFolders must run while the tags still stand and RemoveEmptiedFolders after the files
 * went, because the second reads what the first stored in taggedBefore.
 */
#include "fileops/folder_tags.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "console/process.h"
#include "fileops/keep_one.h"
#include "fileops/list_upkeep.h"
#include "fileops/reclaim_settings.h"
#include "host/files.h"
#include "host/folder.h"
#include "host/reclaim.h"
#include "host/system.h"
#include "scan/group_runs.h"
#include "scan/protected_dirs.h"
#include "scan/run_flags.h"
#include "scan/tables.h"
#include "ui/folder_view.h"
#include "ui/messages.h"
#include "ui/status_panel.h"

namespace fileops {
namespace {

constexpr const char* kNoFolders = "No duplicate folders in list.  Function cancelled.";

// Records every listed file below the folder, the protected and untagged ones too, so that
// TrashWhole can later see that one of them stands in the way.
void Note(scan::Catalog& catalog, const ui::FolderViewState& view, FolderTags& tags, int line) {
  const scan::Offset dir = ui::FolderAt(view, line);
  // Dropping an earlier record first keeps one record per directory when a folder is tagged again.
  std::erase_if(tags, [&](const TaggedFolder& t) { return t.dir == dir; });
  TaggedFolder folder{dir, {}, {}};
  for (uint32_t l : ui::FolderFileLines(view, line))
    folder.files.push_back(catalog.Tables.ListedFile(l));
  // LinesOf searches this vector with binary_search, which needs it sorted.
  std::sort(folder.files.begin(), folder.files.end());
  tags.push_back(std::move(folder));
}

// Returns early when the tag already has the wanted state, so TaggedCount moves only on a real
// change. Protection blocks tagging but not untagging.
void SetTag(scan::Catalog& catalog, scan::Offset file, bool tagged) {
  if (scan::FileTagged(file) == tagged ||
      (tagged && scan::FileProtected(catalog.protectedDirs, file)))
    return;
  scan::SetFileTagged(file, tagged);
  catalog.Tables.TaggedCount += tagged ? 1 : -1;
}

// Protected files count as done: with two files tagged and one protected the answer is true. It is
// also true for a folder of protected files only, where nothing is tagged, so ToggleFolderTag asks
// AnyTagged as well.
bool AllTagged(scan::Catalog& catalog, const ui::FolderViewState& view, int line) {
  const auto lines = ui::FolderFileLines(view, line);
  return std::all_of(lines.begin(), lines.end(), [&catalog](uint32_t l) {
    const scan::Offset file = catalog.Tables.ListedFile(l);
    return scan::FileTagged(file) || scan::FileProtected(catalog.protectedDirs, file);
  });
}

bool AnyTagged(scan::Catalog& catalog, const ui::FolderViewState& view, int line) {
  const auto lines = ui::FolderFileLines(view, line);
  return std::any_of(lines.begin(), lines.end(), [&catalog](uint32_t l) {
    return scan::FileTagged(catalog.Tables.ListedFile(l));
  });
}

bool AnyProtected(scan::Catalog& catalog, const ui::FolderViewState& view, int line) {
  const auto lines = ui::FolderFileLines(view, line);
  return std::any_of(lines.begin(), lines.end(), [&catalog](uint32_t l) {
    return scan::FileProtected(catalog.protectedDirs, catalog.Tables.ListedFile(l));
  });
}

// Tags every unprotected file below a folder line; how many were newly tagged.
uint32_t TagFolder(scan::Catalog& catalog, const ui::FolderViewState& view, FolderTags& tags,
                   int line) {
  const int32_t before = catalog.Tables.TaggedCount;
  for (uint32_t l : ui::FolderFileLines(view, line))
    SetTag(catalog, catalog.Tables.ListedFile(l), true);
  Note(catalog, view, tags, line);
  // The difference leaves out files that were tagged before: of five files, two already tagged and
  // one protected, it gives 2.
  return static_cast<uint32_t>(catalog.Tables.TaggedCount - before);
}

// Walks the whole list rather than the recorded folders, since a file can carry a tag without any
// folder record.
void ClearAllTags(scan::Catalog& catalog, FolderTags& tags) {
  for (uint32_t line = 0; line < catalog.Tables.DuplicateCount; ++line)
    scan::SetFileTagged(catalog.Tables.ListedFile(line), false);
  catalog.Tables.TaggedCount = 0;
  tags.clear();
}

// The newest (or oldest) modification time of the files below a folder line.
int64_t FolderTime(scan::Catalog& catalog, const ui::FolderViewState& view, int line, Keep rule) {
  // Starting at the far extreme lets the first file replace it; a folder without files keeps the
  // extreme and so never beats another folder.
  int64_t best = rule == Keep::Newest ? INT64_MIN : INT64_MAX;
  for (uint32_t l : ui::FolderFileLines(view, line)) {
    const int64_t time = scan::FileMtimeNs(catalog.Tables.ListedFile(l));
    best = rule == Keep::Newest ? std::max(best, time) : std::min(best, time);
  }
  return best;
}

// The folder lines kept in a group: those holding a protected file, else one by
// the rule among the folders that hold no tagged file; none when every folder
// already holds one (the group is then left as it is).
std::vector<int> KeptFolders(scan::Catalog& catalog, const ui::FolderViewState& view, int first,
                             int end, Keep rule) {
  // Groups are handled one after another, so a folder may already hold files tagged for an earlier
  // group, for example through a folder nested in it. Such a folder cannot serve as the kept copy.
  std::vector<int> eligible;
  for (int line = first; line < end; ++line)
    if (!AnyTagged(catalog, view, line)) eligible.push_back(line);
  std::vector<int> kept;
  for (int line : eligible)
    if (AnyProtected(catalog, view, line)) kept.push_back(line);
  if (!kept.empty() || eligible.empty()) return kept;
  int best = eligible.front();
  for (int line : eligible) {
    if (rule == Keep::First) break;
    const int64_t time = FolderTime(catalog, view, line, rule),
                  bestTime = FolderTime(catalog, view, best, rule);
    // The strict comparison leaves ties with the earlier line: times 5, 9, 9 under Newest keep the
    // second folder.
    if (rule == Keep::Newest ? time > bestTime : time < bestTime) best = line;
  }
  return {best};
}

std::string Counted(uint32_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

void ApplyRule(scan::Catalog& catalog, const ui::FolderViewState& view, FolderTags& tags,
               Keep rule) {
  // Old tags have to go first, or KeptFolders would rule out the folders that hold them.
  ClearAllTags(catalog, tags);
  uint32_t folders = 0;
  for (const dups::FolderGroup& group : view.Groups.groups) {
    const int first = static_cast<int>(group.first), end = first + static_cast<int>(group.count);
    // Chosen before any folder of this group is tagged, because tagging changes which folders are
    // eligible.
    const std::vector<int> kept = KeptFolders(catalog, view, first, end, rule);
    if (kept.empty()) continue;
    for (int line = first; line < end; ++line) {
      if (std::find(kept.begin(), kept.end(), line) != kept.end()) continue;
      if (TagFolder(catalog, view, tags, line) > 0) ++folders;
    }
  }
  ui::RedrawFolderList(catalog, view);
  ui::ShowMessage(Counted(static_cast<uint32_t>(catalog.Tables.TaggedCount), "file") +
                  " tagged in " + Counted(folders, "folder"));
}

// The current list lines of a tagged folder's files, ascending; fewer than its
// files when some of them left the list.
std::vector<uint32_t> LinesOf(scan::Catalog& catalog, const TaggedFolder& folder) {
  // Records hold files, not line numbers, since lines shift as files leave the list; the lines are
  // therefore looked up afresh each time.
  std::vector<uint32_t> lines;
  for (uint32_t line = 0; line < catalog.Tables.DuplicateCount; ++line)
    if (std::binary_search(folder.files.begin(), folder.files.end(),
                           catalog.Tables.ListedFile(line)))
      lines.push_back(line);
  return lines;
}

uint32_t LineGroup(scan::Catalog& catalog, uint32_t line) {
  return scan::FileGroup(catalog.Tables.ListedFile(line));
}

// Another copy of the group of `line` that stays (untagged) and is still the
// file that was compared.
bool UntaggedCopyIntact(scan::Catalog& catalog, uint32_t line) {
  // Searches outwards from the line in both directions and stops at the first line of another
  // group, so it relies on a group's lines being adjacent.
  const uint32_t group = LineGroup(catalog, line);
  auto intact = [&](uint32_t at) {
    const scan::Offset file = catalog.Tables.ListedFile(at);
    host::DiskErrorFlag = 0;
    return !scan::FileTagged(file) &&
           host::StillSameFile(scan::FileHostPath(file), scan::FileIdentityOf(file));
  };
  for (uint32_t at = line; at-- > 0 && LineGroup(catalog, at) == group;)
    if (intact(at)) return true;
  for (uint32_t at = line + 1;
       at < catalog.Tables.DuplicateCount && LineGroup(catalog, at) == group; ++at)
    if (intact(at)) return true;
  return false;
}

// The folder as one trash entry, when all of its listed files are still listed
// and tagged and each of their groups keeps an intact copy elsewhere.
void TrashWhole(scan::Catalog& catalog, const TaggedFolder& folder) {
  const std::vector<uint32_t> lines = LinesOf(catalog, folder);
  // A folder whose files already left with an outer folder has no lines here, and one that lost
  // some files no longer matches its record.
  if (lines.empty() || lines.size() != folder.files.size()) return;
  std::vector<uint32_t> groupsSeen;
  std::vector<host::FileIdentity> expected;
  for (uint32_t line : lines) {
    const scan::Offset file = catalog.Tables.ListedFile(line);
    // One untagged or protected file rules out the whole move. As every file must pass, the
    // untagged copy found below cannot be one of this folder's own.
    if (!scan::FileTagged(file) || scan::FileProtected(catalog.protectedDirs, file)) return;
    expected.push_back(scan::FileIdentityOf(file));
    if (std::find(groupsSeen.begin(), groupsSeen.end(), LineGroup(catalog, line)) !=
        groupsSeen.end())
      continue;
    if (!UntaggedCopyIntact(catalog, line)) return;
    groupsSeen.push_back(LineGroup(catalog, line));
  }
  host::DiskErrorFlag = 0;
  ui::ShowPathField(scan::DirectoryPath(folder.dir));
  if (host::MoveDirectoryToTrash(scan::DirHostPath(folder.dir), expected) ==
      host::TrashOutcome::Trashed)
    RemoveTaggedLines(catalog, lines);
}

// Counts the steps up to offset 0, so a directory is always one deeper than its parent.
int Depth(scan::Offset dir) {
  int depth = 0;
  for (scan::Offset at = dir; at != 0; at = scan::DirParent(at)) ++depth;
  return depth;
}

}  // namespace

int ToggleFolderTag(scan::Catalog& catalog, const ui::FolderViewState& view, FolderTags& tags) {
  if (ui::FolderLineCount(view) == 0) {
    ui::ShowError(kNoFolders);
    return 0;
  }
  const int line = ui::CurrentFolderLine(view);
  // A partly tagged folder is completed, not untagged: with two of five files tagged, the other
  // three are tagged.
  if (AllTagged(catalog, view, line) && AnyTagged(catalog, view, line)) {
    for (uint32_t l : ui::FolderFileLines(view, line))
      SetTag(catalog, catalog.Tables.ListedFile(l), false);
    const scan::Offset dir = ui::FolderAt(view, line);
    std::erase_if(tags, [&](const TaggedFolder& t) { return t.dir == dir; });
  } else if (TagFolder(catalog, view, tags, line) == 0) {
    console::Beep(2000);  // nothing below it may be tagged
    return 0;
  }
  ui::RedrawFolderList(catalog, view);
  return 1;
}

int UntagAllFolders(scan::Catalog& catalog, const ui::FolderViewState& view, FolderTags& tags) {
  if (ui::FolderLineCount(view) == 0) {
    ui::ShowError(kNoFolders);
    return 0;
  }
  if (catalog.Tables.TaggedCount == 0) {
    ui::ShowError("No files have been tagged.  Function cancelled.");
    return 0;
  }
  ClearAllTags(catalog, tags);
  ui::RedrawFolderList(catalog, view);
  return 1;
}

int KeepOneFolderPerGroup(scan::Catalog& catalog, const ui::FolderViewState& view,
                          FolderTags& tags) {
  if (ui::FolderLineCount(view) == 0) {
    ui::ShowError(kNoFolders);
    return 0;
  }
  // Asked before anything is cleared, so Esc leaves the present tags as they were.
  const std::optional<Keep> rule = AskWhichToKeep();
  if (!rule) return 0;
  ApplyRule(catalog, view, tags, *rule);
  return 1;
}

void TrashTaggedFolders(scan::Catalog& catalog, FolderTags& tags, const ReclaimSettings& settings) {
  if (tags.empty()) return;
  for (TaggedFolder& folder : tags) {
    // Taken for all folders before any is moved, and before the return without trash, since
    // RemoveEmptiedFolders needs it in both cases.
    folder.taggedBefore.clear();
    for (scan::Offset file : folder.files)
      if (scan::FileTagged(file)) folder.taggedBefore.push_back(file);
  }
  if (!settings.trash) return;
  // Outer folders first: one that holds another takes it along.
  std::vector<TaggedFolder*> order;
  // The pointers stay valid because tags is not resized while they are in use.
  for (TaggedFolder& folder : tags) order.push_back(&folder);
  std::stable_sort(order.begin(), order.end(), [](const TaggedFolder* a, const TaggedFolder* b) {
    return Depth(a->dir) < Depth(b->dir);
  });
  for (const TaggedFolder* folder : order) TrashWhole(catalog, *folder);
}

void RemoveEmptiedFolders(FolderTags& tags) {
  for (const TaggedFolder& folder : tags) {
    // Only a folder that lost a file in this command: a file that went has
    // left the list and lost its tag.
    const bool lostOne = std::any_of(folder.taggedBefore.begin(), folder.taggedBefore.end(),
                                     [](scan::Offset file) { return !scan::FileTagged(file); });
    // Comparing with taggedBefore matters: a protected file in the folder never had a tag, and
    // would otherwise pass for one that was deleted.
    if (lostOne) host::RemoveEmptyDirectories(scan::DirHostPath(folder.dir));
  }
  tags.clear();
}

void ForgetFolderTags(FolderTags& tags) { tags.clear(); }

}  // namespace fileops

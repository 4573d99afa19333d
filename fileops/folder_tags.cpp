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

void Note(const ui::FolderViewState& view, FolderTags& tags, int line) {
  const scan::Offset dir = ui::FolderAt(view, line);
  std::erase_if(tags, [&](const TaggedFolder& t) { return t.dir == dir; });
  TaggedFolder folder{dir, {}, {}};
  for (uint32_t l : ui::FolderFileLines(view, line)) folder.files.push_back(scan::ListedFile(l));
  std::sort(folder.files.begin(), folder.files.end());
  tags.push_back(std::move(folder));
}

void SetTag(scan::Offset file, bool tagged) {
  if (scan::FileTagged(file) == tagged || (tagged && scan::FileProtected(file))) return;
  scan::SetFileTagged(file, tagged);
  scan::Tables.TaggedCount += tagged ? 1 : -1;
}

bool AllTagged(const ui::FolderViewState& view, int line) {
  const auto lines = ui::FolderFileLines(view, line);
  return std::all_of(lines.begin(), lines.end(), [](uint32_t l) {
    const scan::Offset file = scan::ListedFile(l);
    return scan::FileTagged(file) || scan::FileProtected(file);
  });
}

bool AnyTagged(const ui::FolderViewState& view, int line) {
  const auto lines = ui::FolderFileLines(view, line);
  return std::any_of(lines.begin(), lines.end(),
                     [](uint32_t l) { return scan::FileTagged(scan::ListedFile(l)); });
}

bool AnyProtected(const ui::FolderViewState& view, int line) {
  const auto lines = ui::FolderFileLines(view, line);
  return std::any_of(lines.begin(), lines.end(),
                     [](uint32_t l) { return scan::FileProtected(scan::ListedFile(l)); });
}

// Tags every unprotected file below a folder line; how many were newly tagged.
uint32_t TagFolder(const ui::FolderViewState& view, FolderTags& tags, int line) {
  const int32_t before = scan::Tables.TaggedCount;
  for (uint32_t l : ui::FolderFileLines(view, line)) SetTag(scan::ListedFile(l), true);
  Note(view, tags, line);
  return static_cast<uint32_t>(scan::Tables.TaggedCount - before);
}

void ClearAllTags(FolderTags& tags) {
  for (uint32_t line = 0; line < scan::Tables.DuplicateCount; ++line)
    scan::SetFileTagged(scan::ListedFile(line), false);
  scan::Tables.TaggedCount = 0;
  tags.clear();
}

// The newest (or oldest) modification time of the files below a folder line.
int64_t FolderTime(const ui::FolderViewState& view, int line, Keep rule) {
  int64_t best = rule == Keep::Newest ? INT64_MIN : INT64_MAX;
  for (uint32_t l : ui::FolderFileLines(view, line)) {
    const int64_t time = scan::FileMtimeNs(scan::ListedFile(l));
    best = rule == Keep::Newest ? std::max(best, time) : std::min(best, time);
  }
  return best;
}

// The folder lines kept in a group: those holding a protected file, else one by
// the rule among the folders that hold no tagged file; none when every folder
// already holds one (the group is then left as it is).
std::vector<int> KeptFolders(const ui::FolderViewState& view, int first, int end, Keep rule) {
  std::vector<int> eligible;
  for (int line = first; line < end; ++line)
    if (!AnyTagged(view, line)) eligible.push_back(line);
  std::vector<int> kept;
  for (int line : eligible)
    if (AnyProtected(view, line)) kept.push_back(line);
  if (!kept.empty() || eligible.empty()) return kept;
  int best = eligible.front();
  for (int line : eligible) {
    if (rule == Keep::First) break;
    const int64_t time = FolderTime(view, line, rule), bestTime = FolderTime(view, best, rule);
    if (rule == Keep::Newest ? time > bestTime : time < bestTime) best = line;
  }
  return {best};
}

std::string Counted(uint32_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

void ApplyRule(const ui::FolderViewState& view, FolderTags& tags, Keep rule) {
  ClearAllTags(tags);
  uint32_t folders = 0;
  for (const dups::FolderGroup& group : view.Groups.groups) {
    const int first = static_cast<int>(group.first), end = first + static_cast<int>(group.count);
    const std::vector<int> kept = KeptFolders(view, first, end, rule);
    if (kept.empty()) continue;
    for (int line = first; line < end; ++line) {
      if (std::find(kept.begin(), kept.end(), line) != kept.end()) continue;
      if (TagFolder(view, tags, line) > 0) ++folders;
    }
  }
  ui::RedrawFolderList(view);
  ui::ShowMessage(Counted(static_cast<uint32_t>(scan::Tables.TaggedCount), "file") + " tagged in " +
                  Counted(folders, "folder"));
}

// The current list lines of a tagged folder's files, ascending; fewer than its
// files when some of them left the list.
std::vector<uint32_t> LinesOf(const TaggedFolder& folder) {
  std::vector<uint32_t> lines;
  for (uint32_t line = 0; line < scan::Tables.DuplicateCount; ++line)
    if (std::binary_search(folder.files.begin(), folder.files.end(), scan::ListedFile(line)))
      lines.push_back(line);
  return lines;
}

uint32_t LineGroup(uint32_t line) { return scan::FileGroup(scan::ListedFile(line)); }

// Another copy of the group of `line` that stays (untagged) and is still the
// file that was compared.
bool UntaggedCopyIntact(uint32_t line) {
  const uint32_t group = LineGroup(line);
  auto intact = [&](uint32_t at) {
    const scan::Offset file = scan::ListedFile(at);
    host::DiskErrorFlag = 0;
    return !scan::FileTagged(file) &&
           host::StillSameFile(scan::FileHostPath(file), scan::FileIdentityOf(file));
  };
  for (uint32_t at = line; at-- > 0 && LineGroup(at) == group;)
    if (intact(at)) return true;
  for (uint32_t at = line + 1; at < scan::Tables.DuplicateCount && LineGroup(at) == group; ++at)
    if (intact(at)) return true;
  return false;
}

// The folder as one trash entry, when all of its listed files are still listed
// and tagged and each of their groups keeps an intact copy elsewhere.
void TrashWhole(const TaggedFolder& folder) {
  const std::vector<uint32_t> lines = LinesOf(folder);
  if (lines.empty() || lines.size() != folder.files.size()) return;
  std::vector<uint32_t> groupsSeen;
  std::vector<host::FileIdentity> expected;
  for (uint32_t line : lines) {
    const scan::Offset file = scan::ListedFile(line);
    if (!scan::FileTagged(file) || scan::FileProtected(file)) return;
    expected.push_back(scan::FileIdentityOf(file));
    if (std::find(groupsSeen.begin(), groupsSeen.end(), LineGroup(line)) != groupsSeen.end())
      continue;
    if (!UntaggedCopyIntact(line)) return;
    groupsSeen.push_back(LineGroup(line));
  }
  host::DiskErrorFlag = 0;
  ui::ShowPathField(scan::DirectoryPath(folder.dir));
  if (host::MoveDirectoryToTrash(scan::DirHostPath(folder.dir), expected) ==
      host::TrashOutcome::Trashed)
    RemoveTaggedLines(lines);
}

int Depth(scan::Offset dir) {
  int depth = 0;
  for (scan::Offset at = dir; at != 0; at = scan::DirParent(at)) ++depth;
  return depth;
}

}  // namespace

int ToggleFolderTag(const ui::FolderViewState& view, FolderTags& tags) {
  if (ui::FolderLineCount(view) == 0) {
    ui::ShowError(kNoFolders);
    return 0;
  }
  const int line = ui::CurrentFolderLine(view);
  if (AllTagged(view, line) && AnyTagged(view, line)) {
    for (uint32_t l : ui::FolderFileLines(view, line)) SetTag(scan::ListedFile(l), false);
    const scan::Offset dir = ui::FolderAt(view, line);
    std::erase_if(tags, [&](const TaggedFolder& t) { return t.dir == dir; });
  } else if (TagFolder(view, tags, line) == 0) {
    console::Beep(2000);  // nothing below it may be tagged
    return 0;
  }
  ui::RedrawFolderList(view);
  return 1;
}

int UntagAllFolders(const ui::FolderViewState& view, FolderTags& tags) {
  if (ui::FolderLineCount(view) == 0) {
    ui::ShowError(kNoFolders);
    return 0;
  }
  if (scan::Tables.TaggedCount == 0) {
    ui::ShowError("No files have been tagged.  Function cancelled.");
    return 0;
  }
  ClearAllTags(tags);
  ui::RedrawFolderList(view);
  return 1;
}

int KeepOneFolderPerGroup(const ui::FolderViewState& view, FolderTags& tags) {
  if (ui::FolderLineCount(view) == 0) {
    ui::ShowError(kNoFolders);
    return 0;
  }
  const std::optional<Keep> rule = AskWhichToKeep();
  if (!rule) return 0;
  ApplyRule(view, tags, *rule);
  return 1;
}

void TrashTaggedFolders(FolderTags& tags, const ReclaimSettings& settings) {
  if (tags.empty()) return;
  for (TaggedFolder& folder : tags) {
    folder.taggedBefore.clear();
    for (scan::Offset file : folder.files)
      if (scan::FileTagged(file)) folder.taggedBefore.push_back(file);
  }
  if (!settings.trash) return;
  // Outer folders first: one that holds another takes it along.
  std::vector<TaggedFolder*> order;
  for (TaggedFolder& folder : tags) order.push_back(&folder);
  std::stable_sort(order.begin(), order.end(), [](const TaggedFolder* a, const TaggedFolder* b) {
    return Depth(a->dir) < Depth(b->dir);
  });
  for (const TaggedFolder* folder : order) TrashWhole(*folder);
}

void RemoveEmptiedFolders(FolderTags& tags) {
  for (const TaggedFolder& folder : tags) {
    // Only a folder that lost a file in this command: a file that went has
    // left the list and lost its tag.
    const bool lostOne = std::any_of(folder.taggedBefore.begin(), folder.taggedBefore.end(),
                                     [](scan::Offset file) { return !scan::FileTagged(file); });
    if (lostOne) host::RemoveEmptyDirectories(scan::DirHostPath(folder.dir));
  }
  tags.clear();
}

void ForgetFolderTags(FolderTags& tags) { tags.clear(); }

}  // namespace fileops

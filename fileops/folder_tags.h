#pragma once
// Tags set a whole folder at a time from the folder view, and what a delete
// does with the folders afterwards.
#include <vector>

#include "fileops/reclaim_settings.h"
#include "scan/catalog.h"
#include "scan/tables.h"
#include "ui/folder_view.h"

namespace fileops {

// A folder tagged from the folder view, with the listed files that were below it.
struct TaggedFolder {
  scan::Offset dir = 0;
  std::vector<scan::Offset> files;         // sorted
  std::vector<scan::Offset> taggedBefore;  // of those, the ones tagged as a delete began
};
// The folders tagged from the folder view; forgotten when the view closes, the
// tags are cleared or the tagged files are deleted.
using FolderTags = std::vector<TaggedFolder>;

// T in the folder view: tags every listed file below the current folder (the
// protected ones excepted), or untags them all when they all are tagged.
// 1 when the tags changed.
int ToggleFolderTag(scan::Catalog& catalog, const ui::FolderViewState& view, FolderTags& tags);
// U in the folder view: every tag cleared.
int UntagAllFolders(scan::Catalog& catalog, const ui::FolderViewState& view, FolderTags& tags);
// K in the folder view: in each group of equal folders one folder is kept (the
// one with the newest file, with the oldest file, or the first listed; a folder
// holding a protected file is always kept) and the files of the others tagged.
// A folder that holds a tagged file is never the one kept, so every content
// keeps an untagged copy. 1 when the tags changed.
int KeepOneFolderPerGroup(scan::Catalog& catalog, const ui::FolderViewState& view,
                          FolderTags& tags);

// Before the tagged files go one by one: a group whose every copy is tagged,
// one of them below a folder tagged from the folder view, keeps its first
// listed copy (untagged). Then, with --trash, each such folder whose every file
// is still tagged, and that holds nothing else on the disk, goes into the trash
// as one entry (its files leave the list).
void TrashTaggedFolders(scan::Catalog& catalog, FolderTags& tags, const ReclaimSettings& settings);
// After the tagged files went: the directories they left empty below each
// folder tagged from the folder view are removed (rmdir only). The folders'
// tags are then forgotten.
void RemoveEmptiedFolders(FolderTags& tags);
// The folders tagged from the folder view are forgotten (a new list, untagging).
void ForgetFolderTags(FolderTags& tags);

}  // namespace fileops

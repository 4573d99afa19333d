#pragma once
#include <cstdint>

#include "dups/shown_groups.h"
#include "fileops/reclaim_settings.h"
#include "fileops/reclaim_state.h"
#include "scan/catalog.h"
#include "scan/tables.h"
#include "ui/list_window.h"

namespace fileops {

int ToggleTag(scan::Catalog& catalog, ui::ListViewState& list);
int UntagAll(scan::Catalog& catalog, ui::ListViewState& list);
// The commands that take files off the list are given the groups a filter set
// aside (`shown`): their records change too, and the counters count them.
// F8 on the file at the cursor bar: unlinked, or with --trash moved to the trash.
int DeleteCurrentFile(scan::Catalog& catalog, ui::ListViewState& list,
                      const ReclaimSettings& settings, const dups::ShownGroups& shown);
// F8 with files tagged, and the folders tagged from the folder view. 1 when
// confirmed, 0 when not (the single delete follows), or kTaggedDeleteCancelled
// after Esc at the question about whole groups.
int DeleteTaggedFiles(scan::Catalog& catalog, ui::ListViewState& list, ReclaimState& reclaim,
                      const dups::ShownGroups& shown);
inline constexpr int kTaggedDeleteCancelled = 2;

// Table upkeep after a file of line `line` was deleted from the disk.
// The single delete: the file leaves the FileIndex and the list, and a group
// left with one copy (one line, or by contents names of one inode) loses it too.
void RemoveDeletedFile(scan::Catalog& catalog, uint32_t line);
// A deleted tagged file: only its own line leaves; lone lines stay for the
// pruning pass of DeleteTaggedFiles.
void RemoveTaggedFile(scan::Catalog& catalog, uint32_t line);

// Screen upkeep shared by the commands that take files off the list.
void ShowFileDirectory(scan::Offset file);
void UpdateStatusPanel(scan::Catalog& catalog, const dups::ShownGroups& shown);

}  // namespace fileops

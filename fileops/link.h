#pragma once
#include "dups/shown_groups.h"
#include "fileops/reclaim_settings.h"
#include "ui/list_window.h"

namespace fileops {

// L: after a Y, replaces every tagged file by a hard link to (with
// --link=reflink: a clone of) its group's kept copy, the group's first untagged
// file; with --link=dedupe the file stays and shares the kept copy's blocks.
// Linked files leave the list as deleted ones do. 1 when the list changed.
// `shown`: the groups a filter set aside, as DeleteTaggedFiles takes them.
int LinkTaggedFiles(scan::Catalog& catalog, ui::ListViewState& list,
                    const ReclaimSettings& settings, const dups::ShownGroups& shown);

}  // namespace fileops

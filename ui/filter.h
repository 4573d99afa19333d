#pragma once

#include "scan/catalog.h"
// The filter of the file list: only the groups with a file whose host path
// matches a glob are shown, and the banner row says so. The status panel's
// counters stay those of the whole list. The groups set aside are kept in
// `shown`.
#include "dups/shown_groups.h"
#include "ui/list_window.h"

namespace ui {

// The / key: asks for a glob and shows only the groups with a matching file;
// an empty glob or Esc shows every group again. True when the list was drawn
// again (the cursor line is the caller's to draw).
bool FilterList(scan::Catalog& catalog, ListViewState& list, dups::ShownGroups& shown);
// Every group shown again (before a pass builds the list anew).
void ShowWholeList(scan::TableState& tables, dups::ShownGroups& shown);
// The filter forgotten together with the list it belonged to.
void DropFilter(dups::ShownGroups& shown);

}  // namespace ui

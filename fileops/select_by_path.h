#pragma once
#include "scan/catalog.h"
#include "ui/list_window.h"

namespace fileops {

// S: asks for a glob matched against each listed file's host path, then what
// to do with the matching files:  T tag them, U untag them, or K keep them and
// tag every other file of each group that has one (a list by contents only;
// groups of empty files are left alone). Protected files are never tagged, and
// K never tags a name of a kept file's inode. Esc at either question changes
// nothing. 1 when the tags were set and the list was drawn again.
int SelectByPath(scan::Catalog& catalog, ui::ListViewState& list);

}  // namespace fileops

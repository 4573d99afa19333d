#pragma once
// The D key and the keys of the folder view, beside the main key table.
#include <cstdint>
#include <optional>

#include "dups/shown_groups.h"
#include "fileops/reclaim_state.h"
#include "ui/folder_view.h"
#include "ui/list_window.h"

namespace app {

// D: switches the list between the file groups and the folder view (a list by
// contents only). True when the cursor line must be drawn.
bool ToggleFolderView(scan::Catalog& catalog, ui::FolderViewState& folders,
                      ui::ListViewState& list);
// A key while the folder view is shown, when it is the folder view's to carry
// out (moves, T, U, K, F8, L; F6, F7 and F10 beep there): whether the cursor
// line must be drawn. Nothing for a key of the main key table.
std::optional<bool> FolderViewCommand(scan::Catalog& catalog, ui::FolderViewState& folders,
                                      ui::ListViewState& list, uint16_t key,
                                      fileops::ReclaimState& reclaim,
                                      const dups::ShownGroups& shown);
// Closes the folder view without drawing the file list (a new list, a pass);
// the folders' tags are forgotten.
void LeaveFolderView(ui::FolderViewState& folders, fileops::FolderTags& tags);

}  // namespace app

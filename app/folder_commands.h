#pragma once
// The D key and the keys of the folder view, beside the main key table.
#include <cstdint>

#include "fileops/reclaim_state.h"

namespace app {

// D: switches the list between the file groups and the folder view (a list by
// contents only). `redraw` is set when the cursor line must be drawn.
void ToggleFolderView(bool& redraw);
// A key while the folder view is shown: true when it was the folder view's to
// carry out (moves, T, U, K, F8, L; F6, F7 and F10 beep there), false for the
// main key table.
bool FolderViewCommand(uint16_t key, fileops::ReclaimState& reclaim, bool& redraw);
// Closes the folder view without drawing the file list (a new list, a pass);
// the folders' tags are forgotten.
void LeaveFolderView(fileops::FolderTags& tags);

}  // namespace app

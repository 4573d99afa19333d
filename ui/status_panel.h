#pragma once
// The status panel at the top of the main screen: every cell of its fields is
// written here and nowhere else.
#include <cstdint>
#include <string>

#include "dups/shown_groups.h"
#include "scan/observer.h"
#include "scan/tables.h"

namespace ui {

// Writes the mode field ("ALIAS" or "NAME ") and the mask field of the panel.
void ShowModeField();
void ShowMaskField();
// Writes a path into the panel's path field (row 0, from column 13; 64 cells in the classic
// layout).
void ShowPathField(const std::string& path);
// The bytes at the end of a path that the field can show: a longer path's end
// of this length shows the same.
extern const size_t kPathFieldBytes;
// The path of a listed file's directory; in a wide layout larger than 80 x 25
// its whole path, the name included.
void ShowCursorPath(scan::Offset file);
// Blanks the path field (no list shown).
void ClearPathField();
// A counter row (Directories, Files, Duplicates): the whole field from column 13
// up to the next label is written, so a shorter value leaves no digit behind.
void ShowCounter(scan::Count which, uint32_t value);
// The three counter rows from the tables (the duplicates with those `shown`
// set aside).
void ShowTableCounters(const dups::ShownGroups& shown);
// A byte figure's field of `width` cells at `row`, `col`: `text` cut or padded
// with blanks to exactly `width`, so nothing of an older, longer value stays.
void ShowPanelField(int row, int col, int width, const std::string& text);

}  // namespace ui

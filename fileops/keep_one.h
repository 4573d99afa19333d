#pragma once
#include <optional>

#include "ui/list_window.h"

namespace fileops {

// Which copy of a group K keeps.
enum class Keep { Newest, Oldest, First };
// Asks on the message line which copy to keep (N, O or F; other keys beep);
// nothing after Esc, which clears the line.
std::optional<Keep> AskWhichToKeep();

// K: asks which copy each group keeps (newest, oldest or first listed), then
// tags all the others; files below a protected directory are always kept, and
// groups of empty files are left alone. Only groups by contents: in NAME mode
// it refuses.
// 1 when the tags changed and the list was redrawn.
int KeepOnePerGroup(scan::Catalog& catalog, ui::ListViewState& list);
// Why K refuses a list by names.
inline constexpr const char* kKeepNeedsContents =
    "Equal names are not proven copies: K needs ALIAS mode (F4, then F5)";

}  // namespace fileops

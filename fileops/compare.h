#pragma once
#include "ui/list_window.h"

namespace fileops {

void CompareWithMarked(ui::ListViewState& list);

}  // namespace fileops

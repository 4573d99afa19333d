#pragma once

namespace ui {

void ShowHelp();

}  // namespace ui

#pragma once

namespace ui {

int SelectDrives();

}  // namespace ui

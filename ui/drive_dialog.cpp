#include "ui/drive_dialog.h"

namespace ui {

int SelectDrives() { return 0; }

}  // namespace ui

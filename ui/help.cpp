#include "ui/help.h"

namespace ui {

void ShowHelp() {}

}  // namespace ui

#include "ui/mask_dialog.h"

namespace ui {

void EditScanMask() {}
int ReadMaskEntry(std::string&) { return 0; }
void ShowMaskHelp() {}

}  // namespace ui

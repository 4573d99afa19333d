/*
 * Lets the user type a new scan mask, with help on F1.
 */
#pragma once
#include <string>

namespace ui {

void EditScanMask();
int ReadMaskEntry(std::string& buffer);
void ShowMaskHelp();

}  // namespace ui

/*
 * Declares the scan mask's editing dialog, entry field and help box.
 */
#pragma once
#include <string>

#include "scan/catalog.h"

namespace ui {

void EditScanMask(scan::Catalog& catalog);
int ReadMaskEntry(const scan::Catalog& catalog, std::string& buffer);
void ShowMaskHelp();

}  // namespace ui

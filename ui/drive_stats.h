#pragma once
#include <cstdint>
#include <string>

#include "scan/catalog.h"
#include "scan/drives.h"

namespace ui {

// The figures themselves are read and kept by scan/drives.h.
using scan::UsedClusters;

// Reads the current drive's figures afresh and shows them.
void ShowDriveStatistics(scan::Catalog& catalog);
// Shows the figures read last, and the duplicate totals.
void DrawDriveStatistics(const scan::Catalog& catalog);
void ShowDuplicateTotals(const scan::Catalog& catalog);
// Fits a byte figure into `width` columns, in K/M/G/T units when it is too wide.
// Right-aligned (or left-aligned) in exactly `width` columns.
std::string FitBytes(uint64_t value, int width, bool leftAlign);

}  // namespace ui

#pragma once
#include <cstdint>
#include <string>

#include "scan/drives.h"

namespace ui {

// The figures themselves are read and kept by scan/drives.h.
using scan::UsedClusters;

// Reads the current drive's figures afresh and shows them.
void ShowDriveStatistics();
// Shows the figures read last, and the duplicate totals.
void DrawDriveStatistics();
void ShowDuplicateTotals();
// Fits a byte figure into `width` columns, in K/M/G/T units when it is too wide.
// Right-aligned (or left-aligned) in exactly `width` columns.
std::string FitBytes(uint64_t value, int width, bool leftAlign);

}  // namespace ui

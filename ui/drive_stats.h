#pragma once
#include <cstdint>
#include <string>

#include "dups/shown_groups.h"
#include "scan/drives.h"

namespace ui {

// The figures themselves are read and kept by scan/drives.h.
using scan::UsedClusters;

// Reads the current drive's figures afresh and shows them. The duplicate
// totals are those of the whole list: those shown and those `shown` set aside.
void ShowDriveStatistics(const dups::ShownGroups& shown);
// Shows the figures read last, and the duplicate totals.
void DrawDriveStatistics(const dups::ShownGroups& shown);
void ShowDuplicateTotals(const dups::ShownGroups& shown);
// Fits a byte figure into `width` columns, in K/M/G/T units when it is too wide.
// Right-aligned (or left-aligned) in exactly `width` columns.
std::string FitBytes(uint64_t value, int width, bool leftAlign);

}  // namespace ui

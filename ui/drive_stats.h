#pragma once
#include <cstdint>
#include <string>

namespace ui {

extern uint64_t ClusterBytes;
extern uint64_t TotalClusters;
extern uint64_t FreeClusters;
extern uint64_t DiskTotal;
extern uint64_t DiskFree;

void ShowDriveStatistics();
void ShowDuplicateTotals();
// Fits a byte figure into `width` columns, in K/M/G/T units when it is too wide.
// Right-aligned (or left-aligned) in exactly `width` columns.
std::string FitBytes(uint64_t value, int width, bool leftAlign);
// Clusters in use on the drive shown last (total - free): the walk's expected work.
uint64_t UsedClusters();

}  // namespace ui

#pragma once
// Keeps the FileIndex, the duplicate list and their counters consistent when
// files are deleted or lines leave the list. Every removal is one linear pass, so
// deleting many tagged files from a long list is not quadratic.
#include <cstdint>
#include <span>
#include <vector>

#include "scan/catalog.h"

namespace fileops {

// Takes `lines` (ascending) off the duplicate list and `positions` (ascending)
// off the FileIndex, remapping the remaining list entries. Tags of the removed
// lines' files are cleared and TaggedCount lowered for each.
void RemoveListEntries(scan::Catalog& catalog, std::span<const uint32_t> lines,
                       std::span<const uint32_t> positions);
// Removes the lines of the deleted tagged files (ascending lines) from both tables.
void RemoveTaggedLines(scan::Catalog& catalog, std::span<const uint32_t> lines);
// Removes every group that is left with a single copy (one line, or by contents
// the names of one inode); its files stay indexed.
void PruneLoneLines(scan::Catalog& catalog);

}  // namespace fileops

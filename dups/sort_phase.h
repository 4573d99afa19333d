#pragma once
// The diminishing-gap sort of the FileIndex under the progress display, shared by
// the name and the size sort.
#include <string_view>

#include "dups/gap_sort.h"
#include "scan/catalog.h"

namespace dups {

// Ranks the current FileIndex positions 0..n-1 by the sort key.
using IndexRanker = Ranking (*)(const std::vector<scan::Offset>& index);
// The same with a block of 32-bit entries to work in (any size, any contents,
// lost afterwards; usually one entry for each position).
using IndexRankerInBlock = Ranking (*)(const std::vector<scan::Offset>& index,
                                       std::vector<uint32_t>& block);

// Shows `message`, sorts the FileIndex as the exchange passes would, with the
// progress figures of each finished gap, and stops after the gap in which Esc was
// read. Does nothing when there is no FileIndex.
void SortFileIndex(scan::Catalog& catalog, std::string_view message, IndexRanker ranker);
// With `sortedRanks`, the ranks that moved beside the entries are kept there:
// the rank of each FileIndex position as the sort left it, equal ranks for equal
// keys (empty when the ranking could not be made).
void SortFileIndex(scan::Catalog& catalog, std::string_view message, IndexRankerInBlock ranker,
                   std::vector<uint32_t>* sortedRanks = nullptr);

}  // namespace dups

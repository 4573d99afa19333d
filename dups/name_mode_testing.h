#pragma once
// Test hook of the name sort.
#include "dups/name_mode.h"

namespace dups {

// SortByName with every name hashing alike, so that the name table finds every
// other name in the slots it probes and must tell them apart by their bytes.
NameRanks SortByNameHashingAlike();

}  // namespace dups

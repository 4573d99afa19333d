#pragma once
// Test hook of the name sort.

namespace dups {

// Every name hashes alike, so that the name table finds every other name in
// the slots it probes and must tell them apart by their bytes.
void SetEqualNameHashes(bool equal);

}  // namespace dups

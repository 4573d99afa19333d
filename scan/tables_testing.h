#pragma once
// Test hooks of the record tables.

namespace scan {

// The next BuildFileIndex finds its memory refused.
void FailNextIndexAllocation();

}  // namespace scan

#pragma once
// Test hooks of the record tables.

namespace scan {

// The next BuildFileIndex finds its memory refused.
class Catalog;

void FailNextIndexAllocation(Catalog& catalog);

}  // namespace scan

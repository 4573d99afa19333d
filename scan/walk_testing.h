#pragma once
// Test and benchmark hooks of the walk.
#include <functional>

namespace scan {

class Catalog;

// Threads reading directories ahead of the walk; 0 reads them on the walking
// thread alone. The records come out the same either way.
void SetWalkReaders(Catalog& catalog, int count);

// Called after every entry the walk has handled, on the walking thread.
void SetWalkHook(Catalog& catalog, std::function<void()> hook);

}  // namespace scan

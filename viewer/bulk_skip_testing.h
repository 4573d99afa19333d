#pragma once
// Test-only: End's checks of the text it skips, made to use the version without
// AVX2 (or again the ones the processor allows) on one pager, so both are
// tested on any machine.
#include "viewer/pager.h"

namespace viewer {

void UsePlainStretchCheck(Pager& p, bool plain);

}  // namespace viewer

#pragma once
// Test-only: End's checks of the text it skips, made to use the version without
// AVX2 (or again the ones the processor allows), so both are tested on any
// machine.

namespace viewer {

void UsePlainStretchCheck(bool plain);

}  // namespace viewer

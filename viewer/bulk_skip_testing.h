#pragma once
// Test-only: End's check of plain text, made to use the version without AVX2 (or
// again the one the processor allows), so both are tested on any machine.

namespace viewer {

void UsePlainStretchCheck(bool plain);

}  // namespace viewer

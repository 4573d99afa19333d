#pragma once
// Test hooks of the report writer.
#include <cstdint>

namespace report {

// `helpers` threads format the rows of a list of four blocks or more, in
// blocks of `blockRows` rows (0 helpers: the writing thread formats them);
// (UINT32_MAX, 1024) is the program's own choice, by the processors. The rows
// come out the same either way.
void SetRowHelpersForTesting(uint32_t helpers, uint32_t blockRows);

}  // namespace report

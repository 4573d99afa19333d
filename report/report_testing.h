#pragma once
// Test hooks of the report writer.
#include <cstddef>
#include <cstdint>

namespace report {

// `helpers` threads format the rows of a list of four blocks or more, in
// blocks of `blockRows` rows (0 helpers: the writing thread formats them),
// each keeping up to about `pathBytes` of directory paths; (UINT32_MAX, 512,
// 65536) is the program's own choice, by the processors. The rows come out the
// same either way.
void SetRowHelpersForTesting(uint32_t helpers, uint32_t blockRows, size_t pathBytes = 65536);

}  // namespace report

#pragma once
// Test hooks of the progress window (namespace dups, as its other names).
#include <cstdint>
#include <functional>
#include <optional>

namespace dups {

// The keyboard poll takes its key from `source` (the waiting key, or none)
// instead of the keyboard, on every call; an empty function puts the keyboard
// back.
void SetProgressKeySource(std::function<std::optional<uint16_t>()> source);

}  // namespace dups

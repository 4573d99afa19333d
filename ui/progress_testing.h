#pragma once
// Test hooks of the progress window.
#include <cstdint>
#include <functional>
#include <optional>

#include "ui/progress.h"

namespace ui {

// The keyboard poll takes its key from `source` (the waiting key, or none)
// instead of the keyboard, on every call; an empty function puts the keyboard
// back.
void SetProgressKeySource(ProgressState& progress, std::function<std::optional<uint16_t>()> source);

}  // namespace ui

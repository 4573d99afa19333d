#pragma once
#include <cstdint>
#include <string>

#include "scan/catalog.h"

namespace ui {

// The F2 dialog: switches drives' selected bits; 1 when Enter closed it or any
// drive was switched, 0 otherwise.
int SelectDrives(scan::Catalog& catalog);
// A drive size as the dialog shows it: seven characters, "%6.1fM" of decimal
// megabytes, or G, T, P, E when the megabytes do not fit in six characters.
std::string DriveSizeText(uint64_t bytes);

}  // namespace ui

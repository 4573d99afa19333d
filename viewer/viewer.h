#pragma once
#include <string>

#include "host/files.h"

namespace viewer {

// 0 shown and left with Esc, 1 no memory, 2 cannot be opened, 3 empty.
int ViewFile(const host::HostPath& path, const std::string& displayPath);

}  // namespace viewer

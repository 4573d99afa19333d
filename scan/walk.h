#pragma once
#include <string>

#include "scan/tables.h"

namespace scan {

// Walks the directory recorded at `directory` and all below it, depth first,
// recording directories and matching files. For a drive root pass the root
// record (named "C:") and an empty parent path.
void WalkDirectory(Offset directory, const std::string& parentPath);

}  // namespace scan

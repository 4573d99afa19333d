#pragma once
#include <string>

#include "scan/tables.h"

namespace scan {

class Catalog;

// Walks the directory recorded at `directory` and all below it, depth first,
// recording directories and matching files. For a drive root pass the root
// record (named "C:") and an empty parent path.
void WalkDirectory(Catalog& catalog, Offset directory, const std::string& parentPath);

// Starts a new pass: directories walked before may be walked again (ResetTables
// calls it; within a pass no directory is walked twice).
void ForgetWalkedDirectories(Catalog& catalog);

// Threads reading directories ahead of the walk (0: the walking thread alone).
int WalkReaders(const Catalog& catalog);

}  // namespace scan

#pragma once
// Directories named with --protect: the files below them are never tagged by
// K, deleted by F8 or replaced by L. The list shows them with their own mark.
#include <string>
#include <vector>

#include "scan/tables.h"

namespace scan {

// Adds a directory given as a host path or an "X:\..." path (through the drive
// map). False with a message when it is not an existing directory.
bool AddProtectedDirectory(const std::string& given, std::string& error);
void ResetProtectedDirectories();
bool AnyProtectedDirectory();
// True when a listed file lies below a protected directory.
bool FileProtected(Offset file);

}  // namespace scan

#pragma once
// Directories named with --protect: the files below them are never tagged by
// K, deleted by F8 or replaced by L. The list shows them with their own mark.
#include <string>
#include <vector>

#include "scan/tables.h"

namespace scan {

struct ProtectedDirectories {
  std::vector<std::string> dirs;  // real host paths
};

// Adds a directory given as a host path or an "X:\..." path (through the drive
// map). False with a message when it is not an existing directory.
bool AddProtectedDirectory(ProtectedDirectories& dirs, const std::string& given,
                           std::string& error);
bool AnyProtectedDirectory(const ProtectedDirectories& dirs);
// True when a listed file lies below a protected directory.
bool FileProtected(const ProtectedDirectories& dirs, Offset file);

}  // namespace scan

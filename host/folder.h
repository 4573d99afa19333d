#pragma once
// Whole directories after their files went: emptied ones removed, or one moved
// into the trash as a single entry. Never through a link, never into another
// file system, and never anything that still holds a file it should not.
#include <span>

#include "host/dirs.h"
#include "host/files.h"

namespace host {

// True when the open directory holds, at any depth, nothing but directories of
// its own file system and regular files that the user may write, each of them
// one of `expected` (as scanned: device, inode, size and times), and every
// expected name is there. A name counts once per entry of `expected`.
bool TreeHoldsOnly(const DirHandle& dir, std::span<const FileIdentity> expected);

// Removes with rmdir, deepest first, every directory at or below `dir` that
// holds nothing; a drive's root stays. How many went.
int RemoveEmptyDirectories(const HostPath& dir);

}  // namespace host

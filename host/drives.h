#pragma once
// Drive letters mapped to host directories, and the current drive and directory
// of each, as DOS keeps them.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace host {

constexpr int kDriveCount = 26;  // 0 = A: .. 25 = Z:

// A directory a drive letter may stand for: its real path as `root`, or (root
// empty) the problem, naming the directory as given: "'DIR': No such file or
// directory", "'DIR' is not a directory", "'DIR' is not a readable directory".
struct DriveDirectory {
  std::string root, problem;
};
DriveDirectory CheckDriveDirectory(const std::string& dir);
// The drives the map is built with from now on: each letter (2 = C:) standing
// for a root CheckDriveDirectory gave. None: the mounted file systems.
void SetSubstitutedDrives(std::vector<std::pair<int, std::string>> roots);
// Maps the letters: the substituted drives if any were given, else the mounted
// real file systems (C: = "/"). Also sets the current drive and its directory
// from the working directory.
void BuildDriveMap();
bool DriveExists(int drive);
std::string DriveHostRoot(int drive);  // host directory of the drive's root
bool DriveIsSubst(int drive);

// Current drive and directories, as DOS keeps them.

int GetCurrentDrive();
// Makes the drive current when it exists; the current drive is unchanged otherwise.
void SetCurrentDrive(int drive);
// Directory below the drive's root as name components (empty = the root). Sets
// DiskErrorFlag when the drive's directory can no longer be read.
using DirParts = std::vector<std::string>;
// Whether the drive's directory can still be found under its path and read: one
// removed, renamed or made unreadable since the start is a drive without its disk.
bool DriveDirectoryPresent(int drive);
DirParts GetCurrentDirParts(int drive);
// Makes the directory current on its drive when it exists and is reachable
// without links; false otherwise (nothing changes).
bool SetCurrentDirParts(int drive, const DirParts& parts);
// "C:\WORK\SUB" form of a drive's current directory ("C:\" for the root).
std::string CurrentDirectoryText(int drive);

struct DiskFree {
  uint64_t clusterBytes = 0;   // fragment size
  uint64_t totalClusters = 0;  // blocks
  uint64_t freeClusters = 0;   // blocks available to the user
};
bool GetDiskFree(int drive, DiskFree& out);
// The type of the file system holding the drive's directory ("ext4"), "" when
// the mount table does not tell.
std::string DriveFileSystemType(int drive);

}  // namespace host

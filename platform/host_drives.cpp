/*
 * Drive services for a host with no drives: no letter exists, no directory can be made current,
 * and the current drive stays 2 (C:) whatever is set.
 */
#include "platform/host.h"

namespace platform {

bool TakeSubstOptions(int&, char**, std::string&) { return true; }
void BuildDriveMap() {}
void ResetDriveMap() {}
bool DriveExists(int) { return false; }
std::string DriveHostRoot(int) { return {}; }
bool DriveIsSubst(int) { return false; }
int GetCurrentDrive() { return 2; }
void SetCurrentDrive(int) {}
DirParts GetCurrentDirParts(int) { return {}; }
bool SetCurrentDirParts(int, const DirParts&) { return false; }
std::string CurrentDirectoryText(int) { return "C:\\"; }
bool GetDiskFree(int, DiskFree&) { return false; }

}  // namespace platform

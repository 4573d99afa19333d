#pragma once
// Test hooks of the host services: failing devices, a memory ceiling, a fresh drive map.
#include <cstddef>
#include <functional>

namespace platform {

// Forgets every drive and substitution.
void ResetDriveMap();
// Every later directory or file read, open, look-up and disk query fails with
// this host error (EIO, ...) as a failing device would; 0 ends it.
void InjectHostError(int err);
// Refuses pool growth beyond this many bytes in total (0 = no limit).
void SetMemoryLimit(size_t bytes);
// False: file batches use the plain calls, not a ring shared with the kernel.
void SetFileRingsAllowed(bool allowed);

// The steps of replacing a file by a link, where a test may change the files.
enum class LinkStep {
  Held,     // the target's inode has its second name; the kept copy is not yet linked
  Linked,   // the link (or clone) of the kept copy stands under its temporary name
  Swapped,  // renamed over the target, not yet found sure
};
void SetLinkStepHook(std::function<void(LinkStep)> hook);

}  // namespace platform

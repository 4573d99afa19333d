#pragma once
// Test hooks of the host services: failing devices, a memory ceiling, a fresh drive map.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace host {

// Forgets every drive and substitution.
void ResetDriveMap();
// Every later directory or file read, open, look-up and disk query fails with
// this host error (EIO, ...) as a failing device would; 0 ends it.
void InjectHostError(int err);
// Refuses pool growth beyond this many bytes in total (0 = no limit).
void SetMemoryLimit(size_t bytes);
// False: file batches use the plain calls, not a ring shared with the kernel.
void SetFileRingsAllowed(bool allowed);
// Opens of directories (`files` false) or of files (the report's among them):
// after `skip` more of them, the next `count` fail with EMFILE, as when the
// process has no descriptor left (`count` -1: every one from then on; 0 ends
// it). Counted over all threads.
void InjectHandleShortage(bool files, int skip, int count);

// The steps of replacing a file by a link, where a test may change the files.
enum class LinkStep {
  Held,      // the target's inode has its second name; the kept copy is not yet linked
  Linked,    // the link (or clone) of the kept copy stands under its temporary name
  Swapped,   // renamed over the target, not yet found sure
  Compared,  // --link=dedupe: the bytes compared, neither file checked again yet
  Sharing,   // --link=dedupe: both files checked, the kernel not yet asked to share a range
};
void SetLinkStepHook(std::function<void(LinkStep)> hook);

// A fixed tick value instead of the clock (negative to go back to it).
void SetFakeTicks(int64_t ticks);

}  // namespace host

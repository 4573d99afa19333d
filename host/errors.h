#pragma once
// The host error of the last failed directory or file service on this thread.

namespace host {

// The host error (errno) of the last failed call above on this thread, 0 when
// none failed yet. The directory services may run on worker threads, where they
// leave DiskErrorFlag alone: the caller passes this to NoteHostError instead.
int LastHostError();

}  // namespace host

#pragma once
#include "host/files.h"

namespace dups {

// What a comparison by contents found.
enum class Comparison {
  Same,       // byte for byte the same
  Different,  // compared, and not the same (or a read failed)
  NotOpen,    // a file was not open
  NoMemory,   // no buffers to compare in
};

class HashCacheSource;

void SortBySize();
// Without a hash cache, or with the one `caches` holds for this pass (--cache).
void IdentifyByContents();
void IdentifyByContents(HashCacheSource& caches);
// Compares the remaining contents of the two open files byte for byte.
Comparison CompareContents(host::File& first, host::File& second);
// True when they are the same.
bool FilesIdentical(host::File& first, host::File& second);

}  // namespace dups

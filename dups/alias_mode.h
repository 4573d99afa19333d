#pragma once
#include "host/files.h"

namespace dups {

// The outcome of the last comparison by contents.
struct CompareState {
  // 0 compared, 1 a file not open, 2 no buffers.
  int CompareStatus = 0;
};
extern CompareState Compare;

void SortBySize();
void IdentifyByContents();
// True when the remaining contents of the two open files are byte for byte the same.
bool FilesIdentical(host::File& first, host::File& second);

}  // namespace dups

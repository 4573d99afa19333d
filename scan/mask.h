#pragma once
#include <string>
#include <string_view>

namespace scan {

// The scan mask.
struct MaskState {
  std::string ScanMask = "*.*";  // as the user gave it, "*.*" at start
  int MaskIsAll = 1;
};
extern MaskState Mask;

// 1 when the text is a valid mask (it becomes the mask), 0 otherwise.
int SetScanMask(std::string_view text);
// Whether SetScanMask would take the text; the mask stays as it is.
bool ValidScanMask(std::string_view text);
// 1 when a file name matches the mask.
int MaskMatches(std::string_view name);
void ResetMask();

}  // namespace scan

#pragma once
#include <string>
#include <string_view>

namespace scan {

extern std::string ScanMask;  // as the user gave it, "*.*" at start
extern int MaskIsAll;

// 1 when the text is a valid mask (it becomes the mask), 0 otherwise.
int SetScanMask(std::string_view text);
// 1 when a file name matches the mask.
int MaskMatches(std::string_view name);
void ResetMask();

}  // namespace scan

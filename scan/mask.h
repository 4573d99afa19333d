#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace scan {

constexpr size_t kNameLength = 8;
constexpr size_t kExtensionLength = 3;

// The pattern of one part of the mask (base or extension), padded with "?" to its
// DOS width. `star` records that the part ended in "*": on the host it then also
// matches a longer remainder of a long name.
struct PartPattern {
  std::string chars;
  bool star = false;
};

// The scan mask.
struct MaskState {
  std::string ScanMask = "*.*";  // as the user gave it, "*.*" at start
  int MaskIsAll = 1;
  PartPattern namePattern{std::string(kNameLength, '?'), true};
  PartPattern extensionPattern{std::string(kExtensionLength, '?'), true};
};

// 1 when the text is a valid mask (it becomes the mask), 0 otherwise.
int SetScanMask(MaskState& mask, std::string_view text);
// Whether SetScanMask would take the text; the mask stays as it is.
bool ValidScanMask(std::string_view text);
// 1 when a file name matches the mask.
int MaskMatches(const MaskState& mask, std::string_view name);

}  // namespace scan

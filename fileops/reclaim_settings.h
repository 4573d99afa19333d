#pragma once
// What the reclaiming options asked for: F8 into the trash, L by clones or by
// blocks shared in place.

namespace fileops {

struct ReclaimSettings {
  bool trash = false;    // --trash
  bool reflink = false;  // --link=reflink
  bool dedupe = false;   // --link=dedupe (never set with reflink)
};

// The refusal shown for a file below a --protect directory.
inline constexpr const char* kProtectedRefusal = "File is in a protected directory";

}  // namespace fileops

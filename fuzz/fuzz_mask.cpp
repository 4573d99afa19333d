// Any text given as a mask either is refused or compiles to patterns that match
// names without fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "scan/mask.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t split = text.find('\n');
  std::string given = text.substr(0, split);
  std::string name = split == std::string::npos ? "README.TXT" : text.substr(split + 1);
  scan::MaskState mask;
  if (scan::SetScanMask(mask, given)) {
    if (mask.MaskIsAll && !scan::MaskMatches(mask, name)) __builtin_trap();
    scan::MaskMatches(mask, name);
  } else if (mask.ScanMask != "*.*") {
    __builtin_trap();  // a refused mask must leave the old one
  }
  return 0;
}

// The terminal key decoder on arbitrary byte streams, fed in arbitrary pieces.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/keyboard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  console::KeyDecoder decoder;
  size_t pos = 0;
  size_t keys = 0;
  while (pos < size) {
    size_t piece = 1 + data[pos] % 7;
    ++pos;
    if (pos + piece > size) piece = size - pos;
    decoder.Feed(std::string_view(reinterpret_cast<const char*>(data + pos), piece));
    pos += piece;
    while (decoder.Next()) ++keys;
  }
  decoder.Flush();
  while (decoder.Next()) ++keys;
  if (keys > size) __builtin_trap();  // every key comes from at least one byte
  return 0;
}

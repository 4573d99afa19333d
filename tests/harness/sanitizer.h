#pragma once
// Whether the tests were built with AddressSanitizer: its shadow memory is
// mapped address space far beyond any limit a test could set, and it reports a
// crash signal its own way.

namespace harness {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

}  // namespace harness

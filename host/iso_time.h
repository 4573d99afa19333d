#pragma once
// Times as the machine-readable reports write them.
#include <cstdint>
#include <string>

namespace host {

// ISO 8601 local time to the second with the offset from UTC in effect then,
// "2024-05-01T12:00:00+02:00", of a host time (nanoseconds since the epoch).
std::string IsoLocalTime(int64_t ns);
std::string IsoLocalNow();

}  // namespace host

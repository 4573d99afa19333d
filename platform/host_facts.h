#pragma once
// What the machine-readable reports tell of a listed file beyond its record.
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Hard links of the file at the absolute host path, when it is still the file
// with this device and inode (no link followed at its last step); nullopt when
// it cannot be reached or is another file now.
std::optional<uint64_t> LinkCountIfSame(const std::string& hostPath, uint64_t device,
                                        uint64_t inode);

// ISO 8601 local time to the second with the offset from UTC in effect then,
// "2024-05-01T12:00:00+02:00", of a host time (nanoseconds since the epoch).
std::string IsoLocalTime(int64_t ns);
std::string IsoLocalNow();

}  // namespace platform

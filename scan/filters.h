#pragma once
// What a walk leaves out beyond the scan mask: entries matching an --exclude
// glob (a directory is not entered, a file not remembered) and files outside
// the --min-size / --max-size range. Set from the command line before the first
// walk and only read afterwards, also by the walk's reader threads.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dirs.h"

namespace scan {

struct Exclusion {
  std::string glob;
  bool directoriesOnly = false;
};

struct Filters {
  std::vector<Exclusion> names;  // matched against the entry's name
  std::vector<Exclusion> paths;  // matched against its path below the root
  uint64_t minimum = 0;
  uint64_t maximum = std::numeric_limits<uint64_t>::max();
};

// Adds an --exclude glob. Without a "/" it is matched against each entry's
// name; with one, against the entry's path below its drive's root ("/" between
// names, no leading "/"): a leading "/" only anchors, a trailing "/" limits the
// glob to directories. False with a reason when nothing would be left to match.
bool AddExclude(Filters& filters, std::string_view glob, std::string& error);
// What AddExclude would say of the glob, adding nothing.
bool CheckExclude(std::string_view glob, std::string& error);

// A size in bytes, or a whole number followed by K, M, G or T (powers of 1024,
// either case). nullopt for anything else or more than 64 bits.
std::optional<uint64_t> ParseSize(std::string_view text);
// Files smaller than `minimum` or larger than `maximum` are not remembered.
void SetSizeRange(Filters& filters, uint64_t minimum, uint64_t maximum);

// Whether any --exclude was given (the reader then keeps directory paths).
bool ExcludesGiven(const Filters& filters);
bool PathExcludesGiven(const Filters& filters);
// Whether an entry of a directory is left out; `directoryPath` is that
// directory's path below the drive root ("" for the root).
bool Excluded(const Filters& filters, const host::HostEntry& entry, std::string_view directoryPath);
// Takes the excluded entries out of a listing, keeping the order of the rest.
void RemoveExcluded(const Filters& filters, std::vector<host::HostEntry>& entries,
                    std::string_view directoryPath);
// Path of a subdirectory below the drive root, as Excluded expects it.
std::string BelowRoot(std::string_view directoryPath, std::string_view name);
bool SizeWanted(const Filters& filters, uint64_t size);

}  // namespace scan

/*
 * Decides which directory entries and file sizes a walk leaves out. Each exclusion glob is reduced
 * to a bare pattern and filed under names or paths, depending on whether a "/" is left in it.
 * Excluded tries an entry against both lists, and RemoveExcluded applies that to a whole listing;
 * the size range is a separate test.
 */
#include "scan/filters.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "host/dirs.h"
#include "host/glob.h"

namespace scan {

namespace {

bool AnyMatches(const std::vector<Exclusion>& globs, const host::HostEntry& entry,
                const std::string& text) {
  const bool directory = entry.kind == host::EntryKind::Directory;
  return std::any_of(globs.begin(), globs.end(), [&](const Exclusion& exclusion) {
    return (directory || !exclusion.directoriesOnly) && host::GlobMatches(exclusion.glob, text);
  });
}

}  // namespace

namespace {

// The exclusion a glob stands for; false with a reason when nothing is left to match.
bool ReadExclusion(std::string_view glob, Exclusion& exclusion, bool& path, std::string& error) {
  // Stops at one character, so a lone "/" is left for the leading-slash loop, which empties it and
  // so has it refused.
  while (glob.size() > 1 && glob.back() == '/') {
    exclusion.directoriesOnly = true;
    glob.remove_suffix(1);
  }
  // Looked up after the trailing slashes go and before the leading ones do: "cache/" stays a name
  // glob, while "/cache" becomes the path glob "cache", which fits only directly below the root.
  path = glob.find('/') != std::string_view::npos;
  while (!glob.empty() && glob.front() == '/') glob.remove_prefix(1);
  if (glob.empty()) {
    error = "needs a glob to match names or paths below the drive root";
    return false;
  }
  exclusion.glob = std::string(glob);
  return true;
}

}  // namespace

bool CheckExclude(std::string_view glob, std::string& error) {
  Exclusion exclusion;
  bool path = false;
  return ReadExclusion(glob, exclusion, path, error);
}

bool AddExclude(Filters& filters, std::string_view glob, std::string& error) {
  Exclusion exclusion;
  bool path = false;
  if (!ReadExclusion(glob, exclusion, path, error)) return false;
  (path ? filters.paths : filters.names).push_back(std::move(exclusion));
  return true;
}

std::optional<uint64_t> ParseSize(std::string_view text) {
  uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, problem] = std::from_chars(text.data(), end, value);
  // A number beyond 64 bits is reported as a problem too, so it is refused here.
  if (problem != std::errc() || stop == text.data()) return std::nullopt;
  const std::string_view unit(stop, static_cast<size_t>(end - stop));
  int shift = 0;
  if (unit.size() > 1) return std::nullopt;
  if (unit.size() == 1) {
    const std::string_view units = "KMGT";
    // Clearing bit 0x20 turns a small letter into its capital: "k" (0x6B) becomes "K" (0x4B).
    const size_t at = units.find(static_cast<char>(unit[0] & ~0x20));
    if ((unit[0] & 0x80) || at == std::string_view::npos) return std::nullopt;
    // K is at 0 and gives a shift of 10; T is at 3 and gives 40.
    shift = 10 * static_cast<int>(at + 1);
  }
  // Checked before shifting, which would drop the high bits unnoticed: 16777215T still fits,
  // 16777216T would be 2^64 and is refused.
  if (shift > 0 && value > (std::numeric_limits<uint64_t>::max() >> shift)) return std::nullopt;
  return value << shift;
}

void SetSizeRange(Filters& filters, uint64_t minimum, uint64_t maximum) {
  filters.minimum = minimum;
  filters.maximum = maximum;
}

bool ExcludesGiven(const Filters& filters) {
  return !filters.names.empty() || !filters.paths.empty();
}
bool PathExcludesGiven(const Filters& filters) { return !filters.paths.empty(); }

std::string BelowRoot(std::string_view directoryPath, std::string_view name) {
  std::string path(directoryPath);
  // The root's path is empty and gets no "/", so paths never start with one, just like the stored
  // globs.
  if (!path.empty()) path += '/';
  path += name;
  return path;
}

bool Excluded(const Filters& filters, const host::HostEntry& entry,
              std::string_view directoryPath) {
  // Names go first, as they need no path built.
  if (!filters.names.empty() && AnyMatches(filters.names, entry, entry.name)) return true;
  return !filters.paths.empty() &&
         AnyMatches(filters.paths, entry, BelowRoot(directoryPath, entry.name));
}

void RemoveExcluded(const Filters& filters, std::vector<host::HostEntry>& entries,
                    std::string_view directoryPath) {
  if (!ExcludesGiven(filters)) return;
  std::erase_if(entries, [&](const host::HostEntry& entry) {
    return Excluded(filters, entry, directoryPath);
  });
}

bool SizeWanted(const Filters& filters, uint64_t size) {
  // Both limits are themselves wanted sizes.
  return size >= filters.minimum && size <= filters.maximum;
}

}  // namespace scan

/*
 * Turns a name the user typed into a host path. The start is chosen first: the host root, a
 * working directory outside the drives, or a drive's root with its current directory. The typed
 * components are then applied to a list of parts as text only, and the list is walked from the
 * base downwards, matching each part against the directory resolved so far. The results hold only
 * for the current drive, directories and disk contents at the time of the call.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

#include "host/drives.h"
#include "host/internal.h"
#include "host/paths.h"

namespace host {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Applies the components of a typed path to `parts`: "." stays, ".." climbs
// but never above the root it starts from.
void ApplyComponents(std::string_view text, DirParts& parts) {
  // Empty components from doubled or trailing separators are dropped. With `parts` holding A, the
  // text "B\..\c.txt" pushes B, pops it and leaves A, c.txt.
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = at;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    std::string_view part = text.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    at = end + 1;
  }
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    // Only a-z is folded, so bytes of 0x80 and above must match exactly, whatever the locale.
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

std::string Join(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

enum class Match { Exact, Folded, Missing, Several };

// The entry of `dir` that `name` stands for: spelled exactly so, else the one
// entry equal to it ignoring ASCII case. `found` is the host's spelling.
Match FindComponent(const std::string& dir, const std::string& name, std::string& found) {
  // Preset so that Exact and Missing both hand back the typed spelling.
  found = name;
  struct stat st;
  if (lstat(Join(dir, name).c_str(), &st) == 0) return Match::Exact;
  if (errno != ENOENT) return Match::Exact;  // present but unreachable: the open will say why
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return Match::Missing;
  int matches = 0;
  while (const dirent* entry = readdir(listing)) {
    if (!EqualIgnoringAsciiCase(entry->d_name, name)) continue;
    // Counting goes on after the first match because a second one makes the name ambiguous.
    if (++matches == 1) found = entry->d_name;
  }
  closedir(listing);
  if (matches > 1) return Match::Several;
  return matches == 1 ? Match::Folded : Match::Missing;
}

}  // namespace

TypedPath ResolveTypedPath(std::string_view typed, bool fromWorkingDir) {
  TypedPath result;
  std::string base;
  DirParts parts;
  const bool hasDrive = typed.size() >= 2 && typed[1] == ':';
  if (!typed.empty() && typed.front() == '/') {
    base = "/";
  } else {
    int drive = GetCurrentDrive();
    if (hasDrive) {
      // Clearing bit 0x20 raises a lower-case letter: 'c' (0x63) becomes 'C' (0x43). Anything that
      // is no letter falls outside A-Z and is refused.
      const char letter = char(typed[0] & ~0x20);
      if (letter < 'A' || letter > 'Z') return result;
      drive = letter - 'A';
      typed.remove_prefix(2);
    }
    const std::string outside = WorkingDirectoryOutsideDrives();
    // A drive prefix rules this out, so "C:x" starts from drive C's current directory even when
    // the working directory lies outside.
    if (!hasDrive && fromWorkingDir && !outside.empty() &&
        (typed.empty() || !IsSeparator(typed.front()))) {
      base = outside;
    } else {
      if (!DriveExists(drive)) return result;
      base = DriveHostRoot(drive);
      if (typed.empty() || !IsSeparator(typed.front())) parts = GetCurrentDirParts(drive);
    }
  }
  ApplyComponents(typed, parts);
  std::string host = base;
  bool missing = false;  // below a missing directory every name is taken as typed
  for (const std::string& part : parts) {
    std::string found = part;
    if (!missing) {
      switch (FindComponent(host, part, found)) {
        case Match::Several:
          result.problem =
              "more than one name in " + host + " differs from " + part + " only in case";
          return result;
        case Match::Missing:
          missing = true;
          break;
        case Match::Exact:
        case Match::Folded:
          break;
      }
    }
    // The next lookup needs the host's spelling: with only "Docs" present, "docs/new/A.txt" gives
    // "Docs/new/A.txt".
    host = Join(host, found);
  }
  result.host = host;
  return result;
}

bool TypedNameIsHostPath(std::string_view typed) {
  if (!typed.empty() && typed.front() == '/') return true;
  const bool hasDrive = typed.size() >= 2 && typed[1] == ':';
  // Must agree with the choice of base in ResolveTypedPath when `fromWorkingDir` is set.
  return !hasDrive && (typed.empty() || !IsSeparator(typed.front())) &&
         !WorkingDirectoryOutsideDrives().empty();
}

std::optional<std::string> ResolveUserPath(std::string_view dosPath) {
  TypedPath path = ResolveTypedPath(dosPath, true);
  if (path.host.empty()) return std::nullopt;
  return path.host;
}

}  // namespace host

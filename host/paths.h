#pragma once
// Names the user typed (the report name, /l=) resolved on the host, and what
// find-first tells of them.
#include <climits>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace host {

// A typed name (the report name, /l=) on the host, in the case it was typed.
// "X:\..." is absolute on drive X, "\..." from the current drive's root, "/..." a
// host path, anything else from the current drive's current directory, or from
// the working directory when that lies outside every drive and `fromWorkingDir`
// is set (the report names, typed or the default). Each component is the
// existing name spelled so, else the one existing name equal to it ignoring ASCII
// case, else the name as typed (a new file gets the typed case).
struct TypedPath {
  std::string host;     // empty when it cannot be resolved
  std::string problem;  // why not, when the drive was known (for standard error)
};
TypedPath ResolveTypedPath(std::string_view typed, bool fromWorkingDir);
// The longest host path, in bytes (PATH_MAX holds the terminating NUL too).
constexpr size_t kHostPathMax = PATH_MAX - 1;
// A report name that is a host path rather than a DOS one: it begins with "/",
// or it is relative (no drive, not from the root) and is taken from a working
// directory outside every drive. It may be as long as the host allows; a DOS
// name keeps the report dialog's 44 characters.
bool TypedNameIsHostPath(std::string_view typed);
// The host path of ResolveTypedPath(dosPath, true); empty when it has none.
std::optional<std::string> ResolveUserPath(std::string_view dosPath);
// The working directory when no drive holds it, else empty.
std::string WorkingDirectoryOutsideDrives();

// What DOS find-first with mask 0x17 tells of a typed path.
struct FoundEntry {
  uint8_t attributes = 0;  // 0x01 read-only, 0x02 hidden, 0x04 system, 0x10 directory
  bool link = false;       // a symbolic link (its target is not looked at)
};
// nullopt when no entry exists; DiskErrorFlag set on device errors. A link,
// dangling or not, is found as a link; a device, FIFO or socket is a system
// entry (0x04), so no report is ever written to one.
std::optional<FoundEntry> FindUserEntry(const std::string& hostPath);
// Opens for reading and closes again; true when it opened.
bool CanOpenForReading(const std::string& hostPath);

// Host paths given whole (--cache=FILE, --protect=DIR) and the files the program
// keeps there. Plain calls: no injected fault, no DiskErrorFlag.

// `path` made absolute against the working directory (no link resolved); `path`
// itself when that cannot be done.
std::string AbsoluteHostPath(const std::string& path);
// The real path (links resolved) of the directory `path` names.
enum class RealDirectory { Found, Absent, NotADirectory };
RealDirectory FindRealDirectory(const std::string& path, std::string& real);
// True when the name exists (a dangling link too), or when that cannot be told.
bool HostNameTaken(const std::string& path);
// Makes the missing directories above the file `path`; the one it is in is
// then made private to the user (0700). False when they cannot be made.
bool MakeParentDirectories(const std::string& path);
// Renames without ever replacing a file: 0, or the error (EEXIST when `to` is
// taken). Where the file system has no such rename: a second name, then the
// first one removed.
int RenameNoReplace(const std::string& from, const std::string& to);
// A new empty file named `pattern` with its trailing XXXXXX made unique
// (mkstemp), closed again: 0 with the name in `pattern`, or the error.
int MakeUniqueFile(std::string& pattern);
// Removes the name (unlink); a name already gone is no error.
void RemoveHostName(const std::string& path);
// The first bytes of a regular file, opened without following a link or waiting
// on a FIFO: Read with `got` bytes in `buffer`, else why not (Unreadable: it
// could be opened or read for another reason).
enum class HeadRead { Read, Absent, NotRegular, Unreadable };
HeadRead ReadFileHead(const std::string& path, std::span<char> buffer, size_t& got);

}  // namespace host

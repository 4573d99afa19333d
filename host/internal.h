#pragma once
// Helpers shared by the host file services; not for use outside host/.
#include <sys/stat.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "host/dirs.h"
#include "host/errors.h"
#include "host/files.h"
#include "host/testing.h"

namespace host {

// A value made by the first thread that asks for it and never changed after;
// threads asking meanwhile wait for it, as for a function-local static.
template <typename T>
class Once {
 public:
  template <typename Make>
  const T& Get(Make make) {
    std::call_once(made_, [&] { value_ = make(); });
    return value_;
  }

 private:
  std::once_flag made_;
  T value_{};
};

// Records a failed host call: kept per thread for LastHostError, and passed to
// NoteHostError on the main thread only (DiskErrorFlag is not shared with the
// walk's worker threads). Returns false so callers can `return HostFail(errno)`.
bool HostFail(int err);

// The fault set by InjectHostError, already recorded by HostFail; 0 when none.
int InjectedFault();
// The handle shortage set by InjectHandleShortage for an open of a directory
// or of a file (`file`): EMFILE, recorded by HostFail, or 0.
int InjectedShortage(bool file);
// InjectedFault, else InjectedShortage: for the opens of the scan.
int InjectedOpenFault(bool file);
// Calls the hook set by SetLinkStepHook, if any, as a link reaches `step`.
void AtLinkStep(LinkStep step);

// True for a name that may stand for one step of a chain: not empty, not "."
// or "..", no "/" (a recorded name never has one; a forged one could climb out).
bool IsPlainName(std::string_view name);

// Whether the effective user may write a file with this owner, group and mode
// (root may write everything). Cheap: the group list is read once.
bool UserCanWrite(const struct stat& st);

// DOS attribute byte of an lstat result: 0x10 directory, 0x20 archive on a
// regular file, 0x02 when the name starts with ".", 0x01 when a non-directory
// cannot be written (always so on a read-only file system).
uint8_t AttributesOf(const struct stat& st, std::string_view name, bool readOnlyFs);

// True when the file system holding the open descriptor is mounted read-only.
bool ReadOnlyFileSystem(int fd);

// Opens the directory reached from the drive's root through parts[0, count),
// without following a link at any step.
DirHandle OpenChain(int drive, const std::vector<std::string>& parts, size_t count);

int64_t MtimeNs(const struct stat& st);
int64_t CtimeNs(const struct stat& st);

// Opens a drive's recorded root path without following a link on the way; -1
// with errno.
int OpenRootPath(const std::string& root);

// The drive's own directory, held open from the moment the drive map is built
// (a mounted drive: from its first use); -1 with errno when it cannot be opened.
int HeldDriveRoot(int drive);
// How many drive directories are held open (they count against the handle budget).
size_t HeldDriveRoots();

// Reaches a listed file through its chain without following a link and checks
// that it is still the regular file the scan saw; nullopt when it is, with its
// directory and lstat result filled in, else why not (Changed or Failed).
std::optional<DeleteOutcome> ReachScannedFile(const HostPath& path, const FileIdentity& expected,
                                              DirHandle& dir, struct stat& st);
// The identity check of the scanned file against a stat result.
bool StillScannedFile(const struct stat& st, const FileIdentity& expected);

}  // namespace host

#pragma once
// Files reached through their directory chain without following links: read,
// checked against what the scan saw, deleted.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/dirs.h"

namespace host {

// A listed file: its drive and every name from the drive's root to the file.
struct HostPath {
  int drive = -1;
  std::vector<std::string> parts;
};
// What the scan saw of a file, checked again before it is deleted.
struct FileIdentity {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t mtimeNs = 0;
  int64_t ctimeNs = 0;
};

class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();
  bool IsOpen() const { return fd_ >= 0; }
  // Bytes read (0 at the end), or -1 on error.
  long Read(std::span<uint8_t> buffer);
  // Reads at an absolute position without moving the file position.
  long ReadAt(std::span<uint8_t> buffer, uint64_t position);
  // As ReadAt, but content with `enough` bytes: a read that asks one byte more
  // than it needs, to see that a file did not grow, takes one call, not two.
  long ReadAtLeast(std::span<uint8_t> buffer, uint64_t position, size_t enough);
  bool Seek(uint64_t position);
  uint64_t Tell() const;
  uint64_t Length() const;
  FileIdentity Identity() const;
  // The same read from the open file now, which may have changed since it was
  // opened; false when it cannot be read.
  bool IdentityNow(FileIdentity& now) const;
  void Close();
  int fd() const { return fd_; }

 private:
  friend bool OpenForReading(const HostPath&, File&);
  friend bool OpenDirectoryFile(const DirHandle&, std::string_view, File&);
  int fd_ = -1;
  uint64_t position_ = 0;
  FileIdentity identity_{};
};

// Opens a regular file for reading through its chain; every component resolved
// without following a link, FIFOs and devices never opened. False when it fails.
bool OpenForReading(const HostPath& path, File& file);
// Opens a regular file in an open directory (no link followed).
bool OpenDirectoryFile(const DirHandle& dir, std::string_view name, File& file);

// True when the chain still names a regular file with exactly these device,
// inode, size, modification and change times (no link followed).
bool StillSameFile(const HostPath& path, const FileIdentity& expected);

// After the program itself changed a file's inode (unlinked, added or moved a
// name of it): true, with the change time and link count now, when the chain
// still names a regular file with the recorded device, inode, size and
// modification time (no link followed). The change time is not compared: the
// caller knows the change it made.
bool FiguresAfterOwnChange(const HostPath& path, const FileIdentity& recorded, int64_t& ctimeNs,
                           uint32_t& links);

// DOS attributes of a listed file now, or -1 when it cannot be reached.
int FileAttributesOf(const HostPath& path);

enum class DeleteOutcome {
  Deleted,
  Changed,    // no longer the same regular file as scanned: left alone
  Protected,  // the user cannot write the file
  Failed,     // vanished, or the directory refuses the unlink
};
// Unlinks the file relative to its directory after checking it is still the
// regular file with the expected identity.
DeleteOutcome DeleteChecked(const HostPath& path, const FileIdentity& expected);

// "C:\DIR\NAME" display form of a chain.
std::string DosPathText(const HostPath& path);

}  // namespace host

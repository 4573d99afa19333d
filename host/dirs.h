#pragma once
// Directory handles for the walk: opened without following links, listed with
// each entry's figures.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

enum class EntryKind : uint8_t { File, Directory, Other };

struct HostEntry {
  std::string name;
  EntryKind kind = EntryKind::Other;
  uint8_t attributes = 0;  // DOS attribute byte (0x01 read-only, 0x02 hidden, 0x10, 0x20)
  uint64_t size = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t mtimeNs = 0;  // modification time, nanoseconds since the epoch
  uint32_t links = 1;   // names of the inode (hard links)
  int64_t ctimeNs = 0;  // change time: no user can set it back
};

class DirHandle {
 public:
  DirHandle() = default;
  explicit DirHandle(int fd);
  DirHandle(DirHandle&& other) noexcept;
  DirHandle& operator=(DirHandle&& other) noexcept;
  DirHandle(const DirHandle&) = delete;
  DirHandle& operator=(const DirHandle&) = delete;
  ~DirHandle();
  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Opens the root directory of a drive.
DirHandle OpenDriveRoot(int drive);
// Opens a subdirectory without following a link.
DirHandle OpenSubdirectory(const DirHandle& parent, std::string_view name);
// Opens a directory several levels below `base` in one step, every component a
// plain name and none a link (the same rule as OpenSubdirectory at each level).
DirHandle OpenDirectoryBelow(const DirHandle& base, const std::vector<std::string_view>& names);
// Device and inode of an open directory; false on error.
bool DirectoryIdentity(const DirHandle& dir, uint64_t& device, uint64_t& inode);
// The same, with the mount the directory belongs to (0 when the host does not
// tell), so that a walk asks whether a mount is read-only once per mount.
bool DirectoryIdentity(const DirHandle& dir, uint64_t& device, uint64_t& inode, uint64_t& mount);
// True when the directory's file system is mounted read-only.
bool ReadOnlyMount(const DirHandle& dir);
// True when the directory lies on a pseudo file system (proc, sysfs, ...).
bool IsPseudoFileSystem(const DirHandle& dir);
// Lists the directory in the order the host gives, without "." and "..", with
// each entry's kind, attributes and figures from lstat (links are Other). An entry
// that vanished between listing and lstat is left out. False if it cannot be read.
// Not the same handle on two threads at once; distinct handles are independent.
bool ReadDirectory(const DirHandle& dir, std::vector<HostEntry>& out);
// The same for a handle just opened and not yet read (it is at its start), on a
// file system whose read-only state the caller knows.
bool ReadOpenedDirectory(const DirHandle& dir, std::vector<HostEntry>& out, bool readOnlyFs);

}  // namespace host

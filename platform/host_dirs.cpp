/*
 * Directory services that reach no directory: both opens return an empty handle, and the queries
 * answer false without touching their output arguments.
 */
#include "platform/host.h"

#include <utility>

namespace platform {

DirHandle::DirHandle(int fd) : fd_(fd) {}
DirHandle::DirHandle(DirHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
DirHandle& DirHandle::operator=(DirHandle&& other) noexcept {
  // The swap hands the old descriptor to `other`, and assigning a handle to itself changes
  // nothing.
  std::swap(fd_, other.fd_);
  return *this;
}
DirHandle::~DirHandle() {}
DirHandle OpenDriveRoot(int) { return {}; }
DirHandle OpenSubdirectory(const DirHandle&, std::string_view) { return {}; }
bool DirectoryIdentity(const DirHandle&, uint64_t&, uint64_t&) { return false; }
bool IsPseudoFileSystem(const DirHandle&) { return false; }
bool ReadDirectory(const DirHandle&, std::vector<HostEntry>&) { return false; }

}  // namespace platform

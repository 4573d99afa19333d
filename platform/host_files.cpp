/*
 * File services that open nothing: opens, reads and look-ups report failure as false, -1, nullopt
 * or Failed, and a File passed in stays as it was.
 */
#include "platform/host.h"

#include <utility>

namespace platform {

// The source drops to -1, so at most one of the two objects holds the descriptor.
File::File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
File& File::operator=(File&& other) noexcept {
  std::swap(fd_, other.fd_);
  return *this;
}
File::~File() {}
// -1 means an error; 0 would tell the caller that the file had ended.
long File::Read(std::span<uint8_t>) { return -1; }
long File::ReadAt(std::span<uint8_t>, uint64_t) { return -1; }
bool File::Seek(uint64_t) { return false; }
uint64_t File::Tell() const { return 0; }
uint64_t File::Length() const { return 0; }
FileIdentity File::Identity() const { return identity_; }
void File::Close() {}
bool OpenForReading(const HostPath&, File&) { return false; }
bool OpenDirectoryFile(const DirHandle&, std::string_view, File&) { return false; }
int FileAttributesOf(const HostPath&) { return -1; }
DeleteOutcome DeleteChecked(const HostPath&, const FileIdentity&) { return DeleteOutcome::Failed; }
std::string DosPathText(const HostPath&) { return {}; }
std::optional<std::string> ResolveUserPath(std::string_view) { return std::nullopt; }
std::optional<FoundEntry> FindUserEntry(const std::string&) { return std::nullopt; }
bool CanOpenForReading(const std::string&) { return false; }

}  // namespace platform

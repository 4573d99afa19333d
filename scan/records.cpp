// Reading and writing the fields of the pool's records, and the paths built from
// the chain of parent directories.
#include <algorithm>

#include "platform/system.h"
#include "scan/records.h"
#include "scan/tables.h"

namespace scan {

namespace {

using namespace detail;

bool IsRecord(Offset at, uint8_t kind) {
  return PoolBase() != nullptr && size_t(at) + 1 <= PoolEnd() && Get<uint8_t>(at, 0) == kind;
}
bool IsFile(Offset at) { return IsRecord(at, kFileKind); }
bool IsDir(Offset at) { return IsRecord(at, kDirectoryKind); }

// Directory records from the drive root down to `dir` (the reserved record left
// out). Bounded by the directory count, so a damaged chain cannot loop.
std::vector<Offset> ChainToRoot(Offset dir) {
  std::vector<Offset> chain;
  while (dir != 0 && IsDir(dir) && chain.size() < DirectoryCount) {
    chain.push_back(dir);
    dir = Get<uint32_t>(dir, dir::kParent);
  }
  std::reverse(chain.begin(), chain.end());
  return chain;
}

}  // namespace

bool IsDirectoryRecord(Offset record) { return IsDir(record); }

Offset DirParent(Offset d) { return IsDir(d) ? Get<uint32_t>(d, dir::kParent) : 0; }
std::string_view DirName(Offset d) {
  return IsDir(d) ? NameAt(d, dir::kNameLength, dir::kName) : std::string_view();
}
uint64_t DirDevice(Offset d) { return IsDir(d) ? Get<uint64_t>(d, dir::kDevice) : 0; }

Offset FileDirectory(Offset f) { return IsFile(f) ? Get<uint32_t>(f, file::kDirectory) : 0; }
std::string_view FileName(Offset f) {
  return IsFile(f) ? NameAt(f, file::kNameLength, file::kName) : std::string_view();
}
uint64_t FileSize(Offset f) { return IsFile(f) ? Get<uint64_t>(f, file::kSize) : 0; }
uint32_t FileGroup(Offset f) { return IsFile(f) ? Get<uint32_t>(f, file::kGroup) : 0; }
void SetFileGroup(Offset f, uint32_t group) {
  if (IsFile(f)) Put<uint32_t>(f, file::kGroup, group);
}
uint16_t FileFlags(Offset f) { return IsFile(f) ? Get<uint16_t>(f, file::kFlags) & 0x3F : 0; }
void SetFileFlags(Offset f, uint16_t flags) {
  if (IsFile(f)) Put<uint16_t>(f, file::kFlags, flags & 0x3F);
}
bool FileTagged(Offset f) { return FileFlags(f) & kTagFlag; }
void SetFileTagged(Offset f, bool tagged) {
  const uint16_t flags = FileFlags(f);
  SetFileFlags(f, tagged ? flags | kTagFlag : flags & ~kTagFlag);
}
int FileDrive(Offset f) { return (FileFlags(f) >> 1) & 0x1F; }
uint8_t FileAttributes(Offset f) { return IsFile(f) ? Get<uint8_t>(f, file::kAttributes) : 0; }
uint64_t FileInode(Offset f) { return IsFile(f) ? Get<uint64_t>(f, file::kInode) : 0; }
int64_t FileMtimeNs(Offset f) { return IsFile(f) ? Get<int64_t>(f, file::kMtime) : 0; }

uint16_t FileDosTime(Offset f) {
  uint16_t time = 0, date = 0;
  platform::DosTimeDate(FileMtimeNs(f), time, date);
  return time;
}

uint16_t FileDosDate(Offset f) {
  uint16_t time = 0, date = 0;
  platform::DosTimeDate(FileMtimeNs(f), time, date);
  return date;
}

platform::FileIdentity FileIdentityOf(Offset f) {
  return {DirDevice(FileDirectory(f)), FileInode(f), FileSize(f), FileMtimeNs(f)};
}

std::string DirectoryPath(Offset d) {
  std::string path;
  for (Offset step : ChainToRoot(d)) {
    path += DirName(step);
    path += '\\';
  }
  return path;
}

std::string FileFullPath(Offset f) { return DirectoryPath(FileDirectory(f)) + std::string(FileName(f)); }

platform::HostPath DirHostPath(Offset d) {
  platform::HostPath path;
  const std::vector<Offset> chain = ChainToRoot(d);
  if (chain.empty()) return path;
  const std::string_view root = DirName(chain.front());
  if (root.size() >= 2 && root[1] == ':' && root[0] >= 'A' && root[0] <= 'Z')
    path.drive = root[0] - 'A';
  for (size_t i = 1; i < chain.size(); ++i) path.parts.emplace_back(DirName(chain[i]));
  return path;
}

platform::HostPath FileHostPath(Offset f) {
  platform::HostPath path = DirHostPath(FileDirectory(f));
  path.parts.emplace_back(FileName(f));
  return path;
}

}  // namespace scan

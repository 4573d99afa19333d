// Reading and writing the fields of the pool's records, and the paths built from
// the chain of parent directories.
#include "scan/records.h"

#include <array>
#include <vector>

#include "host/files.h"
#include "host/system.h"
#include "scan/file_links.h"
#include "scan/tables.h"

namespace scan {

namespace {

using namespace detail;

bool IsFile(Offset at) { return IsFileRecord(at); }
bool IsDir(Offset at) { return IsDirRecord(at); }

// Directory records from `dir` up to its drive root (the reserved record left
// out), nearest first. Bounded by the most directory records the pool can hold,
// so a damaged chain cannot loop. Most chains fit the fixed part; deeper ones go on in `more`.
struct Chain {
  // The first 32 directories need no heap allocation. Index 32, the 33rd, is more[0].
  static constexpr size_t kFixed = 32;
  std::array<Offset, kFixed> fixed;
  std::vector<Offset> more;
  size_t size = 0;
  void Add(Offset dir) {
    if (size < kFixed)
      fixed[size] = dir;
    else
      more.push_back(dir);
    ++size;
  }
  Offset operator[](size_t i) const { return i < kFixed ? fixed[i] : more[i - kFixed]; }
};

// Each directory record takes at least kDirRecordBytes (15) even with an empty name, so a pool of
// 16000 bytes holds 1066 at most.
size_t MostDirectories() { return PoolEnd() / kDirRecordBytes; }

void ChainToRoot(Offset dir, Chain& chain) {
  const size_t most = MostDirectories();
  // Offset 0 ends the climb before the reserved record is added, and an offset that is not a
  // directory record ends it too, leaving the part of the chain found so far.
  while (dir != 0 && IsDir(dir) && chain.size < most) {
    chain.Add(dir);
    dir = Get<uint32_t>(dir, dir::kParent);
  }
}

}  // namespace

bool IsDirectoryRecord(Offset record) { return IsDir(record); }

Offset DirParent(Offset d) { return IsDir(d) ? Get<uint32_t>(d, dir::kParent) : 0; }
// The view points into the pool, so it must not be kept across an added record: growing the pool
// may move its block.
std::string_view DirName(Offset d) { return IsDir(d) ? DirNameAt(d) : std::string_view(); }
uint64_t DirDevice(Offset d) { return IsDir(d) ? Get<uint64_t>(d, dir::kDevice) : 0; }

Offset FileDirectory(Offset f) { return IsFile(f) ? Get<uint32_t>(f, file::kDirectory) : 0; }
std::string_view FileName(Offset f) { return IsFile(f) ? FileNameAt(f) : std::string_view(); }
uint64_t FileSize(Offset f) {
  if (!IsFile(f)) return 0;
  const auto size = Get<uint32_t>(f, file::kSize);
  // A size of exactly 4294967295 is also kept beside the pool, since NarrowField stores only
  // smaller values as they are.
  return size != kWideValue ? size : WideSize(f);
}
uint32_t FileGroup(Offset f) { return IsFile(f) ? Get<uint32_t>(f, file::kGroup) : 0; }
void SetFileGroup(Offset f, uint32_t group) {
  if (IsFile(f)) Put<uint32_t>(f, file::kGroup, group);
}
uint16_t FileFlags(Offset f) { return IsFile(f) ? PoolBase()[f + file::kFlags] & kShownFlags : 0; }
void SetFileFlags(Offset f, uint16_t flags) {
  if (!IsFile(f)) return;
  uint8_t& byte = PoolBase()[f + file::kFlags];
  // Only the low six bits are replaced, as bit 6 tells FileCtimeNs where to look: 0x45 with flags
  // 0x04 becomes 0x44.
  byte = static_cast<uint8_t>((byte & ~kShownFlags) | (flags & kShownFlags));
}
bool FileTagged(Offset f) { return FileFlags(f) & kTagFlag; }
void SetFileTagged(Offset f, bool tagged) {
  const uint16_t flags = FileFlags(f);
  SetFileFlags(f, tagged ? flags | kTagFlag : flags & ~kTagFlag);
}
// AddFile stores the drive shifted left by one, above the tag: drive 2 gives flags 0x04, or 0x05
// when tagged, and both read back as 2.
int FileDrive(Offset f) { return (FileFlags(f) >> 1) & 0x1F; }
uint8_t FileAttributes(Offset f) { return IsFile(f) ? PoolBase()[f] & 0x7F : 0; }
uint64_t FileInode(Offset f) {
  if (!IsFile(f)) return 0;
  const auto inode = Get<uint32_t>(f, file::kInode);
  return inode != kWideValue ? inode : WideInode(f);
}
int64_t FileMtimeNs(Offset f) { return IsFile(f) ? Get<int64_t>(f, file::kMtime) : 0; }

uint16_t FileDosTime(Offset f) {
  uint16_t time = 0, date = 0;
  host::DosTimeDate(FileMtimeNs(f), time, date);
  return time;
}

uint16_t FileDosDate(Offset f) {
  uint16_t time = 0, date = 0;
  host::DosTimeDate(FileMtimeNs(f), time, date);
  return date;
}

namespace {

int64_t FileCtimeNs(Offset f) {
  if (!IsFile(f)) return 0;
  return (PoolBase()[f + file::kFlags] & kCtimeApart) != 0 ? CtimeApart(f) : FileMtimeNs(f);
}

}  // namespace

// The device comes from the directory's record, because a file record holds none.
host::FileIdentity FileIdentityOf(Offset f) {
  return {DirDevice(FileDirectory(f)), FileInode(f), FileSize(f), FileMtimeNs(f), FileCtimeNs(f)};
}

void RefreshFileChange(Offset f, int64_t ctimeNs, uint32_t links) {
  if (!IsFile(f)) return;
  // Without the memory for a new entry the old change time stays: the check
  // before a delete then takes the file as changed, and leaves it.
  uint8_t& flags = PoolBase()[f + file::kFlags];
  // The bit is set only once the value is stored, so FileCtimeNs is not sent to an entry that was
  // refused.
  if (ctimeNs != FileCtimeNs(f) && SetCtimeApart(f, ctimeNs)) flags |= kCtimeApart;
  detail::SetFileLinks(f, links);
}

// The chain runs from the directory up, so the names are joined in reverse: UTIL, DOS, C: reserve
// 5 + 4 + 3 = 12 bytes and give "C:\DOS\UTIL\".
std::string DirectoryPath(Offset d) {
  Chain chain;
  ChainToRoot(d, chain);
  size_t length = 0;
  for (size_t i = 0; i < chain.size; ++i) length += DirName(chain[i]).size() + 1;
  std::string path;
  path.reserve(length);
  for (size_t i = chain.size; i-- > 0;) {
    path += DirName(chain[i]);
    path += '\\';
  }
  return path;
}

std::string DirectoryPathTail(Offset d, size_t bytes) {
  std::vector<std::string_view> names;
  size_t length = 0;
  const size_t most = MostDirectories();
  // The length is tested before each name, so the last one is taken whole: for 6 bytes of
  // "C:\DOS\UTIL\", UTIL counts 5, DOS brings it to 9, and the result is "DOS\UTIL\".
  for (Offset at = d; at != 0 && IsDir(at) && names.size() < most && length < bytes;
       at = DirParent(at)) {
    names.push_back(DirName(at));
    length += names.back().size() + 1;
  }
  std::string path;
  path.reserve(length);
  for (size_t i = names.size(); i-- > 0;) {
    path += names[i];
    path += '\\';
  }
  return path;
}

std::string FileFullPath(Offset f) {
  std::string path = DirectoryPath(FileDirectory(f));
  path += FileName(f);
  return path;
}

host::HostPath DirHostPath(Offset d) {
  host::HostPath path;
  Chain chain;
  ChainToRoot(d, chain);
  // With an empty chain, chain.size - 1 below would wrap round and index far outside it.
  if (chain.size == 0) return path;
  const std::string_view root = DirName(chain[chain.size - 1]);
  if (root.size() >= 2 && root[1] == ':' && root[0] >= 'A' && root[0] <= 'Z')
    path.drive = root[0] - 'A';
  // Starts just below the root, whose name has become the drive: C:, DOS, UTIL give drive 2 and
  // the parts DOS and UTIL.
  for (size_t i = chain.size - 1; i-- > 0;) path.parts.emplace_back(DirName(chain[i]));
  return path;
}

host::HostPath FileHostPath(Offset f) {
  host::HostPath path = DirHostPath(FileDirectory(f));
  path.parts.emplace_back(FileName(f));
  return path;
}

}  // namespace scan

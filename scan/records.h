#pragma once
// Layout of the packed records in the pool. Every record's first byte tells its
// kind (a file's has bit 7 set and holds its attributes), so the pool can be read
// from the start record by record. Fields are read and written with memcpy:
// records are packed, not aligned.
//
// DirectoryEntry (15 bytes + name): kind 1, parent u32, device u64, name length
//   u16, name bytes.
// FileEntry (35 bytes + name): 0x80 | attributes, flags u8 (bit 0 tag, bits 1-5
//   drive), directory u32, group u32, size u64, inode u64, mtime ns i64, name
//   length u8 (a host name has at most 255 bytes), name bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "scan/tables.h"

namespace scan::detail {

constexpr uint8_t kDirectoryKind = 1;
constexpr uint8_t kFileBit = 0x80;
constexpr size_t kMaxDirNameBytes = UINT16_MAX;
constexpr size_t kMaxFileNameBytes = UINT8_MAX;

namespace dir {
constexpr size_t kKind = 0, kParent = 1, kDevice = 5, kNameLength = 13, kName = 15;
}
namespace file {
constexpr size_t kKindAttributes = 0, kFlags = 1, kDirectory = 2, kGroup = 6, kSize = 10,
                 kInode = 18, kMtime = 26, kCtime = 34, kNameLength = 42, kName = 43;
}
constexpr size_t kDirRecordBytes = dir::kName;
constexpr size_t kFileRecordBytes = file::kName;

// The pool's block and the bytes in use, kept up to date by the tables: the
// accessors run in the sorts' inner loops.
inline uint8_t* poolBase = nullptr;
inline size_t poolEnd = 0;

inline uint8_t* PoolBase() { return poolBase; }
inline size_t PoolEnd() { return poolEnd; }

template <typename T>
T Get(Offset record, size_t field) {
  T value;
  std::memcpy(&value, PoolBase() + record + field, sizeof value);
  return value;
}

template <typename T>
void Put(Offset record, size_t field, T value) {
  std::memcpy(PoolBase() + record + field, &value, sizeof value);
}

inline bool IsFileRecord(Offset at) { return at < PoolEnd() && (PoolBase()[at] & kFileBit) != 0; }
inline bool IsDirRecord(Offset at) { return at < PoolEnd() && PoolBase()[at] == kDirectoryKind; }

inline std::string_view DirNameAt(Offset record) {
  const auto length = Get<uint16_t>(record, dir::kNameLength);
  return {reinterpret_cast<const char*>(PoolBase() + record + dir::kName), length};
}
inline std::string_view FileNameAt(Offset record) {
  const uint8_t length = PoolBase()[record + file::kNameLength];
  return {reinterpret_cast<const char*>(PoolBase() + record + file::kName), length};
}

inline void WriteDirectory(Offset at, Offset parent, uint64_t device, std::string_view name) {
  Put<uint8_t>(at, dir::kKind, kDirectoryKind);
  Put<uint32_t>(at, dir::kParent, parent);
  Put<uint64_t>(at, dir::kDevice, device);
  Put<uint16_t>(at, dir::kNameLength, static_cast<uint16_t>(name.size()));
  if (!name.empty()) std::memcpy(PoolBase() + at + dir::kName, name.data(), name.size());
}

inline void WriteFile(Offset at, Offset directory, uint8_t flags, const FindBlock& block,
                      std::string_view name) {
  Put<uint8_t>(at, file::kKindAttributes, kFileBit | (block.attributes & 0x7F));
  Put<uint8_t>(at, file::kFlags, flags);
  Put<uint32_t>(at, file::kDirectory, directory);
  Put<uint32_t>(at, file::kGroup, 0);
  Put<uint64_t>(at, file::kSize, block.size);
  Put<uint64_t>(at, file::kInode, block.inode);
  Put<int64_t>(at, file::kMtime, block.mtimeNs);
  Put<int64_t>(at, file::kCtime, block.ctimeNs);
  Put<uint8_t>(at, file::kNameLength, static_cast<uint8_t>(name.size()));
  if (!name.empty()) std::memcpy(PoolBase() + at + file::kName, name.data(), name.size());
}

inline size_t RecordBytes(Offset at) {
  if (PoolBase()[at] & kFileBit) return kFileRecordBytes + PoolBase()[at + file::kNameLength];
  return kDirRecordBytes + Get<uint16_t>(at, dir::kNameLength);
}

}  // namespace scan::detail

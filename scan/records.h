#pragma once
// Layout of the packed records in the pool. Every record's first byte tells its
// kind (a file's has bit 7 set and holds its attributes), so the pool can be read
// from the start record by record. Fields are read and written with memcpy:
// records are packed, not aligned.
//
// DirectoryEntry (15 bytes + name): kind 1, parent u32, device u64, name length
//   u16, name bytes.
// FileEntry (27 bytes + name): 0x80 | attributes, flags u8 (bit 0 tag, bits 1-5
//   drive, bit 6 change time kept apart), directory u32, group u32, size u32,
//   inode u32, mtime ns i64, name length u8 (a host name has at most 255 bytes),
//   name bytes. A size or inode of 2^32 - 1 or more reads kWideValue in its field
//   and is kept beside the pool (scan/file_links.h), as is a change time that
//   differs from the modification time: nearly every file needs neither.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "scan/pool.h"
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
                 kInode = 14, kMtime = 18, kNameLength = 26, kName = 27;
}
// The field's value is kept beside the pool.
constexpr uint32_t kWideValue = UINT32_MAX;
// Flags bit: the change time differs from the modification time and is kept
// beside the pool. The other bits are the ones FileFlags shows.
constexpr uint8_t kCtimeApart = 0x40;
constexpr uint8_t kShownFlags = 0x3F;
constexpr size_t kDirRecordBytes = dir::kName;
constexpr size_t kFileRecordBytes = file::kName;

inline uint8_t* PoolBase() { return poolInUse.base; }
inline size_t PoolEnd() { return poolInUse.end; }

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

inline uint32_t NarrowField(uint64_t value) {
  return value < kWideValue ? static_cast<uint32_t>(value) : kWideValue;
}

// The record's own fields; the caller keeps the wide values beside the pool.
inline void WriteFile(Offset at, Offset directory, uint8_t flags, const FindBlock& block,
                      std::string_view name) {
  if (block.ctimeNs != block.mtimeNs) flags |= kCtimeApart;
  Put<uint8_t>(at, file::kKindAttributes, kFileBit | (block.attributes & 0x7F));
  Put<uint8_t>(at, file::kFlags, flags);
  Put<uint32_t>(at, file::kDirectory, directory);
  Put<uint32_t>(at, file::kGroup, 0);
  Put<uint32_t>(at, file::kSize, NarrowField(block.size));
  Put<uint32_t>(at, file::kInode, NarrowField(block.inode));
  Put<int64_t>(at, file::kMtime, block.mtimeNs);
  Put<uint8_t>(at, file::kNameLength, static_cast<uint8_t>(name.size()));
  if (!name.empty()) std::memcpy(PoolBase() + at + file::kName, name.data(), name.size());
}

inline size_t RecordBytes(Offset at) {
  if (PoolBase()[at] & kFileBit) return kFileRecordBytes + PoolBase()[at + file::kNameLength];
  return kDirRecordBytes + Get<uint16_t>(at, dir::kNameLength);
}

}  // namespace scan::detail

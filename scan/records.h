#pragma once
// Layout of the packed records in the pool. Every record starts with its kind
// byte, so the pool can be read from the start record by record. Fields are read
// and written with memcpy: records are packed, not aligned.
//
// DirectoryEntry: kind, parent u32, device u64, name length u16, name bytes.
// FileEntry: kind, attributes, flags u16, directory u32, group u32, size u64,
//            inode u64, mtime ns i64, name length u16, name bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "scan/tables.h"

namespace scan::detail {

constexpr uint8_t kDirectoryKind = 1;
constexpr uint8_t kFileKind = 2;
constexpr size_t kMaxNameBytes = UINT16_MAX;

namespace dir {
constexpr size_t kKind = 0, kParent = 1, kDevice = 5, kNameLength = 13, kName = 15;
}
namespace file {
constexpr size_t kKind = 0, kAttributes = 1, kFlags = 2, kDirectory = 4, kGroup = 8,
                 kSize = 12, kInode = 20, kMtime = 28, kNameLength = 36, kName = 38;
}
constexpr size_t kDirRecordBytes = dir::kName;
constexpr size_t kFileRecordBytes = file::kName;

uint8_t* PoolBase();
size_t PoolEnd();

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

inline std::string_view NameAt(Offset record, size_t lengthField, size_t nameField) {
  const auto length = Get<uint16_t>(record, lengthField);
  return {reinterpret_cast<const char*>(PoolBase() + record + nameField), length};
}

inline void WriteDirectory(Offset at, Offset parent, uint64_t device, std::string_view name) {
  Put<uint8_t>(at, dir::kKind, kDirectoryKind);
  Put<uint32_t>(at, dir::kParent, parent);
  Put<uint64_t>(at, dir::kDevice, device);
  Put<uint16_t>(at, dir::kNameLength, static_cast<uint16_t>(name.size()));
  if (!name.empty()) std::memcpy(PoolBase() + at + dir::kName, name.data(), name.size());
}

inline void WriteFile(Offset at, Offset directory, uint16_t flags, const FindBlock& block,
                      std::string_view name) {
  Put<uint8_t>(at, file::kKind, kFileKind);
  Put<uint8_t>(at, file::kAttributes, block.attributes);
  Put<uint16_t>(at, file::kFlags, flags);
  Put<uint32_t>(at, file::kDirectory, directory);
  Put<uint32_t>(at, file::kGroup, 0);
  Put<uint64_t>(at, file::kSize, block.size);
  Put<uint64_t>(at, file::kInode, block.inode);
  Put<int64_t>(at, file::kMtime, block.mtimeNs);
  Put<uint16_t>(at, file::kNameLength, static_cast<uint16_t>(name.size()));
  if (!name.empty()) std::memcpy(PoolBase() + at + file::kName, name.data(), name.size());
}

inline size_t RecordBytes(Offset at) {
  if (Get<uint8_t>(at, 0) == kDirectoryKind)
    return kDirRecordBytes + Get<uint16_t>(at, dir::kNameLength);
  return kFileRecordBytes + Get<uint16_t>(at, file::kNameLength);
}

}  // namespace scan::detail

#pragma once
// The record pool with the directory and file tables, the file index and the
// duplicate list. Records are packed in one growable pool and refer to each other
// by byte offset; offset 0 is the reserved empty directory record.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/files.h"

namespace scan {

using Offset = uint32_t;

constexpr size_t kPoolStep = 16000;

// What ran short when a pass cannot finish.
enum class Shortage { Memory, FileHandles };

// The record tables' counts, the listed files and the index over them.
struct TableState {
  // Counters shown on the status panel.
  uint32_t DirectoryCount = 1;
  uint32_t FileCount = 0;
  uint32_t GroupCount = 0;
  uint32_t DuplicateCount = 0;
  Offset FileListHead = 0;
  // Tagged files among the listed ones.
  int32_t TaggedCount = 0;
  // The listed groups hold files of equal contents (a pass by contents built them).
  bool ListedByContents = false;
  // The list was read from a report, not built by a pass over the drives.
  bool ListedFromReport = false;

  // FileCount offsets of FileEntry records; empty and absent until BuildFileIndex.
  std::vector<Offset> FileIndex;
  bool FileIndexExists = false;
  // Positions in FileIndex; the first DuplicateCount entries are valid.
  std::vector<uint32_t> DuplicateList;
  // The first shortage of this pass (set with MemoryFailed, cleared with it).
  std::optional<Shortage> RanShort;

  // The entry shown on line `line` of the duplicate list.
  Offset ListedFile(uint32_t line) const { return FileIndex[DuplicateList[line]]; }
};

class Catalog;

// What the walk knows of a file when it records it.
struct FindBlock {
  uint8_t attributes = 0;  // DOS attribute byte
  uint64_t size = 0;
  uint64_t inode = 0;
  int64_t mtimeNs = 0;
  std::string_view name;  // host name bytes
  uint32_t links = 1;     // hard links of the inode
  int64_t ctimeNs = 0;
};

// Gets the pool at start-up: one zero-filled block of kPoolStep bytes. False when
// the memory is refused (the caller reports it).
bool AllocatePool(Catalog& catalog);
// Back to no pool at all and empty tables.
void ReleasePool(Catalog& catalog);
void ResetTables(Catalog& catalog);
// Memory (or file handles) ran out during a pass: MemoryFailed and RanShort set,
// and the message shown. An unattended run shows none: the run sequence reads
// RanShort after each step and ends the run, as a partial report would pass for
// a whole one.
void ReportMemoryFailure(Catalog& catalog, Shortage what = Shortage::Memory);
// Offset of the new record, or 0 when MemoryFailed is set. `device` is the file
// system device of the directory (its files share it).
Offset AddDirectory(Catalog& catalog, Offset parent, std::string_view name, uint64_t device = 0);
void AddFile(Catalog& catalog, Offset directory, const FindBlock& block);
void BuildFileIndex(Catalog& catalog);
// Group 0 and the tag cleared on every file record, reading the pool in order
// rather than through the index.
void ClearFileGroupsAndTags();
// Full path of a directory ending in a backslash ("C:\DOS\UTIL\"); "" for 0.
std::string DirectoryPath(Offset directory);
// The end of that path, whole names from the end up to at least `bytes` bytes
// (the whole path when it is shorter): costs the names it holds, not the depth.
std::string DirectoryPathTail(Offset directory, size_t bytes);
// A counter as its status row shows it: "% 6u", thousands ("K") past 8 digits.
std::string CounterText(uint32_t value);

// ---- Record access ----------------------------------------------------------
// Free functions over the pool of the catalog in use (scan/records.h): they run
// in the inner loops of every sort and pass, where a catalog passed to each call
// would cost a load per field.

constexpr uint16_t kTagFlag = 0x0001;

Offset DirParent(Offset dir);
std::string_view DirName(Offset dir);
uint64_t DirDevice(Offset dir);

Offset FileDirectory(Offset file);
std::string_view FileName(Offset file);
uint64_t FileSize(Offset file);
uint32_t FileGroup(Offset file);
void SetFileGroup(Offset file, uint32_t group);
uint16_t FileFlags(Offset file);  // bit 0 tagged, bits 1-5 drive
void SetFileFlags(Offset file, uint16_t flags);
bool FileTagged(Offset file);
void SetFileTagged(Offset file, bool tagged);
int FileDrive(Offset file);
uint8_t FileAttributes(Offset file);
uint64_t FileInode(Offset file);
// Hard links of the file's inode when it was scanned (kept apart for the few
// files with more than one).
uint32_t FileLinks(Offset file);
int64_t FileMtimeNs(Offset file);
uint16_t FileDosTime(Offset file);
uint16_t FileDosDate(Offset file);
// What the scan saw, for the checks before a delete.
host::FileIdentity FileIdentityOf(Offset file);
// The program itself changed the file's inode (unlinked, added or moved one of
// its names): its change time and link count as they are now.
void RefreshFileChange(Offset file, int64_t ctimeNs, uint32_t links);
// The chain from the drive root to the file, to reach it without re-parsing.
host::HostPath FileHostPath(Offset file);
// DirectoryPath of its directory followed by its name.
std::string FileFullPath(Offset file);
// Same chain for a directory.
host::HostPath DirHostPath(Offset dir);

// Every record's offset in the order the records were added (the reserved one
// first), and whether a record is a DirectoryEntry: for tests and benchmarks.
std::vector<Offset> RecordOffsets();
bool IsDirectoryRecord(Offset record);

// Bytes of the pool in use and reserved (for the memory benchmark).
size_t PoolUsed(const Catalog& catalog);
size_t PoolCapacity(const Catalog& catalog);

}  // namespace scan

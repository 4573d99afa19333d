#include "scan/tables.h"

#include <algorithm>
#include <new>

#include "host/drives.h"
#include "host/memory.h"
#include "scan/file_links.h"
#include "scan/observer.h"
#include "scan/records.h"
#include "scan/run_flags.h"
#include "scan/tables_testing.h"
#include "scan/walk.h"

namespace scan {

TableState Tables;

namespace {

constexpr const char* kTooLittleMemory = "Too little memory.  Execution terminated.";
constexpr const char* kTooFewHandles = "Too few file handles.  Execution terminated.";
// Offsets are 32-bit: the pool never grows past what they can address.
constexpr uint64_t kMaxPoolBytes = UINT32_MAX;

// Reached through detail::poolBase, set again after every growth: it may move.
host::ReservedBlock pool{true};
size_t capacity = 0;
size_t& used = detail::poolEnd;
bool failIndexAllocation = false;

// The duplicate list keeps room for every file, but only its listed lines are
// written: the pages of the rest stay with the host until they are.
void ReleaseListPages() {
  host::ReleaseZeroPages(Tables.DuplicateList.data(),
                         Tables.DuplicateList.size() * sizeof(uint32_t));
}

void ReleaseIndex() {
  std::vector<Offset>().swap(Tables.FileIndex);
  std::vector<uint32_t>().swap(Tables.DuplicateList);
  Tables.FileIndexExists = false;
}

// Grows the pool in whole steps until `bytes` more fit; false (pool unchanged)
// when the memory is refused.
bool GrowFor(size_t bytes) {
  size_t wanted = capacity;
  while (wanted - used < bytes) wanted += kPoolStep;
  if (wanted > kMaxPoolBytes || !pool.Grow(wanted)) return false;
  detail::poolBase = pool.data();
  capacity = wanted;
  return true;
}

// Room for a record of `bytes` at `used`; on refusal the error is shown once and
// MemoryFailed set.
bool MakeRoom(size_t bytes) {
  if (scan::Run.MemoryFailed) return false;
  if (capacity - used >= bytes || GrowFor(bytes)) return true;
  ReportMemoryFailure();
  return false;
}

}  // namespace

void ReportMemoryFailure(Shortage what) {
  // Nobody answers the box of an unattended run: its run sequence ends it.
  if (!scan::Run.UnattendedRun)
    Observe().Error(what == Shortage::Memory ? kTooLittleMemory : kTooFewHandles);
  if (!Tables.RanShort) Tables.RanShort = what;
  scan::Run.MemoryFailed = 1;
}

namespace {

// A counter's field: "% 6d" in six columns; wider counts use the three blanks
// before the next label.
constexpr int kCounterCells = 9;

// "% 6d" of the count (a blank before the digits, at least six characters), or
// its thousands and "K" past eight digits. Returns the length written.
int FormatCounter(uint32_t value, char (&text)[kCounterCells + 1]) {
  const bool thousands = value > 99999999u;
  uint32_t shown = thousands ? value / 1000 : value;
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + shown % 10);
    shown /= 10;
  } while (shown != 0);
  const int width = std::max(6, count + 1) + (thousands ? 1 : 0);
  int at = 0;
  for (; at < width - count - (thousands ? 1 : 0); ++at) text[at] = ' ';
  while (count > 0) text[at++] = digits[--count];
  if (thousands) text[at++] = 'K';
  text[at] = '\0';
  return at;
}

}  // namespace

std::string CounterText(uint32_t value) {
  char text[kCounterCells + 1];
  return std::string(text, static_cast<size_t>(FormatCounter(value, text)));
}

bool AllocatePool() {
  if (capacity >= kPoolStep) return true;
  if (!pool.Grow(kPoolStep)) return false;
  detail::poolBase = pool.data();
  capacity = kPoolStep;
  return true;
}

void ReleasePool() {
  ReleaseIndex();
  pool.Release();
  detail::poolBase = nullptr;
  capacity = used = 0;
  Tables.DirectoryCount = 1;
  Tables.FileCount = Tables.GroupCount = Tables.DuplicateCount = 0;
  Tables.FileListHead = 0;
  Tables.TaggedCount = 0;
  Tables.RanShort.reset();
  failIndexAllocation = false;
  ForgetWalkedDirectories();
  detail::ForgetFileLinks();
}

void ResetTables() {
  Tables.DuplicateCount = Tables.FileCount = Tables.DirectoryCount = Tables.GroupCount = 0;
  Tables.TaggedCount = 0;
  Tables.ListedByContents = false;
  Tables.ListedFromReport = false;
  Tables.FileListHead = 0;
  scan::Run.RescanNeeded = 1;
  scan::Run.MemoryFailed = 0;
  Tables.RanShort.reset();
  ReleaseIndex();
  ForgetWalkedDirectories();
  detail::ForgetFileLinks();
  used = 0;
  if (capacity >= detail::kDirRecordBytes || AllocatePool()) {
    detail::WriteDirectory(0, 0, 0, {});
    used = detail::kDirRecordBytes;
  }
  Tables.DirectoryCount = 1;
  Observer& observer = Observe();
  observer.Counted(Count::Directories, Tables.DirectoryCount);
  observer.Counted(Count::Files, Tables.FileCount);
  observer.Counted(Count::Duplicates, Tables.DuplicateCount);
}

Offset AddDirectory(Offset parent, std::string_view name, uint64_t device) {
  name = name.substr(0, detail::kMaxDirNameBytes);
  const size_t bytes = detail::kDirRecordBytes + name.size();
  if (!MakeRoom(bytes)) return 0;
  const auto offset = static_cast<Offset>(used);
  detail::WriteDirectory(offset, parent, device, name);
  Observe().WorkAdded(1);
  used += bytes;
  ++Tables.DirectoryCount;
  Observe().Counted(Count::Directories, Tables.DirectoryCount);
  return offset;
}

void AddFile(Offset directory, const FindBlock& block) {
  const std::string_view name = block.name.substr(0, detail::kMaxFileNameBytes);
  const size_t bytes = detail::kFileRecordBytes + name.size();
  if (!MakeRoom(bytes)) return;
  const auto offset = static_cast<Offset>(used);
  const auto flags = static_cast<uint8_t>((scan::Run.CurrentDrive & 0x1F) << 1);
  detail::WriteFile(offset, directory, flags, block, name);
  if (!detail::NoteWideValues(offset, block, block.size >= detail::kWideValue,
                              block.inode >= detail::kWideValue, block.ctimeNs != block.mtimeNs))
    return;
  if (block.links > 1 && !detail::NoteFileLinks(offset, block.links)) return;
  used += bytes;
  Tables.FileListHead = offset;
  ++Tables.FileCount;
  Observe().Counted(Count::Files, Tables.FileCount);
}

void FailNextIndexAllocation() { failIndexAllocation = true; }

void BuildFileIndex() {
  if (Tables.FileCount == 0) return;
  ReleaseIndex();
  // The walk is over (a new one starts from ResetTables): what it kept of the
  // directories walked and the pages of its listings go back before the index
  // and the sort take theirs.
  ForgetWalkedDirectories();
  host::ReturnFreeMemory();
  try {
    if (failIndexAllocation) {
      failIndexAllocation = false;
      throw std::bad_alloc();
    }
    Tables.FileIndex.assign(Tables.FileCount, 0);
    Tables.DuplicateList.assign(Tables.FileCount, 0);
    ReleaseListPages();
  } catch (const std::bad_alloc&) {
    ReleaseIndex();
    host::SetCurrentDirParts(scan::Run.StartDrive, scan::Run.StartDirectoryParts);
    ReportMemoryFailure();
    return;
  }
  // Newest first, as the chain from FileListHead runs: records are appended and
  // never moved, so the n-th file of the pool goes to position FileCount - 1 - n.
  size_t filled = 0;
  for (size_t at = detail::kDirRecordBytes; at < used && filled < Tables.FileCount;
       at += detail::RecordBytes(static_cast<Offset>(at))) {
    if (!IsDirectoryRecord(static_cast<Offset>(at)))
      Tables.FileIndex[Tables.FileCount - 1 - filled++] = static_cast<Offset>(at);
  }
  Tables.FileIndexExists = true;
}

void ClearFileGroupsAndTags() {
  for (size_t at = detail::kDirRecordBytes; at < used;
       at += detail::RecordBytes(static_cast<Offset>(at))) {
    const auto record = static_cast<Offset>(at);
    if (!detail::IsFileRecord(record)) continue;
    detail::Put<uint32_t>(record, detail::file::kGroup, 0);
    detail::PoolBase()[at + detail::file::kFlags] &= static_cast<uint8_t>(~kTagFlag);
  }
}

std::vector<Offset> RecordOffsets() {
  std::vector<Offset> offsets;
  for (size_t at = 0; at < used; at += detail::RecordBytes(static_cast<Offset>(at)))
    offsets.push_back(static_cast<Offset>(at));
  return offsets;
}

size_t PoolUsed() { return used; }
size_t PoolCapacity() { return capacity; }

}  // namespace scan

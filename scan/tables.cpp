#include "scan/tables.h"

#include <algorithm>
#include <new>

#include "host/drives.h"
#include "host/memory.h"
#include "scan/catalog.h"
#include "scan/file_links.h"
#include "scan/records.h"
#include "scan/tables_testing.h"
#include "scan/walk.h"

namespace scan {

namespace {

constexpr const char* kTooLittleMemory = "Too little memory.  Execution terminated.";
constexpr const char* kTooFewHandles = "Too few file handles.  Execution terminated.";
// Offsets are 32-bit: the pool never grows past what they can address.
constexpr uint64_t kMaxPoolBytes = UINT32_MAX;

// The duplicate list keeps room for every file, but only its listed lines are
// written: the pages of the rest stay with the host until they are.
void ReleaseListPages(TableState& tables) {
  host::ReleaseZeroPages(tables.DuplicateList.data(),
                         tables.DuplicateList.size() * sizeof(uint32_t));
}

void ReleaseIndex(TableState& tables) {
  std::vector<Offset>().swap(tables.FileIndex);
  std::vector<uint32_t>().swap(tables.DuplicateList);
  tables.FileIndexExists = false;
}

// Grows the pool in whole steps until `bytes` more fit; false (pool unchanged)
// when the memory is refused. The block may move: the accessors follow it.
bool GrowFor(Catalog& catalog, size_t bytes) {
  detail::Pool& pool = catalog.pool;
  size_t wanted = pool.capacity;
  while (wanted - pool.used < bytes) wanted += kPoolStep;
  if (wanted > kMaxPoolBytes || !pool.block.Grow(wanted)) return false;
  pool.capacity = wanted;
  catalog.UsePool();
  return true;
}

// Room for a record of `bytes` at the pool's end; on refusal the error is shown
// once and MemoryFailed set.
bool MakeRoom(Catalog& catalog, size_t bytes) {
  if (catalog.Run.MemoryFailed) return false;
  if (catalog.pool.capacity - catalog.pool.used >= bytes || GrowFor(catalog, bytes)) return true;
  ReportMemoryFailure(catalog);
  return false;
}

// The pool's end moved: the accessors read up to it.
void Used(Catalog& catalog, size_t used) {
  catalog.pool.used = used;
  detail::poolInUse.end = used;
}

}  // namespace

void ReportMemoryFailure(Catalog& catalog, Shortage what) {
  // Nobody answers the box of an unattended run: its run sequence ends it.
  if (!catalog.Run.UnattendedRun)
    catalog.Observe().Error(what == Shortage::Memory ? kTooLittleMemory : kTooFewHandles);
  if (!catalog.Tables.RanShort) catalog.Tables.RanShort = what;
  catalog.Run.MemoryFailed = 1;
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

bool AllocatePool(Catalog& catalog) {
  detail::Pool& pool = catalog.pool;
  if (pool.capacity >= kPoolStep) return true;
  if (!pool.block.Grow(kPoolStep)) return false;
  pool.capacity = kPoolStep;
  catalog.UsePool();
  return true;
}

void ReleasePool(Catalog& catalog) {
  TableState& tables = catalog.Tables;
  ReleaseIndex(tables);
  catalog.pool.block.Release();
  catalog.pool.capacity = catalog.pool.used = 0;
  catalog.UsePool();
  tables.DirectoryCount = 1;
  tables.FileCount = tables.GroupCount = tables.DuplicateCount = 0;
  tables.FileListHead = 0;
  tables.TaggedCount = 0;
  tables.RanShort.reset();
  catalog.failIndexAllocation = false;
  ForgetWalkedDirectories(catalog);
  detail::ForgetFileLinks(catalog.pool.sides);
}

void ResetTables(Catalog& catalog) {
  TableState& tables = catalog.Tables;
  tables.DuplicateCount = tables.FileCount = tables.DirectoryCount = tables.GroupCount = 0;
  tables.TaggedCount = 0;
  tables.ListedByContents = false;
  tables.ListedFromReport = false;
  tables.FileListHead = 0;
  catalog.Run.RescanNeeded = 1;
  catalog.Run.MemoryFailed = 0;
  tables.RanShort.reset();
  ReleaseIndex(tables);
  ForgetWalkedDirectories(catalog);
  detail::ForgetFileLinks(catalog.pool.sides);
  Used(catalog, 0);
  if (catalog.pool.capacity >= detail::kDirRecordBytes || AllocatePool(catalog)) {
    catalog.UsePool();
    detail::WriteDirectory(0, 0, 0, {});
    Used(catalog, detail::kDirRecordBytes);
  }
  tables.DirectoryCount = 1;
  Observer& observer = catalog.Observe();
  observer.Counted(Count::Directories, tables.DirectoryCount);
  observer.Counted(Count::Files, tables.FileCount);
  observer.Counted(Count::Duplicates, tables.DuplicateCount);
}

Offset AddDirectory(Catalog& catalog, Offset parent, std::string_view name, uint64_t device) {
  name = name.substr(0, detail::kMaxDirNameBytes);
  const size_t bytes = detail::kDirRecordBytes + name.size();
  if (!MakeRoom(catalog, bytes)) return 0;
  const auto offset = static_cast<Offset>(catalog.pool.used);
  detail::WriteDirectory(offset, parent, device, name);
  catalog.Observe().WorkAdded(1);
  Used(catalog, catalog.pool.used + bytes);
  ++catalog.Tables.DirectoryCount;
  catalog.Observe().Counted(Count::Directories, catalog.Tables.DirectoryCount);
  return offset;
}

void AddFile(Catalog& catalog, Offset directory, const FindBlock& block) {
  const std::string_view name = block.name.substr(0, detail::kMaxFileNameBytes);
  const size_t bytes = detail::kFileRecordBytes + name.size();
  if (!MakeRoom(catalog, bytes)) return;
  const auto offset = static_cast<Offset>(catalog.pool.used);
  const auto flags = static_cast<uint8_t>((catalog.Run.CurrentDrive & 0x1F) << 1);
  detail::WriteFile(offset, directory, flags, block, name);
  if (!detail::NoteWideValues(catalog.pool.sides, offset, block, block.size >= detail::kWideValue,
                              block.inode >= detail::kWideValue, block.ctimeNs != block.mtimeNs) ||
      (block.links > 1 && !detail::NoteFileLinks(catalog.pool.sides, offset, block.links))) {
    ReportMemoryFailure(catalog);
    return;
  }
  Used(catalog, catalog.pool.used + bytes);
  catalog.Tables.FileListHead = offset;
  ++catalog.Tables.FileCount;
  catalog.Observe().Counted(Count::Files, catalog.Tables.FileCount);
}

void FailNextIndexAllocation(Catalog& catalog) { catalog.failIndexAllocation = true; }

void BuildFileIndex(Catalog& catalog) {
  TableState& tables = catalog.Tables;
  if (tables.FileCount == 0) return;
  ReleaseIndex(tables);
  // The walk is over (a new one starts from ResetTables): what it kept of the
  // directories walked and the pages of its listings go back before the index
  // and the sort take theirs.
  ForgetWalkedDirectories(catalog);
  host::ReturnFreeMemory();
  try {
    if (catalog.failIndexAllocation) {
      catalog.failIndexAllocation = false;
      throw std::bad_alloc();
    }
    tables.FileIndex.assign(tables.FileCount, 0);
    tables.DuplicateList.assign(tables.FileCount, 0);
    ReleaseListPages(tables);
  } catch (const std::bad_alloc&) {
    ReleaseIndex(tables);
    host::SetCurrentDirParts(catalog.Run.StartDrive, catalog.Run.StartDirectoryParts);
    ReportMemoryFailure(catalog);
    return;
  }
  // Newest first, as the chain from FileListHead runs: records are appended and
  // never moved, so the n-th file of the pool goes to position FileCount - 1 - n.
  const size_t used = catalog.pool.used;
  size_t filled = 0;
  for (size_t at = detail::kDirRecordBytes; at < used && filled < tables.FileCount;
       at += detail::RecordBytes(static_cast<Offset>(at))) {
    if (!IsDirectoryRecord(static_cast<Offset>(at)))
      tables.FileIndex[tables.FileCount - 1 - filled++] = static_cast<Offset>(at);
  }
  tables.FileIndexExists = true;
}

void ClearFileGroupsAndTags() {
  for (size_t at = detail::kDirRecordBytes; at < detail::PoolEnd();
       at += detail::RecordBytes(static_cast<Offset>(at))) {
    const auto record = static_cast<Offset>(at);
    if (!detail::IsFileRecord(record)) continue;
    detail::Put<uint32_t>(record, detail::file::kGroup, 0);
    detail::PoolBase()[at + detail::file::kFlags] &= static_cast<uint8_t>(~kTagFlag);
  }
}

std::vector<Offset> RecordOffsets() {
  std::vector<Offset> offsets;
  for (size_t at = 0; at < detail::PoolEnd(); at += detail::RecordBytes(static_cast<Offset>(at)))
    offsets.push_back(static_cast<Offset>(at));
  return offsets;
}

size_t PoolUsed(const Catalog& catalog) { return catalog.pool.used; }
size_t PoolCapacity(const Catalog& catalog) { return catalog.pool.capacity; }

}  // namespace scan

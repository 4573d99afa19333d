/*
 * Keeps the rare values of file records in tables keyed by record offset, beside the pool. A
 * record being added passes its pool's tables in; later reads and changes go through the pool in
 * use. Refused memory is caught here and not thrown on.
 */
#include "scan/file_links.h"

#include <new>

#include "scan/pool.h"

namespace scan {

namespace {

// Needs a pool in use, as the pointer is not checked here.
detail::PoolSides& Sides() { return *detail::poolInUse.sides; }

}  // namespace

namespace detail {

bool NoteFileLinks(PoolSides& sides, Offset file, uint32_t links) {
  try {
    sides.linkCounts[file] = links;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void ForgetFileLinks(PoolSides& sides) {
  sides.linkCounts.clear();
  sides.wideSizes.Clear();
  sides.wideInodes.Clear();
  sides.ctimesApart.Clear();
}

void SetFileLinks(Offset file, uint32_t links) {
  if (links > 1) {
    try {
      Sides().linkCounts[file] = links;
      return;
    } catch (const std::bad_alloc&) {
    }
  }
  // Also reached when the insertion above ran out of memory.
  Sides().linkCounts.erase(file);
}

bool NoteWideValues(PoolSides& sides, Offset file, const FindBlock& block, bool wideSize,
                    bool wideInode, bool ctimeApart) {
  // Append needs rising offsets, so leftovers at or past this one must go first.
  sides.wideSizes.DropFrom(file);
  sides.wideInodes.DropFrom(file);
  sides.ctimesApart.DropFrom(file);
  try {
    if (wideSize) sides.wideSizes.Append(file, block.size);
    if (wideInode) sides.wideInodes.Append(file, block.inode);
    if (ctimeApart) sides.ctimesApart.Append(file, block.ctimeNs);
    return true;
  } catch (const std::bad_alloc&) {
    // The change time is appended last and a failed Append adds nothing, so only the other two
    // need undoing.
    sides.wideSizes.DropFrom(file);
    sides.wideInodes.DropFrom(file);
    return false;
  }
}

uint64_t WideSize(Offset file) { return Sides().wideSizes.Find(file); }
uint64_t WideInode(Offset file) { return Sides().wideInodes.Find(file); }
int64_t CtimeApart(Offset file) { return Sides().ctimesApart.Find(file); }

bool SetCtimeApart(Offset file, int64_t ctimeNs) {
  try {
    Sides().ctimesApart.Set(file, ctimeNs);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace detail

uint32_t FileLinks(Offset file) {
  if (detail::poolInUse.sides == nullptr) return 1;
  const auto found = Sides().linkCounts.find(file);
  return found == Sides().linkCounts.end() ? 1 : found->second;
}

}  // namespace scan

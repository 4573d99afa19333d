#pragma once
// Values of file records kept beside the pool, for the few files that need
// them: hard-link counts above one, sizes and inode numbers too wide for the
// record's 32-bit fields, and change times that differ from the modification
// time. Nearly every file has none of them, so the records stay small.
#include <cstdint>

#include "scan/tables.h"

namespace scan::detail {

// They are kept beside a catalog's pool (scan/pool.h); the functions without a
// PoolSides read and change those of the pool in use.
struct PoolSides;

// False when the memory for the count is refused (the caller reports it).
bool NoteFileLinks(PoolSides& sides, Offset file, uint32_t links);
void ForgetFileLinks(PoolSides& sides);
// A count seen again: kept when above one, forgotten otherwise (also when a new
// entry finds no memory: the file then counts as having one name).
void SetFileLinks(Offset file, uint32_t links);

// The values of a record being added at `file`, the last offset in the pool,
// that its fields cannot hold; false (nothing kept, the caller reports it)
// when they cannot be kept. Entries left at or past `file` by a record that was
// not kept are dropped first.
bool NoteWideValues(PoolSides& sides, Offset file, const FindBlock& block, bool wideSize,
                    bool wideInode, bool ctimeApart);
uint64_t WideSize(Offset file);
uint64_t WideInode(Offset file);
int64_t CtimeApart(Offset file);
// A change time kept apart from now on, or changed; false when the memory for a
// new entry was refused.
bool SetCtimeApart(Offset file, int64_t ctimeNs);

}  // namespace scan::detail

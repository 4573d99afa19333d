#pragma once
// Names of one inode (hard links) in the duplicate list. Names of one inode are
// one copy: deleting one frees nothing and linking it to another changes
// nothing.
#include <cstdint>
#include <span>
#include <vector>

#include "scan/catalog.h"
#include "scan/tables.h"

namespace dups {

// The two records name one inode: same device, same inode number.
bool SameInode(scan::Offset a, scan::Offset b);

// An earlier line of `line`'s group holds the inode of `line`: it is a further
// name of a copy listed above it. Only records the scan saw with more than one
// name are taken for names of a shared inode. Looks back through the group,
// for a few lines.
bool FurtherName(const scan::TableState& tables, uint32_t line);

// The further names among the lines [first, end) of one group, ascending: the
// same lines FurtherName finds, in one sort rather than a look back per line.
void FurtherNames(const scan::TableState& tables, uint32_t first, uint32_t end,
                  std::vector<uint32_t>& lines);
// The same for the files of one group given as records: their places in `files`.
void FurtherNames(std::span<const scan::Offset> files, std::vector<uint32_t>& at);

}  // namespace dups

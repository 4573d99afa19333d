#pragma once
// --open=FILE[:N]: the groups of a JSON report of ZUK's in the list, without a
// scan. Every file keeps the device, inode, size and times the report gives, so
// each command checks it against them before touching it, as after a scan.
#include <string>

#include "dups/group_order.h"
#include "scan/catalog.h"

namespace app {

// A report was given.
bool Reviewing();
// Reads and checks the report --open gave (FILE or FILE:N) once the drive map
// is built. False with the reason: a damaged or foreign file, or a path on no
// drive (exit code 1).
bool LoadReview(const std::string& given, std::string& error);
// Puts the report's groups in the tables (the pool exists), in `order`, and
// says so on the title row.
void ListReview(scan::Catalog& catalog, dups::ListOrder& order);
// The list is no longer the report's (a pass, new drives or mask): the title
// row back as it was.
void EndReview();
// The message of the first entry to the command loop.
std::string ReviewMessage();
void ResetReview();

}  // namespace app

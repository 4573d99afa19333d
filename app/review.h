#pragma once
// --open=FILE[:N]: the groups of a JSON report of ZUK's in the list, without a
// scan. Every file keeps the device, inode, size and times the report gives, so
// each command checks it against them before touching it, as after a scan.
#include <cstdint>
#include <string>
#include <vector>

#include "dups/group_order.h"
#include "report/json_read.h"

namespace app {

// A file of the report placed on a drive.
struct ReviewPlaced {
  int drive = 0;
  std::vector<std::string> parts;  // below the drive's root, the name last
};

// The report of one run's --open, and the title row it replaced.
struct Review {
  bool given = false;  // a report was given
  std::string fileName;
  uint32_t line = 0;  // 0: the last document
  report::ReadReport report;
  std::vector<ReviewPlaced> placed;  // in the order of the report's files
  bool titled = false;
  std::string banner;  // the title row before the review's
};

// Reads and checks the report --open gave (FILE or FILE:N) once the drive map
// is built. False with the reason: a damaged or foreign file, or a path on no
// drive (exit code 1).
bool LoadReview(Review& review, const std::string& given, std::string& error);
// Puts the report's groups in the tables (the pool exists), in `order`, and
// says so on the title row.
void ListReview(scan::Catalog& catalog, Review& review, dups::ListOrder& order);
// The list is no longer the report's (a pass, new drives or mask): the title
// row back as it was.
void EndReview(Review& review);
// The message of the first entry to the command loop.
std::string ReviewMessage(const Review& review);

}  // namespace app

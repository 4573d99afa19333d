#pragma once
// What one run of the program keeps for the report writer and the file
// operations: made when the run starts and handed down by reference, so a new
// run starts from nothing.
#include "dups/group_order.h"
#include "dups/hash_cache.h"
#include "dups/shown_groups.h"
#include "fileops/reclaim_state.h"
#include "report/report.h"

namespace app {

struct RunState {
  report::ReportState reports;
  fileops::ReclaimState reclaim;
  dups::HashCacheSource hashCaches;  // --cache
  dups::ListOrder order;
  dups::ShownGroups shown;  // the groups a filter set aside
};

}  // namespace app

#pragma once
// Steps of ApplyOptions for tests that set up one part of a run.
#include <string>

#include "app/options.h"
#include "scan/catalog.h"

namespace app {

// The --subst drives handed to the drive map (not built yet); false with the
// message of the first directory that cannot be a drive.
bool ApplySubstitutions(const Options& options, std::string& error);
// The walk's exclusions and size range, the report's form and the groups' order.
void ApplyScanFilters(scan::Catalog& catalog, const Options& options, report::ReportState& reports);

}  // namespace app

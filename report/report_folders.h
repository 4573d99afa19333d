#pragma once
// The duplicate folders of a list by contents in the JSON report.
#include <string>

#include "scan/catalog.h"

namespace report::detail {

// Appends `"folders":[...]`: one object per group of equal folders (group
// number, bytes and files of one folder, the folders' host paths).
void AppendFolders(const scan::TableState& tables, std::string& out);

}  // namespace report::detail

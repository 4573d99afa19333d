/*
 * Turns the groups of equal folders found in the scan tables into one JSON array member,
 * rebuilding each folder's host path and serialising group by group straight into the caller's
 * string.
 */
#include "report/report_folders.h"

#include <nlohmann/json.hpp>
#include <string>

#include "dups/folder_groups.h"
#include "report/listed_facts.h"
#include "report/machine_forms.h"
#include "scan/tables.h"

namespace report::detail {
namespace {

std::string FolderHostPath(scan::Offset dir) {
  const host::HostPath chain = scan::DirHostPath(dir);
  std::string path = DriveRootPath(chain.drive);
  for (const std::string& part : chain.parts) {
    // A root that already ends in "/" gets no second one: "/" and "usr" give "/usr", "/mnt" and
    // "usr" give "/mnt/usr".
    if (path.back() != '/') path += '/';
    path += part;
  }
  return path;
}

}  // namespace

void AppendFolders(const scan::TableState& tables, std::string& out) {
  using Json = nlohmann::ordered_json;
  const dups::FolderGroups found = dups::FindDuplicateFolders(tables);
  out += "\"folders\":[";
  std::string repaired;
  for (const dups::FolderGroup& group : found.groups) {
    Json paths = Json::array(), bytes = Json::array();
    bool allValid = true;
    for (uint32_t i = group.first; i < group.first + group.count; ++i) {
      const std::string path = FolderHostPath(found.folders[i]);
      const bool valid = ValidUtf8(path, repaired);
      allValid = allValid && valid;
      // dump() throws on invalid UTF-8 by default, so the repaired text stands in for such a path.
      paths.push_back(valid ? path : repaired);
      // Encoded for valid paths too, since a later one may be invalid and both arrays must match
      // index by index.
      bytes.push_back(Base64(path));
    }
    Json entry{{"group", group.number},
               {"size", group.bytes},
               {"files", group.files},
               {"paths", std::move(paths)}};
    // The exact bytes of every path, when a name is not UTF-8.
    if (!allValid) entry["paths_bytes"] = std::move(bytes);
    // Relies on groups being numbered from 1 in list order; otherwise the commas would be
    // misplaced.
    if (group.number > 1) out += ',';
    out += entry.dump();
  }
  out += ']';
}

}  // namespace report::detail

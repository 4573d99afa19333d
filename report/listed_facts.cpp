/*
 * Gathers from the scan's catalog what the reports say of the listed files. ListedFacts::Read
 * fills a FileFacts for one line of the duplicate list, joining the file's name to directory paths
 * that PathsOf keeps. Summarise walks the same list one group run at a time, and ReportedDrives
 * adds the drives of listed files to the selected ones. Kept paths are not refreshed, so a new
 * scan needs a new ListedFacts.
 */
#include "report/listed_facts.h"

#include <algorithm>
#include <vector>

#include "host/drives.h"
#include "host/files.h"
#include "host/iso_time.h"
#include "scan/drives.h"
#include "scan/group_runs.h"

namespace report::detail {

std::string DriveRootPath(int drive) {
  std::string root = host::DriveHostRoot(drive);
  // "/mnt/c" becomes "/mnt/c/", and an empty root becomes "/".
  if (root.empty() || root.back() != '/') root += '/';
  return root;
}

// Builds the paths on the first request for a directory. The reference stays good when later
// directories are added, because unordered_map does not move its elements.
const ListedFacts::DirectoryPaths& ListedFacts::PathsOf(scan::Offset directory) {
  auto [it, added] = paths_.try_emplace(directory);
  if (added) {
    const host::HostPath chain = scan::DirHostPath(directory);
    it->second.host = DriveRootPath(chain.drive);
    for (const std::string& part : chain.parts) {
      it->second.host += part;
      it->second.host += '/';
    }
    it->second.drive = scan::DirectoryPath(directory);
  }
  return it->second;
}

// Sets each field of facts, so a caller can reuse one object for line after line.
void ListedFacts::Read(const scan::Catalog& catalog, uint32_t line, FileFacts& facts) {
  const scan::Offset file = catalog.Tables.ListedFile(line);
  const scan::Offset directory = scan::FileDirectory(file);
  const DirectoryPaths& paths = PathsOf(directory);
  const std::string_view name = scan::FileName(file);
  facts.group = scan::FileGroup(file);
  facts.path.assign(paths.host).append(name);
  facts.drivePath.assign(paths.drive).append(name);
  facts.size = scan::FileSize(file);
  facts.mtime = host::IsoLocalTime(scan::FileMtimeNs(file));
  facts.device = scan::DirDevice(directory);
  facts.inode = scan::FileInode(file);
  facts.links = scan::FileLinks(file);
  const host::FileIdentity identity = scan::FileIdentityOf(file);
  facts.mtimeNs = identity.mtimeNs;
  facts.ctimeNs = identity.ctimeNs;
}

Summary Summarise(const scan::Catalog& catalog) {
  Summary summary;
  summary.files = catalog.Tables.DuplicateCount;
  struct Copy {
    uint64_t device, inode, size;
    bool operator<(const Copy& o) const {
      // Size is left out here and in ==, so names of one inode compare equal.
      return std::tie(device, inode) < std::tie(o.device, o.inode);
    }
    bool operator==(const Copy& o) const { return device == o.device && inode == o.inode; }
  };
  std::vector<Copy> copies;
  for (uint32_t first = 0; first < catalog.Tables.DuplicateCount;) {
    const uint32_t end = scan::GroupRunEnd(catalog.Tables, first);
    copies.clear();
    for (uint32_t line = first; line < end; ++line) {
      const scan::Offset file = catalog.Tables.ListedFile(line);
      copies.push_back({scan::DirDevice(scan::FileDirectory(file)), scan::FileInode(file),
                        scan::FileSize(file)});
    }
    // unique drops only neighbours, so the sort must come first.
    std::sort(copies.begin(), copies.end());
    copies.erase(std::unique(copies.begin(), copies.end()), copies.end());
    uint64_t total = 0, largest = 0;
    for (const Copy& copy : copies) {
      total += copy.size;
      largest = std::max(largest, copy.size);
    }
    // Inode 7 listed twice with 100 bytes and inode 9 with 60 give total 160, largest 100, and so
    // 60 wasted. A group of names for one inode adds 0.
    summary.wastedBytes += total - largest;
    ++summary.groups;
    first = end;
  }
  return summary;
}

std::vector<int> ReportedDrives(const scan::Catalog& catalog) {
  std::vector<bool> reported(host::kDriveCount, false);
  // Compares the whole value, so a drive with a further flag set does not count here.
  for (int drive = 0; drive < host::kDriveCount; ++drive)
    reported[drive] =
        catalog.Drives.DriveTable[drive] == (scan::kDriveAvailable | scan::kDriveSelected);
  // A drive that holds a listed file is reported even if its table entry did not qualify.
  for (uint32_t line = 0; line < catalog.Tables.DuplicateCount; ++line) {
    const int drive = scan::FileDrive(catalog.Tables.ListedFile(line));
    if (drive >= 0 && drive < host::kDriveCount) reported[drive] = true;
  }
  std::vector<int> drives;
  for (int drive = 0; drive < host::kDriveCount; ++drive)
    if (reported[drive] && host::DriveExists(drive)) drives.push_back(drive);
  return drives;
}

}  // namespace report::detail

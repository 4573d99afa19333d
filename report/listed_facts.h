#pragma once
// What the machine-readable reports say of each listed file, gathered once for
// both forms: host and drive paths and the figures the scan saw.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

#include "scan/catalog.h"
#include "scan/tables.h"

namespace report::detail {

struct FileFacts {
  uint32_t group = 0;
  std::string path;       // absolute host path, the name's bytes as they are
  std::string drivePath;  // "C:\DIR\NAME", the same bytes
  uint64_t size = 0;
  std::string mtime;  // ISO 8601 local time with its offset
  uint64_t device = 0, inode = 0;
  uint32_t links = 1;
  // Nanoseconds since the epoch, exactly as the scan saw them (JSON only): a
  // reviewed report checks a file against them before touching it.
  int64_t mtimeNs = 0, ctimeNs = 0;
};

// The fields of a file in the order both forms write them (the CSV header's):
// `out` takes Name(key, bytes) for host names, Text(key, text) and Number(key, n).
template <typename Writer>
void VisitFileFields(const FileFacts& facts, Writer& out) {
  out.Name("path", facts.path);
  out.Name("drive_path", facts.drivePath);
  out.Number("size", facts.size);
  out.Text("mtime", facts.mtime);
  out.Number("device", facts.device);
  out.Number("inode", facts.inode);
  out.Number("links", facts.links);
}

// Fills FileFacts for the lines of the duplicate list; each directory's paths are
// built once per report.
class ListedFacts {
 public:
  void Read(const scan::Catalog& catalog, uint32_t line, FileFacts& facts);

 private:
  struct DirectoryPaths {
    std::string host, drive;  // both end in their separator
  };
  const DirectoryPaths& PathsOf(scan::Offset directory);
  std::unordered_map<scan::Offset, DirectoryPaths> paths_;
};

struct Summary {
  uint32_t groups = 0;
  uint32_t files = 0;
  // Bytes that keeping one file of each group (its largest) would free; names
  // of one inode (hard links) count once, as deleting one frees nothing.
  uint64_t wastedBytes = 0;
};
Summary Summarise(const scan::Catalog& catalog);

// Host directory of a drive's root, ending in "/".
std::string DriveRootPath(int drive);

// Drives scanned or holding a listed file, in letter order.
std::vector<int> ReportedDrives(const scan::Catalog& catalog);

}  // namespace report::detail

#pragma once
// A JSON report of ZUK's read back: one document of the file (JSON Lines, one
// per run), checked field by field, for a review of its groups without a scan.
#include <cstdint>
#include <string>
#include <vector>

namespace report {

struct ReadFile {
  std::string path;  // absolute host path, the name's exact bytes
  uint64_t size = 0, device = 0, inode = 0;
  uint32_t links = 1;
  int64_t mtimeNs = 0, ctimeNs = 0;
};

struct ReadGroup {
  uint32_t group = 0;
  std::vector<ReadFile> files;
};

struct ReadReport {
  bool alias = false;
  std::string created;  // as the report gives it
  std::vector<ReadGroup> groups;
};

// Reads document `line` of the file (1 is the first line; 0 the last line that
// holds one). False with the reason, in words for the user, when the file
// cannot be read, the line is missing, is not JSON, or is not a report of ZUK's
// with every field a review needs.
bool ReadJsonReport(const std::string& fileName, uint32_t line, ReadReport& out,
                    std::string& error);

}  // namespace report

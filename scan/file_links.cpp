#include "scan/file_links.h"

#include <new>
#include <unordered_map>

namespace scan {

namespace {

std::unordered_map<Offset, uint32_t> linkCounts;

}  // namespace

namespace detail {

bool NoteFileLinks(Offset file, uint32_t links) {
  try {
    linkCounts[file] = links;
    return true;
  } catch (const std::bad_alloc&) {
    ReportMemoryFailure();
    return false;
  }
}

void ForgetFileLinks() { linkCounts.clear(); }

void SetFileLinks(Offset file, uint32_t links) {
  if (links > 1) {
    try {
      linkCounts[file] = links;
      return;
    } catch (const std::bad_alloc&) {
    }
  }
  linkCounts.erase(file);
}

}  // namespace detail

uint32_t FileLinks(Offset file) {
  const auto found = linkCounts.find(file);
  return found == linkCounts.end() ? 1 : found->second;
}

}  // namespace scan

/*
 * Matches a file's host path, joining its directory's remembered path and its name.
 */
#include "scan/path_glob.h"

#include "host/glob.h"
#include "host/reclaim.h"

namespace scan {

bool HostPathGlob::Matches(Offset file) {
  const Offset directory = FileDirectory(file);
  auto [at, added] = directories_.try_emplace(directory);
  if (added) {
    at->second = host::HostPathText(DirHostPath(directory));
    // The "/" is added only where missing, so no path gets two.
    if (at->second.empty() || at->second.back() != '/') at->second += '/';
  }
  return host::GlobMatches(glob_, at->second + std::string(FileName(file)));
}

}  // namespace scan

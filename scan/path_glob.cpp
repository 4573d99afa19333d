#include "scan/path_glob.h"

#include "platform/glob.h"
#include "platform/reclaim.h"

namespace scan {

bool HostPathGlob::Matches(Offset file) {
  const Offset directory = FileDirectory(file);
  auto [at, added] = directories_.try_emplace(directory);
  if (added) {
    at->second = platform::HostPathText(DirHostPath(directory));
    if (at->second.empty() || at->second.back() != '/') at->second += '/';
  }
  return platform::GlobMatches(glob_, at->second + std::string(FileName(file)));
}

}  // namespace scan

#include "scan/protected_dirs.h"

#include "host/paths.h"
#include "host/reclaim.h"

namespace scan {
namespace {

// Real host paths, no trailing "/" except for "/" itself.
bool IsDosPath(const std::string& text) {
  return text.size() >= 2 && text[1] == ':' &&
         ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

bool Below(const std::string& path, const std::string& dir) {
  if (dir == "/") return true;
  return path.starts_with(dir) && (path.size() == dir.size() || path[dir.size()] == '/');
}

}  // namespace

bool AddProtectedDirectory(ProtectedDirectories& dirs, const std::string& given,
                           std::string& error) {
  std::string host = given;
  if (IsDosPath(given)) {
    const auto resolved = host::ResolveUserPath(given);
    if (!resolved) {
      error = "--protect=" + given + ": no such drive";
      return false;
    }
    host = *resolved;
  }
  std::string real;
  const host::RealDirectory found = host::FindRealDirectory(host, real);
  if (found == host::RealDirectory::Absent) {
    error = "--protect=" + given + ": does not exist";
    return false;
  }
  if (found == host::RealDirectory::NotADirectory) {
    error = "--protect=" + given + ": not a directory";
    return false;
  }
  dirs.dirs.push_back(real);
  return true;
}

bool AnyProtectedDirectory(const ProtectedDirectories& dirs) { return !dirs.dirs.empty(); }

bool FileProtected(const ProtectedDirectories& dirs, Offset file) {
  if (dirs.dirs.empty()) return false;
  // Drive roots are real paths and the chain never went through a link, so
  // the chain's text is the file's real path.
  const std::string path = host::HostPathText(FileHostPath(file));
  for (const std::string& dir : dirs.dirs)
    if (Below(path, dir)) return true;
  return false;
}

}  // namespace scan

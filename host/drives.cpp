#include "host/drives.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "host/dirs.h"
#include "host/internal.h"
#include "host/limits.h"
#include "host/paths.h"
#include "host/system.h"
#include "host/testing.h"

namespace host {

namespace {

struct DriveSlot {
  bool exists = false;
  bool subst = false;
  std::string root;  // real host path, no trailing "/" except for "/" itself
  DirParts cwd;      // the drive's own current directory below its root
};

// The drive letters as DOS keeps them, and the directories behind them.
// Written by SetSubstitutedDrives (the letters given), BuildDriveMap and
// ResetDriveMap (the whole map), SetCurrentDrive and SetCurrentDirParts, and
// HeldDriveRoot, which opens a mounted drive's directory on its first use.
struct DriveMap {
  std::array<DriveSlot, kDriveCount> slots;
  std::array<DirHandle, kDriveCount> heldRoots;  // each drive's own directory, held open
  int current = 2;
  // The working directory when no drive holds it: typed relative names start there.
  std::string outsideWorkingDir;
  // Letters given with --subst, kept until the map is reset.
  std::vector<std::pair<int, std::string>> substs;
};

DriveMap driveMap;

// Kernel file systems that never become drives, whatever their mount point.
constexpr std::string_view kPseudoTypes[] = {
    "proc",       "sysfs",    "devtmpfs",   "devpts",    "cgroup",      "cgroup2",
    "debugfs",    "tracefs",  "securityfs", "mqueue",    "autofs",      "pstore",
    "bpf",        "configfs", "fusectl",    "hugetlbfs", "binfmt_misc", "efivarfs",
    "rpc_pipefs", "nsfs",     "selinuxfs",  "smackfs",
};
// The system's runtime and package trees: their mounts (tmpfs, snaps) hold no
// files a user looks for duplicates in.
constexpr std::string_view kSystemTrees[] = {"/proc", "/sys",  "/dev",
                                             "/run",  "/snap", "/var/lib/snapd"};

bool IsInside(std::string_view path, std::string_view root) {
  if (root == "/") return path.starts_with('/');
  return path.starts_with(root) && (path.size() == root.size() || path[root.size()] == '/');
}

DirParts SplitHostPath(std::string_view path) {
  DirParts parts;
  size_t at = 0;
  while (at < path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    if (end > at) parts.emplace_back(path.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string result(real);
  free(real);
  return result;
}

std::string WorkingDirectory() {
  char* cwd = getcwd(nullptr, 0);
  if (cwd == nullptr) return {};
  std::string result(cwd);
  free(cwd);
  return RealPath(result);
}

// Mount points are written with octal escapes for blanks and backslashes.
std::string Unescape(std::string_view text) {
  auto octal = [&](size_t k) { return text[k] >= '0' && text[k] <= '7'; };
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      out += char((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool IsDriveWorthy(const std::string& mountPoint, std::string_view type) {
  if (mountPoint == "/" || !mountPoint.starts_with('/')) return false;
  for (auto pseudo : kPseudoTypes) {
    if (type == pseudo) return false;
  }
  for (auto tree : kSystemTrees) {
    if (IsInside(mountPoint, tree)) return false;
  }
  struct stat st;  // a file bind-mounted over another file is no drive
  return stat(mountPoint.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct Mount {
  std::string point, type;
};

// The mount table as the kernel gives it, in its order.
std::vector<Mount> MountTable() {
  std::vector<Mount> mounts;
  std::ifstream table("/proc/self/mountinfo");
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string field;
    Mount mount;
    for (int i = 0; i < 5 && fields >> field; ++i) {
      if (i == 4) mount.point = Unescape(field);
    }
    while (fields >> field && field != "-") {
    }
    if (fields >> mount.type) mounts.push_back(std::move(mount));
  }
  return mounts;
}

// Mount points of the real file systems, in mount-table order, without "/".
std::vector<std::string> MountedFileSystems() {
  std::vector<std::string> points;
  for (const Mount& mount : MountTable()) {
    if (!IsDriveWorthy(mount.point, mount.type)) continue;
    bool seen = false;
    for (const auto& p : points) seen = seen || p == mount.point;
    if (!seen) points.push_back(mount.point);
  }
  return points;
}

// The type of the file system holding `path`: the mount whose mount point is the
// longest one containing it (of equal ones, the last: it covers the others).
std::string FileSystemTypeOf(const std::string& path) {
  const Mount* best = nullptr;
  const std::vector<Mount> mounts = MountTable();
  for (const Mount& mount : mounts) {
    const bool deeper = best == nullptr || mount.point.size() >= best->point.size();
    if (IsInside(path, mount.point) && deeper) best = &mount;
  }
  return best != nullptr ? best->type : std::string();
}

void MapMounts() {
  driveMap.slots[2] = {true, false, "/", {}};
  int next = 3;
  for (const std::string& point : MountedFileSystems()) {
    if (next >= kDriveCount) break;
    driveMap.slots[next++] = {true, false, point, {}};
  }
}

// The deepest drive holding the working directory; else the lowest drive.
void ChooseCurrentDrive(const std::string& cwd) {
  int best = -1;
  for (int d = 0; d < kDriveCount; ++d) {
    const DriveSlot& slot = driveMap.slots[d];
    if (!slot.exists || cwd.empty() || !IsInside(cwd, slot.root)) continue;
    if (best < 0 || slot.root.size() > driveMap.slots[best].root.size()) best = d;
  }
  if (best >= 0) {
    driveMap.current = best;
    std::string_view below(cwd);
    DriveSlot& chosen = driveMap.slots[best];
    below.remove_prefix(chosen.root == "/" ? 0 : chosen.root.size());
    chosen.cwd = SplitHostPath(below);
    return;
  }
  driveMap.outsideWorkingDir = cwd;
  for (int d = 0; d < kDriveCount; ++d) {
    if (driveMap.slots[d].exists) {
      driveMap.current = d;
      return;
    }
  }
}

}  // namespace

DriveDirectory CheckDriveDirectory(const std::string& dir) {
  DriveDirectory checked;
  const std::string real = RealPath(dir);
  struct stat st;
  if (real.empty() || stat(real.c_str(), &st) != 0) {
    checked.problem = "'" + dir + "': " + std::strerror(errno);
  } else if (!S_ISDIR(st.st_mode)) {
    checked.problem = "'" + dir + "' is not a directory";
  } else if (faccessat(AT_FDCWD, real.c_str(), R_OK | X_OK, AT_EACCESS) != 0) {
    checked.problem = "'" + dir + "' is not a readable directory";
  } else {
    checked.root = real;
  }
  return checked;
}

void SetSubstitutedDrives(std::vector<std::pair<int, std::string>> roots) {
  driveMap.substs = std::move(roots);
}

void BuildDriveMap() {
  driveMap.slots = {};
  driveMap.outsideWorkingDir.clear();
  driveMap.heldRoots = {};
  if (driveMap.substs.empty()) {
    MapMounts();
  } else {
    for (const auto& [drive, root] : driveMap.substs) {
      driveMap.slots[drive] = {true, true, root, {}};
      driveMap.heldRoots[drive] = DirHandle(OpenRootPath(root));
    }
  }
  ChooseCurrentDrive(WorkingDirectory());
}

void ResetDriveMap() { driveMap = {}; }

std::string WorkingDirectoryOutsideDrives() { return driveMap.outsideWorkingDir; }

bool DriveExists(int drive) {
  return drive >= 0 && drive < kDriveCount && driveMap.slots[drive].exists;
}

size_t HeldDriveRoots() {
  size_t held = 0;
  for (const DirHandle& root : driveMap.heldRoots) held += root.valid() ? 1 : 0;
  return held;
}

int HeldDriveRoot(int drive) {
  if (!DriveExists(drive)) {
    errno = ENOENT;
    return -1;
  }
  // A mounted drive is opened when first used: one that is never chosen is never touched.
  DirHandle& held = driveMap.heldRoots[drive];
  if (!held.valid()) held = DirHandle(OpenRootPath(driveMap.slots[drive].root));
  return held.fd();
}

std::string DriveHostRoot(int drive) {
  return DriveExists(drive) ? driveMap.slots[drive].root : "";
}

bool DriveIsSubst(int drive) { return DriveExists(drive) && driveMap.slots[drive].subst; }

int GetCurrentDrive() { return driveMap.current; }

void SetCurrentDrive(int drive) {
  if (DriveExists(drive)) driveMap.current = drive;
}

// Reading the current directory of a drive whose directory went away or became
// unreadable since the start is a disk error, as for a drive whose medium was
// taken out.
bool DriveDirectoryPresent(int drive) {
  if (!DriveExists(drive)) return false;
  const char* root = driveMap.slots[drive].root.c_str();
  const int fd = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // No handle left says nothing about the directory: it is looked at by name.
  struct stat st;
  const bool opened =
      fd >= 0 || (IsHandleShortage(errno) && stat(root, &st) == 0 && S_ISDIR(st.st_mode));
  const bool present = opened && faccessat(AT_FDCWD, root, R_OK | X_OK, AT_EACCESS) == 0;
  if (fd >= 0) close(fd);
  return present;
}

DirParts GetCurrentDirParts(int drive) {
  if (!DriveExists(drive)) return {};
  if (!DriveDirectoryPresent(drive)) DiskErrorFlag = 1;
  return driveMap.slots[drive].cwd;
}

bool SetCurrentDirParts(int drive, const DirParts& parts) {
  if (!DriveExists(drive)) return false;
  for (const auto& part : parts) {
    if (!IsPlainName(part)) return false;
  }
  if (!OpenChain(drive, parts, parts.size()).valid()) return false;
  driveMap.slots[drive].cwd = parts;
  return true;
}

std::string CurrentDirectoryText(int drive) {
  if (drive < 0 || drive >= kDriveCount) return {};
  std::string text{char('A' + drive), ':', '\\'};
  const DirParts parts = GetCurrentDirParts(drive);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += '\\';
    text += parts[i];
  }
  return text;
}

std::string DriveFileSystemType(int drive) {
  return DriveExists(drive) ? FileSystemTypeOf(driveMap.slots[drive].root) : std::string();
}

bool GetDiskFree(int drive, DiskFree& out) {
  if (!DriveExists(drive)) return HostFail(ENOENT);
  if (InjectedFault()) return false;
  struct statvfs vfs;
  const int held = HeldDriveRoot(drive);
  if (held < 0 || fstatvfs(held, &vfs) != 0) return HostFail(errno);
  out.clusterBytes = vfs.f_frsize != 0 ? uint64_t(vfs.f_frsize) : uint64_t(vfs.f_bsize);
  out.totalClusters = uint64_t(vfs.f_blocks);
  out.freeClusters = uint64_t(vfs.f_bavail);
  return true;
}

}  // namespace host

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "host/dirs.h"
#include "host/drives.h"
#include "host/files.h"
#include "host/folder.h"
#include "host/internal.h"
#include "host/reclaim.h"

namespace host {
namespace {

// Room for ".trashinfo" and a collision number in one 255-byte name.
constexpr size_t kMaxTrashBase = 200;

struct TrashDirs {
  DirHandle files, info;
};

int OpenDirectoryNoFollow(int at, const char* name) {
  return openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Opens (making it 0700 when missing) a directory below an open one, never through a link.
DirHandle MakeDirectory(int at, const char* name) {
  if (mkdirat(at, name, 0700) != 0 && errno != EEXIST) return HostFail(errno), DirHandle{};
  const int fd = OpenDirectoryNoFollow(at, name);
  if (fd < 0) HostFail(errno);
  return DirHandle(fd);
}

std::optional<TrashDirs> OpenTrashBelow(const DirHandle& trash, uint64_t device) {
  struct stat st;
  if (!trash.valid() || fstat(trash.fd(), &st) != 0 || uint64_t(st.st_dev) != device ||
      st.st_uid != geteuid())
    return std::nullopt;
  TrashDirs dirs{MakeDirectory(trash.fd(), "files"), MakeDirectory(trash.fd(), "info")};
  if (!dirs.files.valid() || !dirs.info.valid()) return std::nullopt;
  return dirs;
}

std::string DataHome() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') {
    const struct passwd* pw = getpwuid(geteuid());
    home = pw ? pw->pw_dir : nullptr;
  }
  return home && home[0] == '/' ? std::string(home) + "/.local/share" : std::string();
}

// The device of the nearest existing directory on the way to `path`.
std::optional<uint64_t> DeviceOfNearest(std::string path) {
  struct stat st;
  for (;;) {
    if (stat(path.c_str(), &st) == 0) return uint64_t(st.st_dev);
    const size_t slash = path.find_last_of('/');
    if (path == "/" || slash == std::string::npos) return std::nullopt;
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
}

// The home trash, made when missing (its data home too).
bool OnHomeTrashDevice(uint64_t device) {
  const std::string dataHome = DataHome();
  return !dataHome.empty() && DeviceOfNearest(dataHome + "/Trash") == device;
}

std::optional<TrashDirs> HomeTrash(uint64_t device) {
  const std::string dataHome = DataHome();
  // The data home is the user's own setting and may lie behind a link (a home
  // directory under a linked /home); the trash below it never does.
  std::error_code ec;
  std::filesystem::create_directories(dataHome, ec);
  DirHandle home(open(dataHome.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!home.valid()) return HostFail(errno), std::nullopt;
  return OpenTrashBelow(MakeDirectory(home.fd(), "Trash"), device);
}

// The top directory of the file system holding `dir`: climbed through ".."
// while the device stays the same.
DirHandle TopDirectory(const DirHandle& dir, uint64_t device) {
  DirHandle here(dup(dir.fd()));
  for (int depth = 0; here.valid() && depth < 4096; ++depth) {
    struct stat self, parent;
    DirHandle up(openat(here.fd(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!up.valid() || fstat(here.fd(), &self) != 0 || fstat(up.fd(), &parent) != 0) break;
    if (uint64_t(parent.st_dev) != device || parent.st_ino == self.st_ino) return here;
    here = std::move(up);
  }
  return {};
}

std::optional<TrashDirs> TopTrash(const DirHandle& dir, uint64_t device) {
  const DirHandle top = TopDirectory(dir, device);
  if (!top.valid()) return std::nullopt;
  const std::string name = ".Trash-" + std::to_string(geteuid());
  DirHandle trash = MakeDirectory(top.fd(), name.c_str());
  struct stat st;
  // A trash others may write could be switched under us: not used.
  if (!trash.valid() || fstat(trash.fd(), &st) != 0 || (st.st_mode & 0022) != 0)
    return std::nullopt;
  return OpenTrashBelow(trash, device);
}

// The trash a file of `device` goes to: on the home trash's file system there
// or nowhere, elsewhere the top directory's own.
std::optional<TrashDirs> TrashFor(const DirHandle& dir, uint64_t device) {
  return OnHomeTrashDevice(device) ? HomeTrash(device) : TopTrash(dir, device);
}

std::string LocalStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  return text;
}

// The name in the trash: the file's own, cut at a character boundary when long,
// with ".2", ".3", ... on a collision.
std::string TrashName(const std::string& name, int attempt) {
  std::string base = name;
  if (base.size() > kMaxTrashBase) {
    size_t cut = kMaxTrashBase;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    base.resize(cut);
  }
  return attempt == 1 ? base : base + "." + std::to_string(attempt);
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return fsync(fd) == 0;
}

// Reserves a name with its info file (O_EXCL is the lock between trashing
// programs), then moves the entry without replacing anything once `stillScanned`
// confirms, right before the move, that it is what was scanned.
template <class Check>
TrashOutcome MoveInto(const TrashDirs& trash, const DirHandle& dir, const HostPath& path,
                      Check stillScanned) {
  const std::string& name = path.parts.back();
  const std::string info = "[Trash Info]\nPath=" + TrashInfoPath(HostPathText(path)) +
                           "\nDeletionDate=" + LocalStamp() + "\n";
  for (int attempt = 1; attempt < 10000; ++attempt) {
    const std::string trashName = TrashName(name, attempt);
    const std::string infoName = trashName + ".trashinfo";
    const int fd = openat(trash.info.fd(), infoName.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return HostFail(errno), TrashOutcome::Failed;
    const bool written = WriteAll(fd, info);
    close(fd);
    TrashOutcome outcome = TrashOutcome::Trashed;
    if (!written) {
      outcome = TrashOutcome::Failed;
    } else if (!stillScanned()) {
      outcome = TrashOutcome::Changed;
    } else if (renameat2(dir.fd(), name.c_str(), trash.files.fd(), trashName.c_str(),
                         RENAME_NOREPLACE) != 0) {
      const int err = errno;
      unlinkat(trash.info.fd(), infoName.c_str(), 0);
      if (err == EEXIST) continue;
      HostFail(err);
      return err == EXDEV ? TrashOutcome::NoTrash : TrashOutcome::Failed;
    }
    if (outcome != TrashOutcome::Trashed) unlinkat(trash.info.fd(), infoName.c_str(), 0);
    return outcome;
  }
  return HostFail(EEXIST), TrashOutcome::Failed;
}

}  // namespace

std::string TrashInfoPath(const std::string& hostPath) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char c : hostPath) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      text += static_cast<char>(c);
    } else {
      text += '%';
      text += kHex[c >> 4];
      text += kHex[c & 0x0F];
    }
  }
  return text;
}

std::string HostPathText(const HostPath& path) {
  std::string text = DriveHostRoot(path.drive);
  for (const std::string& part : path.parts) {
    if (text.empty() || text.back() != '/') text += '/';
    text += part;
  }
  return text;
}

TrashOutcome MoveToTrash(const HostPath& path, const FileIdentity& expected) {
  DirHandle dir;
  struct stat st;
  if (const auto refused = ReachScannedFile(path, expected, dir, st))
    return *refused == DeleteOutcome::Changed ? TrashOutcome::Changed : TrashOutcome::Failed;
  if (ReadOnlyFileSystem(dir.fd()) || !UserCanWrite(st)) return TrashOutcome::Protected;
  const uint64_t device = uint64_t(st.st_dev);
  const std::optional<TrashDirs> trash = TrashFor(dir, device);
  if (!trash) return TrashOutcome::NoTrash;
  return MoveInto(*trash, dir, path, [&] {
    struct stat now;
    return fstatat(dir.fd(), path.parts.back().c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(now.st_mode) && StillScannedFile(now, expected);
  });
}

TrashOutcome MoveDirectoryToTrash(const HostPath& path, std::span<const FileIdentity> expected) {
  if (path.parts.empty() || !IsPlainName(path.parts.back())) return TrashOutcome::Failed;
  const DirHandle dir = OpenChain(path.drive, path.parts, path.parts.size() - 1);
  if (!dir.valid()) return TrashOutcome::Failed;
  const std::string& name = path.parts.back();
  const DirHandle self(OpenDirectoryNoFollow(dir.fd(), name.c_str()));
  struct stat st;
  if (!self.valid() || fstat(self.fd(), &st) != 0) return TrashOutcome::Failed;
  if (ReadOnlyFileSystem(dir.fd())) return TrashOutcome::Protected;
  if (!TreeHoldsOnly(self, expected)) return TrashOutcome::Changed;
  const uint64_t device = uint64_t(st.st_dev);
  const std::optional<TrashDirs> trash = TrashFor(dir, device);
  if (!trash) return TrashOutcome::NoTrash;
  // Checked again at the last moment, and the name must still be the directory held open.
  return MoveInto(*trash, dir, path, [&] {
    struct stat now;
    return fstatat(dir.fd(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(now.st_mode) && now.st_dev == st.st_dev && now.st_ino == st.st_ino &&
           TreeHoldsOnly(self, expected);
  });
}

}  // namespace host

#pragma once
// DOS-like disk and file services over the host: drive letters mapped to host
// directories, a current directory per drive, directory handles for the walk,
// files reached through their directory chain without following links.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

constexpr int kDriveCount = 26;  // 0 = A: .. 25 = Z:

// ---- Drive map -------------------------------------------------------------

// Takes "--subst X: DIR" (also "--subst X DIR", "--subst=X: DIR"; any case) out
// of the argument vector (argv is compacted in place, argc updated). On a bad
// letter, a letter given twice or a DIR that is not a readable directory: false
// with a message, argv untouched.
bool TakeSubstOptions(int& argc, char** argv, std::string& error);
// Maps the letters: the substituted drives if any were given, else the mounted
// real file systems (C: = "/"). Also sets the current drive and its directory
// from the working directory.
void BuildDriveMap();
void ResetDriveMap();  // tests: forget every drive and substitution
bool DriveExists(int drive);
std::string DriveHostRoot(int drive);  // host directory of the drive's root
bool DriveIsSubst(int drive);

// ---- Current drive and directories (as DOS keeps them) ---------------------

int GetCurrentDrive();
// Makes the drive current when it exists; the current drive is unchanged otherwise.
void SetCurrentDrive(int drive);
// Directory below the drive's root as name components (empty = the root). Sets
// DiskErrorFlag when the drive's directory can no longer be read.
using DirParts = std::vector<std::string>;
// Whether the drive's directory can still be found under its path and read: one
// removed, renamed or made unreadable since the start is a drive without its disk.
bool DriveDirectoryPresent(int drive);
DirParts GetCurrentDirParts(int drive);
// Makes the directory current on its drive when it exists and is reachable
// without links; false otherwise (nothing changes).
bool SetCurrentDirParts(int drive, const DirParts& parts);
// "C:\WORK\SUB" form of a drive's current directory ("C:\" for the root).
std::string CurrentDirectoryText(int drive);

struct DiskFree {
  uint64_t clusterBytes = 0;   // fragment size
  uint64_t totalClusters = 0;  // blocks
  uint64_t freeClusters = 0;   // blocks available to the user
};
bool GetDiskFree(int drive, DiskFree& out);
// The type of the file system holding the drive's directory ("ext4"), "" when
// the mount table does not tell.
std::string DriveFileSystemType(int drive);

// ---- Directory handles for the walk -----------------------------------------

enum class EntryKind : uint8_t { File, Directory, Other };

struct HostEntry {
  std::string name;
  EntryKind kind = EntryKind::Other;
  uint8_t attributes = 0;  // DOS attribute byte (0x01 read-only, 0x02 hidden, 0x10, 0x20)
  uint64_t size = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t mtimeNs = 0;  // modification time, nanoseconds since the epoch
  uint32_t links = 1;   // names of the inode (hard links)
  int64_t ctimeNs = 0;  // change time: no user can set it back
};

class DirHandle {
 public:
  DirHandle() = default;
  explicit DirHandle(int fd);
  DirHandle(DirHandle&& other) noexcept;
  DirHandle& operator=(DirHandle&& other) noexcept;
  DirHandle(const DirHandle&) = delete;
  DirHandle& operator=(const DirHandle&) = delete;
  ~DirHandle();
  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Opens the root directory of a drive.
DirHandle OpenDriveRoot(int drive);
// Opens a subdirectory without following a link.
DirHandle OpenSubdirectory(const DirHandle& parent, std::string_view name);
// Opens a directory several levels below `base` in one step, every component a
// plain name and none a link (the same rule as OpenSubdirectory at each level).
DirHandle OpenDirectoryBelow(const DirHandle& base, const std::vector<std::string_view>& names);
// Raises the limit of open files to what the system allows and returns it.
size_t RaiseOpenFileLimit();
// Handles the program's pools of open directories and files may hold together:
// the raised limit less the descriptors open when it is first asked (standard
// streams, inherited ones), the held drive directories, and a margin for the
// terminal, the report and the walk's own handles; at least 4.
size_t HandleBudget();
// The host ran out of file handles (EMFILE for the process, ENFILE for the
// system): nothing is wrong with the file asked for.
bool IsHandleShortage(int err);
// Device and inode of an open directory; false on error.
bool DirectoryIdentity(const DirHandle& dir, uint64_t& device, uint64_t& inode);
// True when the directory lies on a pseudo file system (proc, sysfs, ...).
bool IsPseudoFileSystem(const DirHandle& dir);
// Lists the directory in the order the host gives, without "." and "..", with
// each entry's kind, attributes and figures from lstat (links are Other). An entry
// that vanished between listing and lstat is left out. False if it cannot be read.
// Not the same handle on two threads at once; distinct handles are independent.
bool ReadDirectory(const DirHandle& dir, std::vector<HostEntry>& out);

// The host error (errno) of the last failed call above on this thread, 0 when
// none failed yet. The directory services may run on worker threads, where they
// leave DiskErrorFlag alone: the caller passes this to NoteHostError instead.
int LastHostError();
// Tests: every later directory or file read, open, look-up and disk query
// fails with this host error (EIO, ...) as a failing device would; 0 ends it.
void InjectHostError(int err);

// ---- Files reached through their recorded chain -----------------------------

// A listed file: its drive and every name from the drive's root to the file.
struct HostPath {
  int drive = -1;
  std::vector<std::string> parts;
};
// What the scan saw of a file, checked again before it is deleted.
struct FileIdentity {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t mtimeNs = 0;
  int64_t ctimeNs = 0;
};

class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();
  bool IsOpen() const { return fd_ >= 0; }
  // Bytes read (0 at the end), or -1 on error.
  long Read(std::span<uint8_t> buffer);
  // Reads at an absolute position without moving the file position.
  long ReadAt(std::span<uint8_t> buffer, uint64_t position);
  // As ReadAt, but content with `enough` bytes: a read that asks one byte more
  // than it needs, to see that a file did not grow, takes one call, not two.
  long ReadAtLeast(std::span<uint8_t> buffer, uint64_t position, size_t enough);
  bool Seek(uint64_t position);
  uint64_t Tell() const;
  uint64_t Length() const;
  FileIdentity Identity() const;
  void Close();
  int fd() const { return fd_; }

 private:
  friend bool OpenForReading(const HostPath&, File&);
  friend bool OpenDirectoryFile(const DirHandle&, std::string_view, File&);
  int fd_ = -1;
  uint64_t position_ = 0;
  FileIdentity identity_{};
};

// Opens a regular file for reading through its chain; every component resolved
// without following a link, FIFOs and devices never opened. False when it fails.
bool OpenForReading(const HostPath& path, File& file);
// Opens a regular file in an open directory (no link followed).
bool OpenDirectoryFile(const DirHandle& dir, std::string_view name, File& file);

// True when the chain still names a regular file with exactly these device,
// inode, size, modification and change times (no link followed).
bool StillSameFile(const HostPath& path, const FileIdentity& expected);

// DOS attributes of a listed file now, or -1 when it cannot be reached.
int FileAttributesOf(const HostPath& path);

enum class DeleteOutcome {
  Deleted,
  Changed,    // no longer the same regular file as scanned: left alone
  Protected,  // the user cannot write the file
  Failed,     // vanished, or the directory refuses the unlink
};
// Unlinks the file relative to its directory after checking it is still the
// regular file with the expected identity.
DeleteOutcome DeleteChecked(const HostPath& path, const FileIdentity& expected);

// "C:\DIR\NAME" display form of a chain.
std::string DosPathText(const HostPath& path);

// ---- Paths typed by the user (report name, /l=) ----------------------------

// A typed name (the report name, /l=) on the host, in the case it was typed.
// "X:\..." is absolute on drive X, "\..." from the current drive's root, "/..." a
// host path, anything else from the current drive's current directory, or from
// the working directory when that lies outside every drive and `fromWorkingDir`
// is set (names the user typed, not the default one). Each component is the
// existing name spelled so, else the one existing name equal to it ignoring ASCII
// case, else the name as typed (a new file gets the typed case).
struct TypedPath {
  std::string host;     // empty when it cannot be resolved
  std::string problem;  // why not, when the drive was known (for standard error)
};
TypedPath ResolveTypedPath(std::string_view typed, bool fromWorkingDir);
// The host path of ResolveTypedPath(dosPath, true); empty when it has none.
std::optional<std::string> ResolveUserPath(std::string_view dosPath);
// The working directory when no drive holds it, else empty.
std::string WorkingDirectoryOutsideDrives();

// What DOS find-first with mask 0x17 tells of a typed path.
struct FoundEntry {
  uint8_t attributes = 0;  // 0x01 read-only, 0x02 hidden, 0x04 system, 0x10 directory
  bool link = false;       // a symbolic link (its target is not looked at)
};
// nullopt when no entry exists; DiskErrorFlag set on device errors. A link,
// dangling or not, is found as a link; a device, FIFO or socket is a system
// entry (0x04), so no report is ever written to one.
std::optional<FoundEntry> FindUserEntry(const std::string& hostPath);
// Opens for reading and closes again; true when it opened.
bool CanOpenForReading(const std::string& hostPath);

// A report written safely: to a temporary file beside the target that replaces
// it on Commit (keeping the old file's owner, group and mode), or appended with
// the old length kept for a rollback. An existing file with other hard links, in a
// directory that takes no new file, or whose owner cannot be kept is rewritten in
// place instead. A symbolic link is never written through.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // not committed: the temporary goes, an append is rolled back
  // A link is refused. Error: a text such as "cannot create a file in /dir:
  // Permission denied".
  bool Open(const std::string& hostPath, bool append, std::string& error);
  bool Write(std::string_view bytes);  // false after any write error
  bool Commit(std::string& error);     // flush, sync, rename or keep the append
  // An append to a file that already held bytes.
  bool AppendsToData() const { return append_ && oldLength_ > 0; }

 private:
  int fd_ = -1;
  bool append_ = false;
  bool failed_ = false;
  bool created_ = false;  // an append that made the file: removed on rollback
  bool inPlace_ = false;  // the target itself is being rewritten
  uint64_t oldLength_ = 0;
  std::string target_, temp_, error_;
  std::string pending_;
  bool Flush();
  bool OpenTemporary(std::string& error);
  bool OpenAppend(std::string& error);
  bool OpenInPlace(std::string& error);
  // Takes an opened target (fd < 0: the open failed): a regular file, or refused.
  bool TakeTarget(int fd, int writeFlags, const std::string& what, std::string& error);
  bool Fail(const std::string& what, int err);
  void Rollback();
};

// ---- Memory -----------------------------------------------------------------

// A growable block with a stable address: reserved once, committed as it grows.
class ReservedBlock {
 public:
  ReservedBlock() = default;
  ReservedBlock(const ReservedBlock&) = delete;
  ReservedBlock& operator=(const ReservedBlock&) = delete;
  ~ReservedBlock();
  // Makes at least `bytes` usable (zero-filled when new); false when refused.
  bool Grow(size_t bytes);
  uint8_t* data() const { return base_; }
  size_t size() const { return size_; }
  void Release();

 private:
  uint8_t* base_ = nullptr;
  size_t reserved_ = 0;
  size_t size_ = 0;
};
// Tests: refuse growth beyond this many bytes in total (0 = no limit).
void SetMemoryLimit(size_t bytes);

}  // namespace platform

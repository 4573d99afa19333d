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
// Directory below the drive's root as name components (empty = the root).
using DirParts = std::vector<std::string>;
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

// Resolves "X:\..." absolute, "\..." from the current drive's root, anything else
// from the current drive's current directory. Empty when the drive is unknown.
std::optional<std::string> ResolveUserPath(std::string_view dosPath);

// What DOS find-first with mask 0x17 tells of a typed path.
struct FoundEntry {
  uint8_t attributes = 0;  // 0x01 read-only, 0x02 hidden, 0x04 system, 0x10 directory
};
// nullopt when no entry exists; DiskErrorFlag set on device errors. A link is
// looked through (a dangling one is no entry); a device, FIFO or socket is a
// system entry (0x04), so no report is ever written to one.
std::optional<FoundEntry> FindUserEntry(const std::string& hostPath);
// Opens for reading and closes again; true when it opened.
bool CanOpenForReading(const std::string& hostPath);

// A report written safely: to a temporary file beside the target that replaces
// it on Commit, or appended with the old length kept for a rollback.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // not committed: the temporary goes, an append is rolled back
  // A link names its target, which is written (the link stays). Error: a text
  // such as "cannot create a file in /dir: Permission denied".
  bool Open(const std::string& hostPath, bool append, std::string& error);
  bool Write(std::string_view bytes);  // false after any write error
  bool Commit(std::string& error);     // flush, sync, rename or keep the append

 private:
  int fd_ = -1;
  bool append_ = false;
  bool failed_ = false;
  bool created_ = false;  // an append that made the file: removed on rollback
  uint64_t oldLength_ = 0;
  std::string target_, temp_, error_;
  std::string pending_;
  bool Flush();
  bool OpenTemporary(std::string& error);
  bool OpenAppend(std::string& error);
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

#pragma once
// Many small files opened, read from their start and closed together. Where
// the host allows it each step of a batch is one io_uring submission instead
// of one call per file (a call costs more than the work for a small file);
// elsewhere it is the same calls one by one. Either way the files are opened
// as OpenDirectoryFile opens them and nothing else: the caller checks what it
// needs (Identity) before it trusts what was read.
#include <cstddef>
#include <cstdint>
#include <span>

#include "host/dirs.h"
#include "host/files.h"

namespace host {

struct BatchFile {
  const DirHandle* dir = nullptr;
  const char* name = nullptr;  // a plain name, NUL-terminated
  int fd = -1;                 // after Open: the descriptor, -1 when it failed
  int error = 0;               // the host error of the last step, 0 when none
  long bytes = 0;              // after Read: the bytes read
};

class FileBatch {
 public:
  // The most files one step takes.
  static constexpr size_t kMaxFiles = 256;

  FileBatch();  // io_uring when the host grants a ring, else the plain calls
  ~FileBatch();
  FileBatch(const FileBatch&) = delete;
  FileBatch& operator=(const FileBatch&) = delete;

  // Opens every file (no link followed, never blocking on a FIFO).
  void Open(std::span<BatchFile> files);
  // Reads up to `ask` bytes from the start of every open file into
  // buffer + k * stride. A FIFO or another file without positions is never
  // read: it fails with ESPIPE, as pread does.
  void Read(std::span<BatchFile> files, uint8_t* buffer, size_t stride, size_t ask);
  // Closes every open file.
  void Close(std::span<BatchFile> files);
  // What an open file is now: false when it is not a regular file or cannot
  // be looked at.
  static bool Identity(const BatchFile& file, FileIdentity& out);

 private:
  struct Ring;
  void StartRing();
  Ring* RingFor(size_t files);
  void OpenRound(std::span<BatchFile> files);
  void ReadRound(std::span<BatchFile> files, uint8_t* buffer, size_t stride, size_t ask, int fault);
  void CloseRound(std::span<BatchFile> files);
  Ring* ring_ = nullptr;
  bool triedRing_ = false;
};

}  // namespace host

#include "host/batch.h"

#include <fcntl.h>
#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

#include "host/internal.h"
#include "host/testing.h"

namespace host {

namespace {

constexpr int kOpenFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
// A step is submitted in rounds of this many files, so that the ring stays
// small; a read is two entries (the check for a FIFO, then the read).
constexpr size_t kRoundFiles = 64;
constexpr unsigned kRingEntries = 2 * kRoundFiles;
constexpr uint64_t kCheckTag = uint64_t(1) << 63;
// Fewer files than this in a step go by the plain calls.
constexpr size_t kRingFrom = 5;

std::atomic<bool> ringsAllowed{true};

// Calls step(round, first) for the files in rounds of kRoundFiles.
template <class Step>
void InRounds(std::span<BatchFile> files, Step step) {
  for (size_t first = 0; first < files.size(); first += kRoundFiles)
    step(files.subspan(first, std::min(kRoundFiles, files.size() - first)), first);
}

}  // namespace

void SetFileRingsAllowed(bool allowed) { ringsAllowed = allowed; }

// The submission and completion queues shared with the kernel.
struct FileBatch::Ring {
  int fd = -1;
  void* sqMap = nullptr;
  size_t sqMapBytes = 0;
  void* cqMap = nullptr;
  size_t cqMapBytes = 0;
  io_uring_sqe* sqes = nullptr;
  size_t sqesBytes = 0;
  std::atomic<unsigned>*sqTail = nullptr, *cqHead = nullptr, *cqTail = nullptr;
  unsigned *sqArray = nullptr, sqMask = 0, cqMask = 0;
  io_uring_cqe* cqes = nullptr;
  unsigned queued = 0;

  ~Ring() {
    if (sqes != nullptr) munmap(sqes, sqesBytes);
    if (cqMap != nullptr && cqMap != sqMap) munmap(cqMap, cqMapBytes);
    if (sqMap != nullptr) munmap(sqMap, sqMapBytes);
    if (fd >= 0) close(fd);
  }

  bool Start() {
    io_uring_params params{};
    params.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN;
    fd = int(syscall(SYS_io_uring_setup, kRingEntries, &params));
    if (fd < 0 && errno == EINVAL) {  // an older kernel: a plain ring
      params = {};
      fd = int(syscall(SYS_io_uring_setup, kRingEntries, &params));
    }
    if (fd < 0 || params.sq_entries < kRingEntries || params.cq_entries < kRingEntries)
      return false;
    sqMapBytes = params.sq_off.array + params.sq_entries * sizeof(unsigned);
    cqMapBytes = params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe);
    const bool single = (params.features & IORING_FEAT_SINGLE_MMAP) != 0;
    if (single) sqMapBytes = cqMapBytes = std::max(sqMapBytes, cqMapBytes);
    sqMap = Map(sqMapBytes, IORING_OFF_SQ_RING);
    if (sqMap == nullptr) return false;
    cqMap = single ? sqMap : Map(cqMapBytes, IORING_OFF_CQ_RING);
    if (cqMap == nullptr) return false;
    sqesBytes = params.sq_entries * sizeof(io_uring_sqe);
    sqes = static_cast<io_uring_sqe*>(Map(sqesBytes, IORING_OFF_SQES));
    if (sqes == nullptr) return false;
    auto* sq = static_cast<char*>(sqMap);
    auto* cq = static_cast<char*>(cqMap);
    sqTail = reinterpret_cast<std::atomic<unsigned>*>(sq + params.sq_off.tail);
    sqArray = reinterpret_cast<unsigned*>(sq + params.sq_off.array);
    sqMask = *reinterpret_cast<unsigned*>(sq + params.sq_off.ring_mask);
    cqHead = reinterpret_cast<std::atomic<unsigned>*>(cq + params.cq_off.head);
    cqTail = reinterpret_cast<std::atomic<unsigned>*>(cq + params.cq_off.tail);
    cqMask = *reinterpret_cast<unsigned*>(cq + params.cq_off.ring_mask);
    cqes = reinterpret_cast<io_uring_cqe*>(cq + params.cq_off.cqes);
    return true;
  }

  void* Map(size_t bytes, off_t what) const {
    void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, what);
    return map == MAP_FAILED ? nullptr : map;
  }

  io_uring_sqe& Next() {
    const unsigned tail = sqTail->load(std::memory_order_relaxed) + queued++;
    const unsigned slot = tail & sqMask;
    sqArray[slot] = slot;
    io_uring_sqe& entry = sqes[slot];
    std::memset(&entry, 0, sizeof entry);
    return entry;
  }

  // Submits the queued entries and calls `done(user_data, res)` for each of
  // the `expected` completions. False when the kernel refused the submission.
  template <class Done>
  bool Run(unsigned expected, Done done) {
    sqTail->store(sqTail->load(std::memory_order_relaxed) + queued, std::memory_order_release);
    unsigned toSubmit = queued;
    queued = 0;
    while (expected > 0) {
      const long entered =
          syscall(SYS_io_uring_enter, fd, toSubmit, expected, IORING_ENTER_GETEVENTS, nullptr, 0);
      if (entered < 0 && errno != EINTR) return false;
      if (entered > 0) toSubmit -= std::min<unsigned>(toSubmit, unsigned(entered));
      unsigned head = cqHead->load(std::memory_order_relaxed);
      const unsigned tail = cqTail->load(std::memory_order_acquire);
      for (; head != tail && expected > 0; ++head, --expected) {
        const io_uring_cqe& entry = cqes[head & cqMask];
        done(entry.user_data, entry.res);
      }
      cqHead->store(head, std::memory_order_release);
    }
    return true;
  }
};

FileBatch::FileBatch() = default;

// The ring is set up by the first batch: a worker that never reads one holds
// no handle for it.
void FileBatch::StartRing() {
  triedRing_ = true;
  if (!ringsAllowed) return;
  ring_ = new (std::nothrow) Ring;
  if (ring_ != nullptr && !ring_->Start()) {
    delete ring_;
    ring_ = nullptr;
  }
}

FileBatch::~FileBatch() { delete ring_; }

// A few files are opened, read and closed by the plain calls: a submission to
// the ring costs more than the calls it saves until there are several.
FileBatch::Ring* FileBatch::RingFor(size_t files) {
  if (files < kRingFrom) return nullptr;
  if (!triedRing_) StartRing();
  return ring_;
}

void FileBatch::Open(std::span<BatchFile> files) {
  for (BatchFile& file : files) {
    file.fd = -1;
    file.error =
        file.dir != nullptr && file.dir->valid() && file.name != nullptr && IsPlainName(file.name)
            ? 0
            : EINVAL;
  }
  if (const int fault = InjectedFault(); fault != 0) {
    for (BatchFile& file : files) file.error = fault;
    return;
  }
  for (BatchFile& file : files)
    if (file.error == 0) file.error = InjectedOpenFault(true);
  InRounds(files, [&](std::span<BatchFile> round, size_t) { OpenRound(round); });
}

void FileBatch::OpenRound(std::span<BatchFile> files) {
  unsigned asked = 0;
  Ring* const ring = RingFor(files.size());
  for (size_t k = 0; k < files.size(); ++k) {
    if (files[k].error != 0) continue;
    if (ring == nullptr) {
      files[k].fd = openat(files[k].dir->fd(), files[k].name, kOpenFlags);
      if (files[k].fd < 0) files[k].error = errno;
      continue;
    }
    io_uring_sqe& entry = ring->Next();
    entry.opcode = IORING_OP_OPENAT;
    entry.fd = files[k].dir->fd();
    entry.addr = reinterpret_cast<uintptr_t>(files[k].name);
    entry.open_flags = kOpenFlags;
    entry.user_data = k;
    ++asked;
  }
  if (asked == 0) return;
  const bool ran = ring->Run(asked, [&](uint64_t k, int res) {
    if (res >= 0)
      files[k].fd = res;
    else
      files[k].error = -res;
  });
  if (!ran) {  // nothing was opened: the plain calls do it
    delete ring_;
    ring_ = nullptr;
    OpenRound(files);
  }
}

void FileBatch::Read(std::span<BatchFile> files, uint8_t* buffer, size_t stride, size_t ask) {
  const int fault = InjectedFault();
  InRounds(files, [&](std::span<BatchFile> round, size_t first) {
    ReadRound(round, buffer + first * stride, stride, ask, fault);
  });
}

void FileBatch::ReadRound(std::span<BatchFile> files, uint8_t* buffer, size_t stride, size_t ask,
                          int fault) {
  unsigned asked = 0;
  Ring* const ring = RingFor(files.size());
  for (size_t k = 0; k < files.size(); ++k) {
    BatchFile& file = files[k];
    file.bytes = 0;
    if (file.fd < 0) continue;
    file.error = fault;
    if (fault != 0) continue;
    uint8_t* into = buffer + k * stride;
    if (ring == nullptr) {
      for (;;) {
        const ssize_t got = pread(file.fd, into, ask, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) file.error = errno;
        file.bytes = got < 0 ? 0 : long(got);
        break;
      }
      continue;
    }
    // A FIFO refuses the advice (ESPIPE), which cancels the read linked to it:
    // a read from the ring would take a FIFO's bytes, where pread refuses.
    io_uring_sqe& check = ring->Next();
    check.opcode = IORING_OP_FADVISE;
    check.fd = file.fd;
    check.fadvise_advice = POSIX_FADV_NORMAL;
    check.flags = IOSQE_IO_LINK;
    check.user_data = k | kCheckTag;
    io_uring_sqe& read = ring->Next();
    read.opcode = IORING_OP_READ;
    read.fd = file.fd;
    read.addr = reinterpret_cast<uintptr_t>(into);
    read.len = unsigned(ask);
    read.off = 0;
    read.user_data = k;
    asked += 2;
  }
  if (asked == 0) return;
  const bool ran = ring->Run(asked, [&](uint64_t tag, int res) {
    BatchFile& file = files[tag & ~kCheckTag];
    if (res < 0) {
      if (file.error == 0) file.error = -res;  // the check's error before the cancelled read's
    } else if ((tag & kCheckTag) == 0) {
      file.bytes = res;
    }
  });
  if (!ran) {
    for (BatchFile& file : files)
      if (file.fd >= 0 && file.error == 0) file.error = EIO;
  }
}

void FileBatch::Close(std::span<BatchFile> files) {
  InRounds(files, [&](std::span<BatchFile> round, size_t) { CloseRound(round); });
}

void FileBatch::CloseRound(std::span<BatchFile> files) {
  unsigned asked = 0;
  Ring* const ring = RingFor(files.size());
  for (BatchFile& file : files) {
    if (file.fd < 0) continue;
    if (ring == nullptr) {
      close(file.fd);
      file.fd = -1;
      continue;
    }
    io_uring_sqe& entry = ring->Next();
    entry.opcode = IORING_OP_CLOSE;
    entry.fd = file.fd;
    ++asked;
  }
  if (asked == 0) return;
  if (!ring->Run(asked, [](uint64_t, int) {})) {
    delete ring_;  // not submitted: the descriptors are closed one by one
    ring_ = nullptr;
    CloseRound(files);
    return;
  }
  for (BatchFile& file : files) file.fd = -1;
}

bool FileBatch::Identity(const BatchFile& file, FileIdentity& out) {
  struct stat st;
  if (file.fd < 0 || fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  out = {uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size), MtimeNs(st), CtimeNs(st)};
  return true;
}

}  // namespace host

#pragma once
// The content classes of size runs, worked out ahead of the leader loop on
// worker threads (the stages of one run are in content_run.h). Only the main
// thread touches the tables and the screen; the workers get each run's files
// as FileRefs.
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "dups/content_reads.h"

namespace dups {

// The files of one run of equal sizes, in FileIndex order; their names, each
// ended by a NUL, in one block (a moved run keeps it where it is).
struct RunInput {
  uint64_t size = 0;
  std::vector<FileRef> files;
  std::vector<char> names;
};

class HashCache;

class ContentEngine {
 public:
  // With `cache` (--cache), the runs' hashes are looked up there and what the
  // runs learn is stored there; it must outlive the engine.
  ContentEngine(unsigned workers, HashCache* cache);
  ~ContentEngine();  // stops the workers; unfinished runs are dropped
  ContentEngine(const ContentEngine&) = delete;
  ContentEngine& operator=(const ContentEngine&) = delete;

  // Queues runs; they are numbered 0, 1, 2 ... in the order submitted. Returns
  // the number of the first.
  size_t Submit(std::vector<RunInput> runs);
  // Waits up to `wait` for the run; true when its classes are ready, or when
  // the engine ran short (ShortOf) and no run will be finished any more.
  bool WaitFor(size_t ticket, std::chrono::milliseconds wait);
  // What a worker could not get even after retrying with less: the pass
  // cannot be finished. None while all goes well.
  enum class Shortage { None, Memory, FileHandles };
  Shortage ShortOf() const;
  // The classes of a finished run, one per file (LeaderReplay::kNoClass for a
  // file that could not be opened or read, or changed), dense from 0. Releases
  // the run.
  std::vector<uint32_t> Take(size_t ticket);
  // Files of the runs submitted and not yet taken.
  size_t FilesInFlight() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Worker threads for this machine.
unsigned ContentWorkers();

}  // namespace dups

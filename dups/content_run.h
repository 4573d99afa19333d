#pragma once
// The work on one run of equal sizes, stage by stage: the names of one inode are
// one class without reading; the others are narrowed by their first and last
// blocks, then by a hash of their whole contents, and every match is confirmed
// byte for byte against the first file of its class before it counts. Runs of
// small files go through all of it in one job.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "dups/content_classes.h"
#include "dups/hash_cache.h"
#include "host/batch.h"

namespace dups {

// Start: the names grouped by inode. Sift: the groups the cache tells apart,
// before the probes. OpenAll: every name of a run with nothing to read opened
// and looked at. Compare: the files of a bucket compared side by side over one
// segment of their length.
enum class JobKind : uint8_t { Start, Sift, Probe, OpenAll, Whole, Hash, Confirm, Compare };

struct RunWork;

struct Job {
  RunWork* run;
  JobKind kind;
  // The group (Probe, Hash), the leader and the member (Confirm), or the
  // bucket and the segment (Compare).
  uint32_t a, b;
};

// With --cache: a group's reader's key, and its hashes stored or found in this
// run; apart from the group, so that runs without a cache do not carry them.
struct GroupCache {
  bool learnt = false;
  CacheKey key;
  CachedHashes known;
};

// The names of one inode in a run: one of them is read for all.
struct InodeGroup {
  std::span<const uint32_t> names;  // in RunWork::names
  int32_t reader = -1;              // the first name that opened as scanned
  bool failed = false;              // reading failed or the file changed
  // The cache told this single name apart from every other group of the run:
  // it is not opened or read.
  bool ruledOut = false;
  Hash128 edge, full;
  int32_t cls = -1;
  std::unique_ptr<GroupCache> cached;  // with --cache, once the reader's key is had
};

struct RunWork {
  size_t ticket = 0;
  HashCache* cache = nullptr;  // with --cache
  RunInput input;
  std::vector<uint32_t> names;    // of every group, group after group
  std::vector<uint8_t> openable;  // by name
  std::vector<InodeGroup> groups;
  bool needRead = false;
  bool whole = false;
  std::vector<std::vector<uint32_t>> hashBuckets;     // groups awaiting the full hash
  std::vector<std::vector<uint32_t>> confirmBuckets;  // [0] is the leader
  std::vector<Confirm> confirmed;                     // by group
  // Without --cache, groups whose edges agree are compared side by side, each
  // file read once, in `segments` parts of their length at once: by bucket,
  // each member's label (see CompareSideBySide) in each segment.
  std::vector<std::vector<uint32_t>> compareBuckets;
  std::vector<std::vector<int32_t>> compareLabels;  // [member * segments + segment]
  uint32_t segments = 1;
  // Set by the engine: the most files a job may hold open at once (0: none
  // are compared side by side), and how many workers may share a bucket.
  size_t openFiles = 0;
  unsigned spread = 1;
  uint32_t nextClass = 0;
  std::atomic<uint32_t> pending{0};
  std::atomic<bool> broken{false};  // a job failed for want of memory
  bool done = false;
  std::vector<uint32_t> classes;  // the result, by name
  // Runs of small files read whole in one job: the bytes of each group that
  // is compared, as read while its file was open (in the worker's `kept`), so
  // that the byte comparison needs no second open.
  std::vector<uint32_t> kept;  // by group: 1 + its place in `kept`, or 0 when not kept
  uint32_t keptCount = 0;      // places taken
};

// What a worker brings to a job.
struct WorkerTools {
  ReadBuffers buffers;
  LocalDirs dirs;
  ReadStop stop;
  host::FileBatch batch;
  size_t batchFiles = 0;  // the most names a run may have to be read as one batch
  ReadBytes kept;         // kept groups' bytes, KeptStride apart
  std::vector<host::BatchFile> files, readers;
  std::vector<DirCache::Handle> holding;
};

// The run's first job, which groups the names by inode on a worker.
Job StartRun(RunWork& run);
// A job may be run again from its start after it threw (std::bad_alloc,
// HandlesShort): it gives the same result as one run that did not throw.
void RunJob(const Job& job, WorkerTools& tools);
// After the last job of a stage: the next stage's jobs, or none when the run's
// classes are ready (then `classes` is filled).
std::vector<Job> NextStage(RunWork& run, JobKind finished);
// A run whose work failed: no file of it in any class.
void AbandonRun(RunWork& run);
// Once the classes are ready: what the stages used is given back, on the
// worker that used it (only the input and the classes stay).
void ReleaseWork(RunWork& run);

}  // namespace dups

#pragma once
// How many threads read directories and file contents: the one place where the
// processor count and --jobs become thread counts.

namespace scan {

struct ThreadPlan {
  // Readers beside the walk's own thread that read directory listings.
  int walkReaders = 0;
  // The same while directories and inodes are not in memory yet (a cold walk).
  int coldWalkReaders = 0;
  // Threads that read file contents; 0 when the leader loop's own thread reads.
  unsigned contentWorkers = 0;
};

// The plan for `jobs` (the --jobs limit, 0 when none was given) on `cpus`
// usable processors.
ThreadPlan PlanThreads(unsigned jobs, unsigned cpus);
// The plan for this process: host::JobLimit() on host::UsableCpus().
ThreadPlan PlanThreads();

}  // namespace scan

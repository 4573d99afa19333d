#include "scan/thread_plan.h"

#include <algorithm>

#include "host/cpus.h"

namespace scan {

ThreadPlan PlanThreads(unsigned jobs, unsigned cpus) {
  ThreadPlan plan;
  // The walk's own thread reads the listings no reader has begun, so --jobs=N
  // leaves N-1 readers. On up to four processors each has a reader (two at
  // least), the walk's thread waiting for them much of the time; beyond that the
  // walk's thread is busy with what they hand it, and the readers take the other
  // processors (a warm walk of a million files took 0.89 s with four readers on
  // seven processors, 0.67 s with six). More than six only contend for the
  // directory locks of the kernel and for the readers' own queue (measured with
  // bench/scan_walk.sh). On one processor the walk reads alone: a reader there
  // only takes turns with it, each listing handed over between two threads.
  if (jobs != 0)
    plan.walkReaders = static_cast<int>(jobs - 1);
  else
    plan.walkReaders =
        cpus <= 1 ? 0 : static_cast<int>(std::clamp(cpus <= 4 ? cpus : cpus - 1, 2u, 6u));
  // While the directories and inodes are not in memory yet, each lookup reads
  // them in and searches its directory block by block, work the kernel does on
  // the reader's processor: more readers get through it sooner (a cold walk of a
  // million files took 3.0 s with four readers, 2.0 s with eight and 1.6 s with
  // twelve). Only with the processors for them, and never past --jobs.
  plan.coldWalkReaders = jobs == 0 && cpus >= 8 ? 12 : plan.walkReaders;
  // The leader loop's thread only waits for the content workers, so --jobs=N
  // gives N. With one reader (one processor, or --jobs=1) there are none: the
  // leader loop's thread reads, and no job goes from one thread to another.
  const unsigned readers = jobs != 0 ? jobs : std::min(cpus, 8u);
  plan.contentWorkers = readers <= 1 ? 0 : readers;
  return plan;
}

ThreadPlan PlanThreads() { return PlanThreads(host::JobLimit(), host::UsableCpus()); }

}  // namespace scan

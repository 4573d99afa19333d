#include "scan/thread_plan.h"

#include <gtest/gtest.h>

// --jobs=N is a ceiling on the threads that read at once (the walk's own thread
// is one of them); without it the processors decide, and one processor reads
// alone, handing nothing from thread to thread.
TEST(ThreadPlan, JobsIsACeilingAndOneProcessorReadsAlone) {
  for (unsigned cpus : {1u, 2u, 4u, 8u, 15u, 64u}) {
    for (unsigned jobs : {1u, 2u, 3u, 8u, 256u}) {
      const scan::ThreadPlan plan = scan::PlanThreads(jobs, cpus);
      EXPECT_EQ(plan.walkReaders + 1, static_cast<int>(jobs)) << jobs << " jobs, " << cpus;
      EXPECT_EQ(plan.coldWalkReaders, plan.walkReaders) << jobs << " jobs, " << cpus;
      EXPECT_EQ(plan.contentWorkers, jobs == 1 ? 0u : jobs) << jobs << " jobs, " << cpus;
    }
    const scan::ThreadPlan free = scan::PlanThreads(0, cpus);
    EXPECT_LE(free.walkReaders, static_cast<int>(cpus)) << cpus;
    EXPECT_LE(free.contentWorkers, cpus) << cpus;
    EXPECT_GE(free.coldWalkReaders, free.walkReaders) << cpus;
  }
  const scan::ThreadPlan one = scan::PlanThreads(0, 1);
  EXPECT_EQ(one.walkReaders, 0);
  EXPECT_EQ(one.coldWalkReaders, 0);
  EXPECT_EQ(one.contentWorkers, 0u);
}

#pragma once
// How many threads may read at once: the processors this process may run on,
// and the limit the user set with --jobs.

namespace host {

// Processors the scheduler lets this process use: its affinity mask, lowered
// to the cgroup's CPU quota when one is set (a container limited to 1.5 CPUs
// counts 2). At least 1.
unsigned UsableCpus();

// The --jobs limit: at most this many threads read directories and file
// contents at once; 0 when none was given.
void SetJobLimit(unsigned jobs);
unsigned JobLimit();

// For tests: the quota text of a cgroup v2 cpu.max file ("max 100000",
// "150000 100000") as a processor count, rounded up; 0 when there is no quota.
unsigned CpusFromQuota(const char* cpuMax);

}  // namespace host

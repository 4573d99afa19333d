#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include <xxhash.h>

#include "dups/content_classes.h"
#include "dups/leader_replay.h"

namespace dups {

namespace {

constexpr int32_t kUnset = -1;

// The names of one inode in a run: one is read for all of them.
struct InodeGroup {
  std::vector<uint32_t> names;
  int32_t reader = -1;  // the first name that opened as scanned
  bool failed = false;  // reading failed or the file changed
  Hash128 edge, full;
  int32_t cls = kUnset;
};

// Runs of small files are read whole by one job and compared in memory.
constexpr uint64_t kSmallFile = 64 * 1024;
constexpr uint64_t kSmallRunBytes = 1024 * 1024;

enum class JobKind : uint8_t { Probe, Whole, Hash, Confirm };

struct RunWork {
  size_t ticket = 0;
  RunInput input;
  std::vector<uint8_t> openable;
  std::vector<InodeGroup> groups;
  bool needRead = false;
  bool whole = false;  // read and compared by one job
  std::vector<std::vector<uint32_t>> hashBuckets;     // groups awaiting the full hash
  std::vector<std::vector<uint32_t>> confirmBuckets;  // [0] is the leader
  std::vector<Confirm> confirmed;                     // by group
  uint32_t nextClass = 0;
  std::atomic<uint32_t> pending{0};
  bool done = false;
  std::vector<uint32_t> classes;
};

struct Job {
  RunWork* run;
  JobKind kind;
  uint32_t a, b;
};

void GroupByInode(RunWork& run) {
  std::map<std::pair<uint64_t, uint64_t>, uint32_t> byInode;
  for (uint32_t name = 0; name < run.input.files.size(); ++name) {
    const platform::FileIdentity& id = run.input.files[name].expected;
    auto [it, added] = byInode.try_emplace({id.device, id.inode},
                                           static_cast<uint32_t>(run.groups.size()));
    if (added) run.groups.emplace_back();
    run.groups[it->second].names.push_back(name);
  }
  run.openable.assign(run.input.files.size(), 0);
  run.confirmed.assign(run.groups.size(), Confirm::Differ);
  run.needRead = run.input.size > 0 && run.groups.size() > 1;
  run.whole = run.needRead && run.input.size <= kSmallFile &&
              run.input.size * run.groups.size() <= kSmallRunBytes;
}

// The reader of each group read whole; groups with equal bytes share a class.
// The hash only finds the candidates: the bytes decide.
void CompareWhole(RunWork& run, std::vector<std::vector<uint8_t>>& contents) {
  std::vector<uint32_t> readable;
  std::vector<uint64_t> hashes(run.groups.size());
  for (uint32_t g = 0; g < run.groups.size(); ++g) {
    if (run.groups[g].failed || run.groups[g].reader < 0) continue;
    readable.push_back(g);
    hashes[g] = XXH3_64bits(contents[g].data(), contents[g].size());
  }
  std::vector<uint32_t> leaders;
  for (uint32_t g : readable) {
    for (uint32_t leader : leaders) {
      if (hashes[leader] == hashes[g] && contents[leader] == contents[g]) {
        run.groups[g].cls = run.groups[leader].cls;
        break;
      }
    }
    if (run.groups[g].cls == kUnset) {
      run.groups[g].cls = static_cast<int32_t>(run.nextClass++);
      leaders.push_back(g);
    }
  }
}

// Splits `members` into runs of equal key, keeping group order inside each.
template <class KeyOf>
std::vector<std::vector<uint32_t>> SplitBy(std::vector<uint32_t> members, KeyOf keyOf) {
  std::stable_sort(members.begin(), members.end(),
                   [&](uint32_t x, uint32_t y) { return keyOf(x) < keyOf(y); });
  std::vector<std::vector<uint32_t>> parts;
  for (size_t k = 0; k < members.size(); ++k) {
    if (k == 0 || keyOf(members[k - 1]) != keyOf(members[k])) parts.emplace_back();
    parts.back().push_back(members[k]);
  }
  return parts;
}

}  // namespace

struct ContentEngine::Impl {
  std::mutex mutex;
  std::condition_variable workReady, runDone;
  std::map<size_t, std::deque<Job>> queue;  // earliest run first
  std::map<size_t, std::unique_ptr<RunWork>> runs;
  size_t nextTicket = 0;
  size_t filesInFlight = 0;
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  DirCache sharedDirs;

  void Push(RunWork& run, std::vector<Job> jobs) {
    run.pending.store(static_cast<uint32_t>(jobs.size()), std::memory_order_release);
    std::lock_guard<std::mutex> lock(mutex);
    std::deque<Job>& slot = queue[run.ticket];
    for (const Job& job : jobs) slot.push_back(job);
    workReady.notify_all();
  }

  void Finish(RunWork& run) {
    run.classes.assign(run.input.files.size(), LeaderReplay::kNoClass);
    int32_t shared = kUnset;  // empty files, or one inode: one class, no reading
    for (InodeGroup& group : run.groups) {
      if (group.failed || group.reader < 0) continue;
      if (!run.needRead) {
        if (shared == kUnset) shared = static_cast<int32_t>(run.nextClass++);
        group.cls = shared;
      } else if (group.cls == kUnset) {
        group.cls = static_cast<int32_t>(run.nextClass++);
      }
      for (uint32_t name : group.names) {
        if (run.openable[name]) run.classes[name] = static_cast<uint32_t>(group.cls);
      }
    }
    std::lock_guard<std::mutex> lock(mutex);
    run.done = true;
    runDone.notify_all();
  }

  void StartConfirm(RunWork& run) {
    std::vector<Job> jobs;
    for (uint32_t bucket = 0; bucket < run.confirmBuckets.size(); ++bucket) {
      const std::vector<uint32_t>& members = run.confirmBuckets[bucket];
      for (size_t k = 1; k < members.size(); ++k) {
        jobs.push_back({&run, JobKind::Confirm, members[0], members[k]});
      }
    }
    if (jobs.empty()) return Finish(run);
    Push(run, std::move(jobs));
  }

  void AfterProbe(RunWork& run) {
    if (!run.needRead) return Finish(run);
    std::vector<uint32_t> readable;
    for (uint32_t g = 0; g < run.groups.size(); ++g) {
      if (!run.groups[g].failed && run.groups[g].reader >= 0) readable.push_back(g);
    }
    for (auto& bucket : SplitBy(readable, [&](uint32_t g) { return run.groups[g].edge; })) {
      if (bucket.size() < 2) continue;
      // Two candidates, or files read whole already: the byte comparison decides.
      const bool direct = bucket.size() == 2 || run.input.size <= kEdgeCovers;
      (direct ? run.confirmBuckets : run.hashBuckets).push_back(std::move(bucket));
    }
    std::vector<Job> jobs;
    for (const auto& bucket : run.hashBuckets) {
      for (uint32_t g : bucket) jobs.push_back({&run, JobKind::Hash, g, 0});
    }
    if (jobs.empty()) return StartConfirm(run);
    Push(run, std::move(jobs));
  }

  void AfterHash(RunWork& run) {
    for (const auto& bucket : run.hashBuckets) {
      std::vector<uint32_t> hashed;
      for (uint32_t g : bucket) {
        if (!run.groups[g].failed) hashed.push_back(g);
      }
      for (auto& part : SplitBy(hashed, [&](uint32_t g) { return run.groups[g].full; })) {
        if (part.size() >= 2) run.confirmBuckets.push_back(std::move(part));
      }
    }
    run.hashBuckets.clear();
    StartConfirm(run);
  }

  // The leader's equal files make a class; the files that differed from it are
  // compared again among themselves, with the first of them as the leader.
  void AfterConfirm(RunWork& run) {
    std::vector<std::vector<uint32_t>> again;
    for (const auto& bucket : run.confirmBuckets) {
      const uint32_t leader = bucket[0];
      bool leaderFailed = false;
      for (size_t k = 1; k < bucket.size(); ++k) {
        leaderFailed |= run.confirmed[bucket[k]] == Confirm::LeaderFailed ||
                        run.confirmed[bucket[k]] == Confirm::Stopped;
      }
      std::vector<uint32_t> rest;
      if (leaderFailed) run.groups[leader].failed = true;
      for (size_t k = 1; k < bucket.size(); ++k) {
        const uint32_t g = bucket[k];
        const Confirm result = run.confirmed[g];
        if (result == Confirm::MemberFailed) {
          run.groups[g].failed = true;
        } else if (!leaderFailed && result == Confirm::Equal) {
          if (run.groups[leader].cls == kUnset) {
            run.groups[leader].cls = static_cast<int32_t>(run.nextClass++);
          }
          run.groups[g].cls = run.groups[leader].cls;
        } else {
          rest.push_back(g);
        }
      }
      if (rest.size() >= 2) again.push_back(std::move(rest));
    }
    run.confirmBuckets = std::move(again);
    StartConfirm(run);
  }

  // Opens every name of a group; the first that opens as scanned is the one read.
  void Probe(RunWork& run, InodeGroup& group, ReadBuffers& buffers, LocalDirs& dirs,
             std::vector<uint8_t>* whole) {
    for (uint32_t name : group.names) {
      platform::File file;
      if (!OpenAsScanned(run.input.files[name], dirs, file)) continue;
      run.openable[name] = 1;
      if (group.reader >= 0) continue;
      group.reader = static_cast<int32_t>(name);
      if (whole != nullptr) {
        group.failed = !ReadWhole(file, run.input.size, *whole);
      } else if (run.needRead) {
        group.failed = !EdgeHash(file, run.input.size, buffers, group.edge);
      }
    }
  }

  void Execute(const Job& job, ReadBuffers& buffers, LocalDirs& dirs) {
    RunWork& run = *job.run;
    InodeGroup& group = run.groups[job.a];
    switch (job.kind) {
      case JobKind::Probe:
        Probe(run, group, buffers, dirs, nullptr);
        break;
      case JobKind::Whole: {
        std::vector<std::vector<uint8_t>> contents(run.groups.size());
        for (uint32_t g = 0; g < run.groups.size(); ++g) {
          Probe(run, run.groups[g], buffers, dirs, &contents[g]);
        }
        CompareWhole(run, contents);
        break;
      }
      case JobKind::Hash:
        group.failed = !FullHash(run.input.files[group.reader], dirs, run.input.size, buffers,
                                 stop, group.full);
        break;
      case JobKind::Confirm:
        run.confirmed[job.b] =
            ConfirmSame(run.input.files[group.reader], run.input.files[run.groups[job.b].reader],
                        dirs, run.input.size, buffers, stop);
        break;
    }
  }

  void Advance(RunWork& run, JobKind finished) {
    if (stop.load()) return;
    switch (finished) {
      case JobKind::Probe: return AfterProbe(run);
      case JobKind::Whole: return Finish(run);
      case JobKind::Hash: return AfterHash(run);
      case JobKind::Confirm: return AfterConfirm(run);
    }
  }

  bool NextJob(Job& job) {
    std::unique_lock<std::mutex> lock(mutex);
    workReady.wait(lock, [&] { return stop.load() || !queue.empty(); });
    if (stop.load()) return false;
    auto first = queue.begin();
    job = first->second.front();
    first->second.pop_front();
    if (first->second.empty()) queue.erase(first);
    return true;
  }

  void Work() {
    ReadBuffers buffers;
    LocalDirs dirs(sharedDirs);
    Job job{};
    while (NextJob(job)) {
      Execute(job, buffers, dirs);
      if (job.run->pending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        Advance(*job.run, job.kind);
      }
    }
  }
};

ContentEngine::ContentEngine(unsigned workers) : impl_(std::make_unique<Impl>()) {
  for (unsigned k = 0; k < std::max(1u, workers); ++k) {
    impl_->threads.emplace_back([this] { impl_->Work(); });
  }
}

ContentEngine::~ContentEngine() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->stop = true;
    impl_->queue.clear();
  }
  impl_->workReady.notify_all();
  for (std::thread& thread : impl_->threads) thread.join();
}

size_t ContentEngine::Submit(RunInput input) {
  auto run = std::make_unique<RunWork>();
  run->input = std::move(input);
  GroupByInode(*run);
  RunWork& ref = *run;
  size_t ticket = 0;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    ticket = impl_->nextTicket++;
    impl_->filesInFlight += ref.input.files.size();
    ref.ticket = ticket;
    impl_->runs[ticket] = std::move(run);
  }
  std::vector<Job> jobs;
  if (ref.whole) {
    jobs.push_back({&ref, JobKind::Whole, 0, 0});
  } else {
    for (uint32_t g = 0; g < ref.groups.size(); ++g) jobs.push_back({&ref, JobKind::Probe, g, 0});
  }
  impl_->Push(ref, std::move(jobs));
  return ticket;
}

bool ContentEngine::WaitFor(size_t ticket, std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  RunWork& run = *impl_->runs.at(ticket);
  return impl_->runDone.wait_for(lock, wait, [&] { return run.done; });
}

std::vector<uint32_t> ContentEngine::Take(size_t ticket) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  auto it = impl_->runs.find(ticket);
  std::vector<uint32_t> classes = std::move(it->second->classes);
  impl_->filesInFlight -= it->second->input.files.size();
  impl_->runs.erase(it);
  return classes;
}

size_t ContentEngine::FilesInFlight() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->filesInFlight;
}

unsigned ContentWorkers() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores, 2u, 8u);
}

}  // namespace dups

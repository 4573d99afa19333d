#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <system_error>
#include <new>
#include <mutex>
#include <thread>
#include <utility>

#include "dups/content_classes.h"
#include "dups/content_run.h"
#include "platform/cpus.h"

namespace dups {

struct ContentEngine::Impl {
  std::mutex mutex;
  std::condition_variable workReady, runDone;
  std::map<size_t, std::deque<Job>> queue;  // the earliest run's jobs first
  std::map<size_t, std::unique_ptr<RunWork>> runs;
  size_t nextTicket = 0;
  size_t filesInFlight = 0;
  std::atomic<bool> stop{false};
  std::atomic<unsigned> liveWorkers{0};
  DirCache sharedDirs;
  std::vector<std::thread> threads;

  // Queues a stage's jobs, or marks the run done when there are none. Memory
  // refused while queuing ends the run without classes: a job lost there would
  // leave the run waited for forever.
  void Push(RunWork& run, std::vector<Job> jobs) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!jobs.empty()) {
      try {
        std::deque<Job>& slot = queue[run.ticket];
        for (const Job& job : jobs) slot.push_back(job);
        run.pending.store(static_cast<uint32_t>(jobs.size()), std::memory_order_release);
        workReady.notify_all();
        return;
      } catch (const std::bad_alloc&) {
        queue.erase(run.ticket);
        run.classes.clear();
      }
    }
    run.done = true;
    runDone.notify_all();
  }

  // `wait` false: the caller works the queue itself and stops when it is empty.
  bool NextJob(Job& job, bool wait) {
    std::unique_lock<std::mutex> lock(mutex);
    if (wait) workReady.wait(lock, [&] { return stop.load() || !queue.empty(); });
    if (stop.load() || queue.empty()) return false;
    auto first = queue.begin();
    job = first->second.front();
    first->second.pop_front();
    if (first->second.empty()) queue.erase(first);
    return true;
  }

  // The worker that finishes a stage's last job starts the next stage. Memory
  // refused to a job leaves its run with no classes; it never ends the program.
  void Work(bool wait = true) try {
    WorkerTools tools{ReadBuffers(), LocalDirs(sharedDirs), stop};
    Job job{};
    while (NextJob(job, wait)) {
      RunWork& run = *job.run;
      try {
        RunJob(job, tools);
      } catch (const std::bad_alloc&) {
        run.broken = true;
      }
      if (run.pending.fetch_sub(1, std::memory_order_acq_rel) != 1 || stop.load()) continue;
      std::vector<Job> next;
      try {
        next = NextStage(run, job.kind);
      } catch (const std::bad_alloc&) {
        run.classes.clear();  // the pass takes a run without classes as no classes
      }
      Push(run, std::move(next));
    }
  } catch (const std::bad_alloc&) {
    // This worker could not start or queue; the others go on.
  }
};

ContentEngine::ContentEngine(unsigned workers) : impl_(std::make_unique<Impl>()) {
  // A host that refuses threads (too little memory for their stacks) leaves
  // the work to the threads that did start, or to the caller of WaitFor.
  for (unsigned k = 0; k < std::max(1u, workers); ++k) {
    try {
      ++impl_->liveWorkers;
      impl_->threads.emplace_back([this] {
        impl_->Work();
        --impl_->liveWorkers;
      });
    } catch (const std::system_error&) {
      --impl_->liveWorkers;
      break;
    }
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
  RunWork& ref = *run;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    ref.ticket = impl_->nextTicket++;
    impl_->filesInFlight += ref.input.files.size();
    impl_->runs[ref.ticket] = std::move(run);
  }
  impl_->Push(ref, StartRun(ref));
  return ref.ticket;
}

bool ContentEngine::WaitFor(size_t ticket, std::chrono::milliseconds wait) {
  if (impl_->liveWorkers.load() == 0) {
    // No worker is left (none could start, or each lost its buffers): the
    // caller works the queue, and a run nobody can finish ends without classes.
    impl_->Work(false);
    std::lock_guard<std::mutex> lock(impl_->mutex);
    RunWork& run = *impl_->runs.at(ticket);
    if (!run.done) {
      impl_->queue.erase(ticket);
      run.classes.clear();
      run.done = true;
    }
    return true;
  }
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

// The leader loop's thread only waits for the workers, so --jobs=N gives N.
unsigned ContentWorkers() {
  if (const unsigned jobs = platform::JobLimit(); jobs != 0) return jobs;
  return std::clamp(platform::UsableCpus(), 2u, 8u);
}

}  // namespace dups

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <span>
#include <system_error>
#include <thread>
#include <utility>

#include "dups/content_classes.h"
#include "dups/content_run.h"
#include "host/cpus.h"
#include "host/limits.h"
#include "scan/observer.h"
#include "scan/thread_plan.h"

namespace dups {

// How many jobs read files at once. It starts from the handle budget (a job
// holds two files and a directory or two) and comes down by one each time the
// host runs out of handles, so the workers share what the host has.
class HandleGate {
 public:
  explicit HandleGate(unsigned allowed) : allowed_(std::max(1u, allowed)) {}
  // `beforeWaiting` runs (unlocked) when the job has to wait for its turn.
  template <class F>
  void Enter(F beforeWaiting) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (active_ >= allowed_) {
      lock.unlock();
      beforeWaiting();
      lock.lock();
      free_.wait(lock, [&] { return active_ < allowed_; });
    }
    ++active_;
  }
  void Leave() {
    std::lock_guard<std::mutex> lock(mutex_);
    --active_;
    free_.notify_all();
  }
  // After a job that met EMFILE or ENFILE has left: fewer at once. False when
  // the job was reading alone already, so waiting frees nothing.
  bool Fewer(unsigned activeThen) {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool alone = activeThen <= 1;
    allowed_ = std::max(1u, std::min(allowed_, activeThen) - (alone ? 0 : 1));
    return !alone;
  }
  unsigned Active() {
    std::lock_guard<std::mutex> lock(mutex_);
    return active_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable free_;
  unsigned allowed_;
  unsigned active_ = 0;
};

// Files of finished runs that wake a leader loop sharing its processor with
// the workers: woken for each run, it would take the processor from them once
// per run only to wait again.
constexpr size_t kWakeAfterFiles = 1024;

// Handles a worker may hold besides its batch: its recent directories, the
// two files a byte comparison opens, and a few directories being opened.
constexpr size_t kHeldByWorker = 32;

constexpr auto kKeepBytesWhileIdle = std::chrono::milliseconds(100);

struct ContentEngine::Impl {
  std::mutex mutex;
  std::condition_variable workReady, runDone;
  // Jobs ready to start, the earliest run's first: a heap on (run, order queued).
  struct Queued {
    size_t ticket;
    uint64_t order;
    Job job;
    bool operator>(const Queued& other) const {
      return ticket != other.ticket ? ticket > other.ticket : order > other.order;
    }
  };
  std::vector<Queued> queue;
  uint64_t queuedCount = 0;
  unsigned idleWorkers = 0;  // waiting on workReady
  std::map<size_t, std::unique_ptr<RunWork>> runs;
  size_t nextTicket = 0;
  size_t filesInFlight = 0;
  size_t awaited = SIZE_MAX;  // the run the leader loop sleeps on
  size_t filesDoneSinceWait = 0;
  size_t wakeAfterFiles = 0;  // 0: woken as soon as its run is done
  std::atomic<bool> stop{false};
  std::atomic<unsigned> liveWorkers{0};
  std::atomic<int> shortage{0};  // ContentEngine::Shortage
  DirCache sharedDirs;
  HandleGate gate{static_cast<unsigned>(std::max<size_t>(1, host::HandleBudget() / 6))};
  std::vector<std::thread> threads;
  size_t batchFiles = 0;  // see WorkerTools
  HashCache* cache = nullptr;

  // What ran short ends the whole pass: every wait returns and no job starts.
  void RanShort(Shortage what) {
    int none = 0;
    shortage.compare_exchange_strong(none, static_cast<int>(what));
    std::lock_guard<std::mutex> lock(mutex);
    stop = true;
    queue.clear();
    workReady.notify_all();
    runDone.notify_all();
  }

  // Under the lock: the jobs queued.
  void Enqueue(size_t ticket, std::span<const Job> jobs) {
    for (const Job& job : jobs) {
      queue.push_back({ticket, queuedCount++, job});
      std::push_heap(queue.begin(), queue.end(), std::greater<>());
    }
  }
  // As many idle workers woken as there are new jobs: waking them all for one
  // job only sends the rest back to sleep.
  void Wake(size_t jobs) {
    for (size_t k = 0; k < std::min<size_t>(jobs, idleWorkers); ++k) workReady.notify_one();
  }

  // Queues a stage's jobs, or marks the run done when there are none.
  void Push(RunWork& run, const std::vector<Job>& jobs) {
    if (jobs.empty()) ReleaseWork(run);
    std::lock_guard<std::mutex> lock(mutex);
    if (!jobs.empty()) {
      run.pending.store(static_cast<uint32_t>(jobs.size()), std::memory_order_release);
      Enqueue(run.ticket, jobs);
      Wake(jobs.size());
      return;
    }
    run.done = true;
    if (awaited == SIZE_MAX) return;
    // Woken once its run is done and the workers are well ahead, or have
    // nothing left to start.
    filesDoneSinceWait += run.input.files.size();
    const auto it = runs.find(awaited);
    if (it == runs.end() || !it->second->done) return;
    if (filesDoneSinceWait >= wakeAfterFiles || queue.empty()) runDone.notify_all();
  }

  // `wait` false: the caller works the queue itself and stops when it is empty.
  // A wait ends after `most` at the latest (without a job then).
  bool NextJob(
      Job& job, bool wait,
      std::chrono::steady_clock::duration most = std::chrono::steady_clock::duration::max()) {
    std::unique_lock<std::mutex> lock(mutex);
    if (wait) {
      ++idleWorkers;
      const auto ready = [&] { return stop.load() || !queue.empty(); };
      if (most == std::chrono::steady_clock::duration::max())
        workReady.wait(lock, ready);
      else
        workReady.wait_for(lock, most, ready);
      --idleWorkers;
    }
    if (stop.load() || queue.empty()) return false;
    std::pop_heap(queue.begin(), queue.end(), std::greater<>());
    job = queue.back().job;
    queue.pop_back();
    return true;
  }

  // Runs one job to its end. Refused memory shrinks the read buffers and runs
  // it again; with the buffers at their floor, memory has run short. No handle
  // left: the shared handles are closed, fewer jobs read at once and this one
  // waits its turn; alone and still refused, handles have run short. Only the
  // jobs inside the gate hold handles, so "alone" means that no other worker
  // holds one: a job's directories are given back as it leaves.
  void RunToEnd(const Job& job, WorkerTools& tools) {
    bool cleared = false;
    for (;;) {
      gate.Enter([&] { tools.dirs.Clear(); });  // a waiting worker holds no handles
      const unsigned activeThen = gate.Active();
      try {
        RunJob(job, tools);
        tools.dirs.Clear();
        gate.Leave();
        return;
      } catch (const std::bad_alloc&) {
        gate.Leave();
        if (!tools.buffers.Shrink()) throw;
      } catch (const HandlesShort&) {
        tools.dirs.Clear();
        sharedDirs.Clear();
        gate.Leave();
        const bool others = gate.Fewer(activeThen);
        if (!others && cleared) throw;
        cleared = !others;
      }
      if (stop.load()) return;
    }
  }

  // Runs a job taken from the queue; the one that finishes a stage's last job
  // starts the next stage. A stage of one job is run at once by the same
  // worker: no other could start it sooner.
  void RunTaken(const Job& taken, WorkerTools& tools) {
    Job job = taken;
    for (;;) {
      RunWork& run = *job.run;
      RunToEnd(job, tools);
      if (run.pending.fetch_sub(1, std::memory_order_acq_rel) != 1 || stop.load()) return;
      std::vector<Job> next = NextStage(run, job.kind);
      if (next.size() != 1) return Push(run, next);
      run.pending.store(1, std::memory_order_relaxed);
      job = next[0];
    }
  }

  // A worker thread. No exception leaves it: a shortage is handed to the
  // leader loop.
  void Work() {
    try {
      WorkerTools tools{
          ReadBuffers(), LocalDirs(sharedDirs), ReadStop(stop), {}, batchFiles, {}, {}, {}, {}};
      Job job{};
      for (;;) {
        if (!NextJob(job, false)) {
          tools.dirs.Clear();  // a waiting worker holds no handles
          // The leader loop hands runs over in bursts: a worker that waits
          // only a moment keeps its bytes for the next run, one that stays
          // idle gives them back.
          if (!NextJob(job, true, kKeepBytesWhileIdle)) {
            ReadBytes().swap(tools.kept);
            if (!NextJob(job, true)) break;
          }
        }
        RunTaken(job, tools);
      }
    } catch (const std::bad_alloc&) {
      RanShort(Shortage::Memory);
    } catch (const HandlesShort&) {
      RanShort(Shortage::FileHandles);
    }
  }

  // Without worker threads (one processor, --jobs=1, or a host that refused
  // them) the leader loop's thread does the jobs itself, so that no job is
  // handed from one thread to another: until the run is done, or `wait` (at
  // least a slice) has passed, so that the keyboard stays live. A long read
  // looks at the keyboard itself now and then. True when the run is done or
  // the engine ran short.
  bool WorkHere(RunWork& awaited, std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + std::max(wait, kHereSlice);
    try {
      if (!here) {
        here.reset(new WorkerTools{ReadBuffers(),
                                   LocalDirs(sharedDirs),
                                   ReadStop(stop, [this] { return Polled(); }),
                                   {},
                                   batchFiles,
                                   {},
                                   {},
                                   {},
                                   {}});
      }
      Job job{};
      while (!awaited.done && !stop.load()) {
        if (!NextJob(job, false)) {
          // Nothing queued and the run not done: it cannot end.
          RanShort(Shortage::Memory);
          break;
        }
        RunTaken(job, *here);
        if (std::chrono::steady_clock::now() >= until) break;
      }
    } catch (const std::bad_alloc&) {
      RanShort(Shortage::Memory);
    } catch (const HandlesShort&) {
      RanShort(Shortage::FileHandles);
    }
    return awaited.done || shortage.load() != 0;
  }

  // Between the blocks of a long read on the leader loop's thread: the screen
  // kept live and Esc looked at, a few times a second.
  bool Polled() {
    const auto now = std::chrono::steady_clock::now();
    if (now - polledAt < kHereSlice) return false;
    polledAt = now;
    scan::Observe().StillWorking();
    if (!scan::Observe().ShouldStop()) return false;
    stop = true;
    return true;
  }
  static constexpr std::chrono::milliseconds kHereSlice{40};
  std::unique_ptr<WorkerTools> here;  // the leader loop's own, when it does the jobs
  std::chrono::steady_clock::time_point polledAt{};
};

ContentEngine::ContentEngine(unsigned workers, HashCache* cache) : impl_(std::make_unique<Impl>()) {
  impl_->cache = cache;
  // A run read as one batch holds a handle for each of its names (and for
  // their directories): a quarter of the budget shared by the workers.
  const size_t share = host::HandleBudget() / (4 * size_t(std::max(1u, workers)));
  impl_->batchFiles = share >= 8 ? std::min(share, host::FileBatch::kMaxFiles) : 0;
  // Room for what the pools may hold: the shared directories, and each
  // worker's batch, its own directories and the files it compares.
  host::MakeRoomForHandles(impl_->sharedDirs.Capacity() +
                           (impl_->batchFiles + kHeldByWorker) * std::max(1u, workers) + 256);
  // With a processor of its own the leader loop follows the workers run by run.
  if (host::UsableCpus() <= std::max(1u, workers)) impl_->wakeAfterFiles = kWakeAfterFiles;
  // A host that refuses threads (too little memory for their stacks) leaves
  // the work to the threads that did start, or to the caller of WaitFor.
  impl_->threads.reserve(workers);
  for (unsigned k = 0; k < workers; ++k) {
    try {
      ++impl_->liveWorkers;
      // A worker that stops closes its part of the shared directories, so
      // that the engine's end does not close them all on one thread.
      impl_->threads.emplace_back([this, k, workers] {
        impl_->Work();
        impl_->sharedDirs.ClearPart(k, workers);
        --impl_->liveWorkers;
      });
    } catch (const std::exception&) {  // std::system_error, or std::bad_alloc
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

size_t ContentEngine::Submit(std::vector<RunInput> inputs) {
  std::vector<std::unique_ptr<RunWork>> made;
  std::vector<Job> starts;
  made.reserve(inputs.size());
  starts.reserve(inputs.size());
  for (RunInput& input : inputs) {
    auto run = std::make_unique<RunWork>();
    run->input = std::move(input);
    run->openFiles = impl_->batchFiles;
    run->cache = impl_->cache;
    run->spread = std::max<unsigned>(1, unsigned(impl_->threads.size()));
    run->pending.store(1, std::memory_order_relaxed);
    starts.push_back(StartRun(*run));
    made.push_back(std::move(run));
  }
  std::lock_guard<std::mutex> lock(impl_->mutex);
  const size_t first = impl_->nextTicket;
  for (size_t k = 0; k < made.size(); ++k) {
    RunWork& run = *made[k];
    run.ticket = impl_->nextTicket++;
    impl_->filesInFlight += run.input.files.size();
    impl_->runs[run.ticket] = std::move(made[k]);
    impl_->Enqueue(run.ticket, std::span<const Job>(&starts[k], 1));
  }
  impl_->Wake(made.size());
  return first;
}

bool ContentEngine::WaitFor(size_t ticket, std::chrono::milliseconds wait) {
  if (impl_->liveWorkers.load() == 0) {
    if (impl_->shortage.load() != 0) return true;
    return impl_->WorkHere(*impl_->runs.at(ticket), wait);
  }
  std::unique_lock<std::mutex> lock(impl_->mutex);
  RunWork& run = *impl_->runs.at(ticket);
  if (run.done || impl_->shortage.load() != 0) return true;
  impl_->awaited = ticket;
  impl_->filesDoneSinceWait = 0;
  const bool done =
      impl_->runDone.wait_for(lock, wait, [&] { return run.done || impl_->shortage.load() != 0; });
  impl_->awaited = SIZE_MAX;
  return done;
}

ContentEngine::Shortage ContentEngine::ShortOf() const {
  return static_cast<Shortage>(impl_->shortage.load());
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

unsigned ContentWorkers() { return scan::PlanThreads().contentWorkers; }

}  // namespace dups

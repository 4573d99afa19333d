// The floor of an ALIAS scan: the least work any duplicate finder must do on a
// tree, done plainly. One stat per directory entry; for each file that shares
// its size with another, one open, one read of up to 4 KiB and one close; the
// files whose first block also matches are read whole. Prints the number of
// files in groups of identical contents and the number of groups, so that a
// run can be checked against ZUK's.
//
//   bench_floor [--threads N] [--phases] DIR...
//
// With --threads N the walk and the reads are shared by N threads (a queue of
// directories, then size classes handed out in turn). --phases prints the time
// of the walk and of the reads on standard error.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct File {
  uint64_t size;
  uint64_t dev;
  uint64_t ino;
  std::string path;
};

constexpr size_t kBlock = 4096;

// Directories waiting to be read, shared by the walking threads; the walk ends
// when the queue is empty and no thread is still reading a directory.
class DirQueue {
 public:
  void Push(std::string dir) {
    const std::lock_guard lock(mutex_);
    dirs_.push_back(std::move(dir));
    ready_.notify_one();
  }
  bool Pop(std::string& dir) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !dirs_.empty() || busy_ == 0; });
    if (dirs_.empty()) return false;
    dir = std::move(dirs_.front());
    dirs_.pop_front();
    ++busy_;
    return true;
  }
  void Done() {
    const std::lock_guard lock(mutex_);
    if (--busy_ == 0 && dirs_.empty()) ready_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> dirs_;
  int busy_ = 0;
};

void ReadDirectory(const std::string& dir, DirQueue& queue, std::vector<File>& files) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* stream = fdopendir(fd);
  if (stream == nullptr) {
    close(fd);
    return;
  }
  while (const dirent* entry = readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    std::string path = dir + "/" + entry->d_name;
    if (S_ISDIR(st.st_mode)) {
      queue.Push(std::move(path));
    } else if (S_ISREG(st.st_mode)) {
      files.push_back({static_cast<uint64_t>(st.st_size), st.st_dev, st.st_ino, std::move(path)});
    }
  }
  closedir(stream);
}

std::vector<File> Walk(const std::vector<std::string>& roots, int threads) {
  DirQueue queue;
  for (const std::string& root : roots) queue.Push(root);
  std::vector<std::vector<File>> found(threads);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      std::string dir;
      while (queue.Pop(dir)) {
        ReadDirectory(dir, queue, found[t]);
        queue.Done();
      }
    });
  }
  for (std::thread& thread : pool) thread.join();
  std::vector<File> all;
  for (std::vector<File>& part : found) {
    all.insert(all.end(), std::make_move_iterator(part.begin()),
               std::make_move_iterator(part.end()));
  }
  return all;
}

// The hash of the first block (whole == false) or of the whole file; 0 and
// false when the file cannot be read.
bool HashFile(const std::string& path, bool whole, XXH128_hash_t& out) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME);
  const int file = fd >= 0 ? fd : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return false;
  XXH3_state_t* state = XXH3_createState();
  XXH3_128bits_reset(state);
  static thread_local std::vector<char> buffer(1 << 20);
  const size_t want = whole ? buffer.size() : kBlock;
  bool ok = true;
  for (;;) {
    const ssize_t got = read(file, buffer.data(), want);
    if (got < 0) {
      ok = false;
      break;
    }
    if (got == 0) break;
    XXH3_128bits_update(state, buffer.data(), static_cast<size_t>(got));
    if (!whole) break;
  }
  close(file);
  out = XXH3_128bits_digest(state);
  XXH3_freeState(state);
  return ok;
}

struct Tally {
  std::atomic<uint64_t> files{0};
  std::atomic<uint64_t> groups{0};
};

// Splits `run` (files of one size) by the hash `whole` selects, and for each
// part of two or more either counts it (last stage) or splits it again.
void Settle(const std::vector<const File*>& run, bool whole, Tally& tally) {
  std::map<std::pair<uint64_t, uint64_t>, std::vector<const File*>> parts;
  for (const File* file : run) {
    XXH128_hash_t hash{};
    if (HashFile(file->path, whole, hash)) parts[{hash.high64, hash.low64}].push_back(file);
  }
  for (auto& [hash, part] : parts) {
    if (part.size() < 2) continue;
    if (whole || part.front()->size <= kBlock) {
      tally.files += part.size();
      tally.groups += 1;
    } else {
      Settle(part, true, tally);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  int threads = 1;
  bool phases = false;
  std::vector<std::string> roots;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--threads" && i + 1 < argc) {
      threads = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--phases") {
      phases = true;
    } else {
      roots.push_back(arg);
    }
  }
  if (roots.empty()) {
    std::fprintf(stderr, "usage: bench_floor [--threads N] [--phases] DIR...\n");
    return 2;
  }
  using Clock = std::chrono::steady_clock;
  const auto seconds = [](Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
  };
  const Clock::time_point start = Clock::now();
  std::vector<File> files = Walk(roots, threads);
  const double walked = seconds(start);
  // One copy per inode, as a hard link frees nothing.
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) {
    return a.size != b.size ? a.size < b.size : a.dev != b.dev ? a.dev < b.dev : a.ino < b.ino;
  });
  files.erase(std::unique(files.begin(), files.end(),
                          [](const File& a, const File& b) {
                            return a.size == b.size && a.dev == b.dev && a.ino == b.ino;
                          }),
              files.end());
  std::vector<std::pair<size_t, size_t>> runs;  // [begin, end) of sizes shared by two or more
  for (size_t i = 0; i < files.size();) {
    size_t j = i;
    while (j < files.size() && files[j].size == files[i].size) ++j;
    if (j - i >= 2 && files[i].size > 0) runs.emplace_back(i, j);
    i = j;
  }
  Tally tally;
  std::atomic<size_t> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      for (size_t r; (r = next.fetch_add(1)) < runs.size();) {
        std::vector<const File*> run;
        for (size_t k = runs[r].first; k < runs[r].second; ++k) run.push_back(&files[k]);
        Settle(run, false, tally);
      }
    });
  }
  for (std::thread& thread : pool) thread.join();
  if (phases) std::fprintf(stderr, "walk %.3f s, reads %.3f s\n", walked, seconds(start) - walked);
  std::printf("%llu files in %llu groups\n", static_cast<unsigned long long>(tally.files.load()),
              static_cast<unsigned long long>(tally.groups.load()));
  return 0;
}

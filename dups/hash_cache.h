#pragma once
// Content hashes kept between ALIAS runs (--cache): an SQLite database keyed by
// device, inode, size, modification and change time. A hash from it is only
// ever used to tell files apart (different hashes, different bytes); files whose
// hashes agree are still compared byte for byte, so the groups are those of a
// run without it. A file that is damaged or not ZUK's is set aside and rebuilt;
// one that cannot be written leaves the run without a cache. Each row carries
// a check over all its fields, keyed by a random key the file keeps: a row that
// fails it is unknown. Another program's file is never changed.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "dups/content_reads.h"
#include "dups/sqlite_calls.h"
#include "host/files.h"

namespace dups {

struct CacheKey {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t mtimeNs = 0, ctimeNs = 0;
  bool operator==(const CacheKey&) const = default;
};

// What is known of one file's contents: the hash of its first and last blocks
// (EdgeHash) and of all of it (HashWhole).
struct CachedHashes {
  bool haveEdge = false, haveFull = false;
  Hash128 edge, full;
};

// The key of an open file; false when it cannot be had.
bool KeyOf(const host::File& file, CacheKey& key);

class HashCache {
 public:
  // The cache in `file`, loaded; nullptr when the file cannot be used (said on
  // standard error, or the message line, or kept in `held` for the thread that
  // tells them). The cache uses `sql`, which must outlive it.
  static std::unique_ptr<HashCache> Open(const SqliteCalls& sql, const std::string& file,
                                         std::vector<std::string>* held = nullptr);
  ~HashCache();  // writes what was learnt
  HashCache(const HashCache&) = delete;
  HashCache& operator=(const HashCache&) = delete;

  struct Row {
    CacheKey key;
    CachedHashes hashes;
  };

  // The hashes stored for exactly this key (any thread).
  bool Lookup(const CacheKey& key, CachedHashes& out) const;
  // Remembers hashes learnt in this run (any thread). They are written on a
  // thread of the cache's own while the run goes on, a few thousand at a time,
  // and the rest when flushed or closed.
  void Store(const CacheKey& key, const CachedHashes& hashes);
  void Store(std::span<const Row> rows);
  // Writes what was learnt so far, and tells what the writing had to say.
  void Flush();

  // What opening the file came to.
  enum class Opened : uint8_t { Ready, Outdated, Unusable, Damaged, Foreign, Busy };

 private:
  explicit HashCache(const SqliteCalls& sql);
  Opened Connect(std::string& why);
  Opened LoadRows(std::string& why);
  struct Db;
  const SqliteCalls& sql_;
  std::unique_ptr<Db> db_;
  std::vector<Row> known_;
  std::vector<int64_t> rowids_;  // by row of known_: where it is stored
  // Open-addressed slots over known_ by device and inode, one row for each:
  // each used slot holds a row's position plus one. A lookup touches a slot or
  // two, not the twenty rows a binary search over a million would.
  std::vector<uint32_t> slots_;
  void Index();
  // Where the row known for this device and inode is stored, or 0.
  int64_t StoredRowid(const CacheKey& key) const;

  // Lines it has to tell go to `held` when not null, else to the user.
  void Write(std::vector<Row>& rows, std::vector<std::string>* held);
  void WriteAlong();
  void StopWriter();
  std::mutex mutex_;
  std::condition_variable wake_;  // the writer: rows enough to write, or the end
  std::vector<Row> learnt_;
  bool ending_ = false;
  bool writerTried_ = false;
  std::thread writer_;
  std::vector<std::string> writerLines_;  // what the writer would tell, told by Flush
};

// Where the ALIAS passes of one run of the program get their hash cache: the
// file --cache names, SQLite once it is needed, and the cache being loaded
// while the walk runs. The caches it hands out must not outlive it.
class HashCacheSource {
 public:
  // `library`: the SQLite library's file (tests name a missing one).
  explicit HashCacheSource(const char* library = kSqliteLibrary) : sqlite_(library) {}
  ~HashCacheSource();  // waits for the loading thread
  HashCacheSource(const HashCacheSource&) = delete;
  HashCacheSource& operator=(const HashCacheSource&) = delete;

  // --cache: "" for the default file, $XDG_CACHE_HOME/zuk/hashes.sqlite.
  void Enable(const std::string& file);
  // False, with the reason naming the file, when --cache names an existing
  // file that is not a ZUK hash cache (the run must not start). Reads it only.
  bool CheckFile(std::string& why);

  // The cache, loaded; nullptr when --cache is off or the file cannot be used
  // (said on standard error or the message line, or kept in `held`).
  std::unique_ptr<HashCache> Open(std::vector<std::string>* held = nullptr);

  // Starts loading the cache for the coming ALIAS pass on a thread of its own,
  // so that reading its rows overlaps the walk (a cache loaded before and not
  // taken is dropped). Take waits for it and tells what the loading had to
  // say; when nothing was started (no --cache, no thread to be had) it loads
  // the cache there and then.
  void StartLoading();
  std::unique_ptr<HashCache> Take();

 private:
  // The cache being loaded while the walk runs.
  struct Loading {
    std::thread thread;
    std::unique_ptr<HashCache> cache;
    std::vector<std::string> lines;
    bool badAlloc = false;
    void Join() {
      if (thread.joinable()) thread.join();
    }
  };

  bool enabled_ = false;
  std::string file_;
  SqliteLibrary sqlite_;  // before loading_: a cache loaded and not taken goes first
  Loading loading_;
};

}  // namespace dups

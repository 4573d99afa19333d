/*
 * Keeps content hashes between runs in an SQLite table and answers lookups from a copy in memory.
 * Enabling fixes the path; loading then runs on a thread of its own, and taking the cache joins
 * that thread, or opens the database on the spot when no thread was started. Opening reads every
 * row and builds a hash index over them, after which lookups touch neither the database nor a
 * lock. New hashes gather in a separate list under a mutex, unseen by lookups, until a flush or
 * the destructor writes them in one transaction.
 */
#include "dups/hash_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <string_view>
#include <thread>

#include "dups/sqlite_calls.h"
#include "platform/host_files.h"
#include "platform/keyboard.h"
#include "platform/system.h"
#include "scan/observer.h"

namespace dups {

namespace {

// Compared exactly with the text stored in the file, so changing it makes existing caches Foreign:
// they are set aside and rebuilt. It is spliced into SQL between single quotes and must not
// contain one.
constexpr const char* kFormat = "zuk content hashes 1";
constexpr int kBusyMs = 10000;  // another run writing: wait this long

// Plain variables without a lock: they are set before the loading thread starts, which reads them.
bool enabled = false;
std::string cacheFile;
// Borrowed, not owned. Release on store and acquire on load let a thread that sees the pointer
// also see the rows and index behind it.
std::atomic<HashCache*> active{nullptr};
const SqliteCalls* sql = nullptr;  // set by the first HashCache::Open that loads it

// A relative XDG_CACHE_HOME is ignored and HOME is tried next; with HOME=/home/u the result is
// /home/u/.cache/zuk/hashes.sqlite. An empty result means there is no place, which Open reports.
std::string DefaultFile() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  std::string base;
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return {};
    base = std::string(home) + "/.cache";
  }
  return base + "/zuk/hashes.sqlite";
}

// On the thread that loads the cache during the walk: the lines it would tell,
// told by the thread that takes the cache.
thread_local std::vector<std::string>* heldLines = nullptr;

// One line, where the user sees it: standard error without a terminal, the
// message line with one.
void Tell(const std::string& text) {
  if (heldLines != nullptr)
    heldLines->push_back(text);
  else if (!platform::HaveTerminal())
    platform::StdErr("zuk: " + text + "\n");
  else
    scan::Observe().Message(text);
}

// The order of the table's primary key; size and times are not part of it.
bool Before(const HashCache::Row& a, const HashCache::Row& b) {
  return a.key.device != b.key.device ? a.key.device < b.key.device : a.key.inode < b.key.inode;
}

// Needs a mask of the form 2^n - 1. Multiplication carries bits only upwards, so the shift folds
// the high half back into the low bits that the mask keeps. Size and times stay out: a changed
// file starts probing at the same slot.
size_t SlotHome(const CacheKey& key, size_t mask) {
  uint64_t mixed = (key.inode ^ (key.device * 0x9E3779B97F4A7C15u)) * 0xBF58476D1CE4E5B9u;
  mixed ^= mixed >> 31;
  return static_cast<size_t>(mixed) & mask;
}

// A blob of another length gives a default Hash128. The halves are copied in the machine's byte
// order, as HashTo wrote them.
Hash128 HashFrom(const void* blob, int bytes) {
  Hash128 hash;
  if (blob != nullptr && bytes == 16) {
    std::memcpy(&hash.low, blob, 8);
    std::memcpy(&hash.high, static_cast<const uint8_t*>(blob) + 8, 8);
  }
  return hash;
}

void HashTo(const Hash128& hash, uint8_t out[16]) {
  std::memcpy(out, &hash.low, 8);
  std::memcpy(out + 8, &hash.high, 8);
}

}  // namespace

// Owns the connection. Its destructor calls through `sql`, so `sql` must be loaded before a handle
// exists, and whoever closes the handle early must null it.
struct HashCache::Db {
  sqlite3* handle = nullptr;
  ~Db() {
    if (handle != nullptr) sql->close(handle);
  }
  bool Exec(const char* text) {
    return sql->exec(handle, text, nullptr, nullptr, nullptr) == SQLITE_OK;
  }
};

void EnableHashCache(const std::string& file) {
  enabled = true;
  if (file.empty()) {
    cacheFile = DefaultFile();
  } else {
    // Made absolute now, so that a later change of working directory does not move the cache; if
    // that fails the path is used as given.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    cacheFile = error ? file : absolute.string();
  }
}

void DisableHashCache() {
  enabled = false;
  cacheFile.clear();
}

bool HashCacheEnabled() { return enabled; }
std::string HashCacheFile() { return enabled ? cacheFile : std::string(); }

namespace {

// The cache being loaded while the walk runs.
struct Loading {
  std::thread thread;
  std::unique_ptr<HashCache> cache;
  std::vector<std::string> lines;
  // Carries the failure to the taking thread, since an exception leaving a thread's function ends
  // the process.
  bool bad_alloc = false;
  void Join() {
    if (thread.joinable()) thread.join();
  }
  // Destroying a std::thread that is still joinable ends the process, so a cache that was never
  // taken is waited for here.
  ~Loading() { Join(); }
} loading;

}  // namespace

void StartLoadingHashCache() {
  // Joined before anything is reset: the thread writes these fields without a lock, and assigning
  // over a joinable thread ends the process.
  loading.Join();
  loading.cache.reset();
  loading.lines.clear();
  loading.bad_alloc = false;
  if (!enabled) return;
  try {
    loading.thread = std::thread([] {
      heldLines = &loading.lines;
      try {
        loading.cache = HashCache::Open();
      } catch (const std::bad_alloc&) {
        loading.cache.reset();
        loading.bad_alloc = true;
      }
      heldLines = nullptr;
    });
  } catch (const std::exception&) {  // no thread (std::system_error) or memory: loaded when taken
  }
}

std::unique_ptr<HashCache> TakeHashCache() {
  // A joinable thread is the mark that loading began. After a take it no longer is, so another
  // take opens the database again, as does one after a thread that could not start.
  if (!loading.thread.joinable()) return HashCache::Open();
  loading.Join();
  for (const std::string& line : loading.lines) Tell(line);
  loading.lines.clear();
  if (loading.bad_alloc) throw std::bad_alloc();
  return std::move(loading.cache);
}

HashCache* ActiveHashCache() { return active.load(std::memory_order_acquire); }
void SetActiveHashCache(HashCache* cache) { active.store(cache, std::memory_order_release); }

// Asks the open descriptor rather than the path, so the key describes the file being read even if
// the name now leads elsewhere. The change time also catches a write whose modification time was
// set back. Times become nanoseconds: 5 s and 7 ns give 5000000007. On false the key is untouched.
bool KeyOf(const platform::File& file, CacheKey& key) {
  struct stat st;
  if (!file.IsOpen() || fstat(file.fd(), &st) != 0) return false;
  key.device = static_cast<uint64_t>(st.st_dev);
  key.inode = static_cast<uint64_t>(st.st_ino);
  key.size = static_cast<uint64_t>(st.st_size);
  key.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  key.ctimeNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return true;
}

namespace {

// Busy is tried again by OpenWaiting, Foreign makes Open set the file aside, and Unusable leaves
// the file where it is and runs without a cache.
enum class Opened { Ready, Unusable, Foreign, Busy };

// Opens (creating when absent) and checks the database: our format, or empty.
Opened OpenDatabase(const std::string& file, sqlite3*& handle, std::string& why) {
  handle = nullptr;
  // SQLite may hand back a handle even when opening fails, for the error text; the caller has to
  // close it whatever the state returned.
  if (sql->open_v2(
          file.c_str(), &handle,
          SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX,
          nullptr) != SQLITE_OK) {
    why = handle != nullptr ? sql->errmsg(handle) : "cannot be opened";
    return Opened::Unusable;
  }
  sql->busy_timeout(handle, kBusyMs);
  auto exec = [&](const char* text) { return sql->exec(handle, text, nullptr, nullptr, nullptr); };
  auto fails = [&](int rc) {
    why = sql->errmsg(handle);
    // The low byte is the primary code under an extended one: 517 & 0xFF is 5, SQLITE_BUSY.
    const int primary = rc & 0xFF;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return Opened::Busy;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT ? Opened::Foreign
                                                                 : Opened::Unusable;
  };
  // Opening alone does not read the file, so one that is no database is first noticed here.
  int rc = exec("PRAGMA journal_mode=WAL");
  if (rc != SQLITE_OK) return fails(rc);
  // A lost last transaction costs only hashes computed again: no sync per commit.
  exec("PRAGMA synchronous=NORMAL");
  // A negative size counts KiB: 16 MiB of pages.
  exec("PRAGMA cache_size=-16384");
  // Made and checked in one write transaction, so that a second run starting at
  // the same moment sees either nothing or the finished tables.
  rc = exec("BEGIN IMMEDIATE");
  // The error returns from here on leave the transaction open; closing the connection rolls it
  // back.
  if (rc != SQLITE_OK) return fails(rc);
  sqlite3_stmt* statement = nullptr;
  rc = sql->prepare_v2(handle, "SELECT count(*) FROM sqlite_schema", -1, &statement, nullptr);
  if (rc != SQLITE_OK) return fails(rc);
  rc = sql->step(statement);
  // count(*) gives a row even for an empty schema, so -1 can only mean that the step failed.
  const int tables = rc == SQLITE_ROW ? sql->column_int(statement, 0) : -1;
  sql->finalize(statement);
  if (tables < 0) return fails(rc);
  if (tables == 0) {
    // One row per inode, so a changed file replaces its old row. Either hash may be NULL, as a
    // file may have only one of them.
    const std::string create =
        "CREATE TABLE zuk(format TEXT NOT NULL);"
        "INSERT INTO zuk VALUES('" +
        std::string(kFormat) +
        "');"
        "CREATE TABLE hashes(device INTEGER NOT NULL, inode INTEGER NOT NULL,"
        " size INTEGER NOT NULL, mtime INTEGER NOT NULL, ctime INTEGER NOT NULL,"
        " edge BLOB, whole BLOB, PRIMARY KEY(device, inode)) WITHOUT ROWID;";
    rc = exec(create.c_str());
    if (rc != SQLITE_OK) return fails(rc);
  } else {
    rc = sql->prepare_v2(handle, "SELECT format FROM zuk", -1, &statement, nullptr);
    bool ours = false;
    if (rc == SQLITE_OK && sql->step(statement) == SQLITE_ROW) {
      const unsigned char* text = sql->column_text(statement, 0);
      ours = text != nullptr && std::strcmp(reinterpret_cast<const char*>(text), kFormat) == 0;
    }
    // Also reached when the prepare failed, for want of a table `zuk` for instance; the statement
    // is then null and finalizing it does nothing.
    sql->finalize(statement);
    if (!ours) {
      why = "it is not a ZUK hash cache";
      return Opened::Foreign;
    }
  }
  rc = exec("COMMIT");
  if (rc != SQLITE_OK) return fails(rc);
  return Opened::Ready;
}

// A second run making or changing the file at the same moment: the switch to
// WAL and the first transaction do not always wait by themselves, so they are
// tried again for as long as the busy timeout.
Opened OpenWaiting(const std::string& file, sqlite3*& handle, std::string& why) {
  for (int waited = 0;; waited += 20) {
    const Opened state = OpenDatabase(file, handle, why);
    // Returns the last state even if still Busy: with steps of 20 up to 10000, that is the 501st
    // attempt.
    if (state != Opened::Busy || waited >= kBusyMs) return state;
    sql->close(handle);
    handle = nullptr;
    usleep(20 * 1000);
  }
}

// Sets a bad file aside (FILE.bad), with its journal files gone.
bool SetAside(const std::string& file) {
  // The connection must be closed first. An earlier .bad file is replaced, and the journals go
  // because they belong to the old database, not to the new one made under this name.
  if (std::rename(file.c_str(), (file + ".bad").c_str()) != 0) return false;
  unlink((file + "-wal").c_str());
  unlink((file + "-shm").c_str());
  return true;
}

bool MakeDirectoryFor(const std::string& file) {
  std::error_code error;
  const std::filesystem::path parent = std::filesystem::path(file).parent_path();
  if (parent.empty() || std::filesystem::is_directory(parent, error)) return true;
  std::filesystem::create_directories(parent, error);
  if (error) return false;
  // Only the innermost directory, and only when made here; one that already existed keeps its
  // mode.
  chmod(parent.c_str(), 0700);
  return true;
}

}  // namespace

// Null means running without a cache, not an error to the caller. A cache dropped on the way out
// has learnt nothing, so its destructor writes nothing and just closes the connection.
std::unique_ptr<HashCache> HashCache::Open() {
  if (!enabled) return nullptr;
  const std::string& file = cacheFile;
  if (file.empty()) {
    Tell("no place for the hash cache ($XDG_CACHE_HOME and $HOME unset); running without it");
    return nullptr;
  }
  std::string why;
  sql = Sqlite(why);
  if (sql == nullptr) {
    Tell("SQLite cannot be loaded (" + why + "); running without the hash cache");
    return nullptr;
  }
  if (!MakeDirectoryFor(file)) {
    Tell("the hash cache " + file + " cannot be made; running without it");
    return nullptr;
  }
  std::unique_ptr<HashCache> cache(new HashCache);
  cache->db_ = std::make_unique<Db>();
  Opened state = OpenWaiting(file, cache->db_->handle, why);
  if (state == Opened::Foreign) {
    sql->close(cache->db_->handle);
    cache->db_->handle = nullptr;
    if (!SetAside(file)) {
      Tell("the hash cache " + file + " is damaged (" + why +
           ") and cannot be replaced; running without it");
      return nullptr;
    }
    Tell("the hash cache " + file + " was damaged (" + why + "); set aside as " + file +
         ".bad and rebuilt");
    // One more try on a new file; any state but Ready now ends in running without the cache.
    state = OpenWaiting(file, cache->db_->handle, why);
  }
  if (state != Opened::Ready) {
    Tell("the hash cache " + file + " cannot be used (" + why + "); running without it");
    return nullptr;
  }
  sqlite3_stmt* statement = nullptr;
  if (sql->prepare_v2(cache->db_->handle,
                      "SELECT device, inode, size, mtime, ctime, edge, whole FROM hashes", -1,
                      &statement, nullptr) != SQLITE_OK) {
    Tell("the hash cache " + file + " cannot be read (" + sql->errmsg(cache->db_->handle) +
         "); running without it");
    return nullptr;
  }
  int rc;
  while ((rc = sql->step(statement)) == SQLITE_ROW) {
    Row row;
    // Device, inode and size keep their 64 bits through SQLite's signed integers: all ones is
    // stored as -1 and comes back as all ones.
    row.key.device = static_cast<uint64_t>(sql->column_int64(statement, 0));
    row.key.inode = static_cast<uint64_t>(sql->column_int64(statement, 1));
    row.key.size = static_cast<uint64_t>(sql->column_int64(statement, 2));
    row.key.mtimeNs = sql->column_int64(statement, 3);
    row.key.ctimeNs = sql->column_int64(statement, 4);
    // NULL has 0 bytes, so a missing hash, like one of the wrong length, leaves its flag false.
    if (sql->column_bytes(statement, 5) == 16) {
      row.hashes.haveEdge = true;
      row.hashes.edge = HashFrom(sql->column_blob(statement, 5), 16);
    }
    if (sql->column_bytes(statement, 6) == 16) {
      row.hashes.haveFull = true;
      row.hashes.full = HashFrom(sql->column_blob(statement, 6), 16);
    }
    cache->known_.push_back(row);
  }
  sql->finalize(statement);
  if (rc != SQLITE_DONE) {
    // Damage found while reading: what was read is not trusted either.
    cache->known_.clear();
    // Closes the connection before the file is renamed.
    cache->db_.reset();
    if (SetAside(file)) {
      Tell("the hash cache " + file + " was damaged; set aside as " + file + ".bad and rebuilt");
      cache->db_ = std::make_unique<Db>();
      if (OpenWaiting(file, cache->db_->handle, why) != Opened::Ready) return nullptr;
    } else {
      Tell("the hash cache " + file + " is damaged and cannot be replaced; running without it");
      return nullptr;
    }
  }
  cache->Index();
  return cache;
}

HashCache::~HashCache() { Flush(); }

void HashCache::Index() {
  if (known_.size() >= UINT32_MAX / 2) known_.resize(UINT32_MAX / 2);  // what the slots can name
  // A power of two at least twice the rows: 8 rows take 16 slots, 9 take 32. At most half are
  // filled, so every probe meets an empty slot and ends.
  size_t capacity = 16;
  while (capacity < known_.size() * 2) capacity *= 2;
  slots_.assign(capacity, 0);
  const size_t mask = capacity - 1;
  for (size_t row = 0; row < known_.size(); ++row) {
    size_t at = SlotHome(known_[row].key, mask);
    while (slots_[at] != 0) at = (at + 1) & mask;
    // Row number plus one, because 0 marks an empty slot.
    slots_[at] = static_cast<uint32_t>(row + 1);
  }
}

// Needs no lock because rows and index stay unchanged after Open. A file whose size or times
// differ from its row is a miss, so stale hashes are not returned.
bool HashCache::Lookup(const CacheKey& key, CachedHashes& out) const {
  if (slots_.empty()) return false;
  const size_t mask = slots_.size() - 1;
  for (size_t at = SlotHome(key, mask); slots_[at] != 0; at = (at + 1) & mask) {
    const Row& row = known_[slots_[at] - 1];
    if (!(row.key == key)) continue;
    out = row.hashes;
    return out.haveEdge || out.haveFull;
  }
  return false;
}

// Flush replaces whole rows, so an entry with the edge hash alone writes NULL over a full hash the
// table had; hashes already known have to be passed along with the new one.
void HashCache::Store(const CacheKey& key, const CachedHashes& hashes) {
  if (!hashes.haveEdge && !hashes.haveFull) return;
  std::lock_guard lock(mutex_);
  learnt_.push_back({key, hashes});
}

void HashCache::Flush() {
  std::vector<Row> rows;
  {
    std::lock_guard lock(mutex_);
    // Swapped out so that Store need not wait for the disk. If the write then fails these rows are
    // dropped, which costs only hashing those files again.
    rows.swap(learnt_);
  }
  if (rows.empty() || !db_ || db_->handle == nullptr) return;
  // In key order the rows go to the end of the table's tree, not all over it.
  std::sort(rows.begin(), rows.end(), Before);
  sqlite3* handle = db_->handle;
  if (!db_->Exec("BEGIN IMMEDIATE")) return;  // busy past the timeout: learnt again next time
  sqlite3_stmt* statement = nullptr;
  if (sql->prepare_v2(handle, "INSERT OR REPLACE INTO hashes VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                      -1, &statement, nullptr) != SQLITE_OK) {
    db_->Exec("ROLLBACK");
    return;
  }
  bool ok = true;
  for (const Row& row : rows) {
    uint8_t edge[16], whole[16];
    sql->bind_int64(statement, 1, static_cast<sqlite3_int64>(row.key.device));
    sql->bind_int64(statement, 2, static_cast<sqlite3_int64>(row.key.inode));
    sql->bind_int64(statement, 3, static_cast<sqlite3_int64>(row.key.size));
    sql->bind_int64(statement, 4, row.key.mtimeNs);
    sql->bind_int64(statement, 5, row.key.ctimeNs);
    if (row.hashes.haveEdge) {
      HashTo(row.hashes.edge, edge);
      // SQLITE_TRANSIENT makes SQLite copy the bytes, as the buffers last only for this turn of
      // the loop.
      sql->bind_blob(statement, 6, edge, 16, SQLITE_TRANSIENT);
    } else {
      // Needed, since a reset keeps the bindings: without it this row would get the previous row's
      // hash.
      sql->bind_null(statement, 6);
    }
    if (row.hashes.haveFull) {
      HashTo(row.hashes.full, whole);
      sql->bind_blob(statement, 7, whole, 16, SQLITE_TRANSIENT);
    } else {
      sql->bind_null(statement, 7);
    }
    if (sql->step(statement) != SQLITE_DONE) {
      ok = false;
      break;
    }
    sql->reset(statement);
  }
  sql->finalize(statement);
  // All rows or none: a single failed insert undoes the whole batch.
  db_->Exec(ok ? "COMMIT" : "ROLLBACK");
}

}  // namespace dups

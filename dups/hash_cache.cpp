#include "dups/hash_cache.h"

#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>
#include <thread>

#include "dups/hash_cache_file.h"
#include "dups/sqlite_calls.h"
#include "host/files.h"
#include "host/paths.h"
#include "host/system.h"
#include "scan/observer.h"

namespace dups {

namespace {

constexpr const char* kFormat = "zuk content hashes 2";
// The longest the run waits, in all, for another program holding the file.
constexpr std::chrono::steady_clock::duration kLockWait = std::chrono::seconds(10);
// Rows failing their check beyond this many: the file is taken as damaged.
constexpr size_t kFewUnsoundRows = 16;

bool enabled = false;
std::string cacheFile;
std::atomic<HashCache*> active{nullptr};
const SqliteCalls* sql = nullptr;  // set by the first HashCache::Open that loads it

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
  else
    scan::Observe().Notice(text);
}

bool Before(const HashCache::Row& a, const HashCache::Row& b) {
  return a.key.device != b.key.device ? a.key.device < b.key.device : a.key.inode < b.key.inode;
}

size_t SlotHome(const CacheKey& key, size_t mask) {
  uint64_t mixed = (key.inode ^ (key.device * 0x9E3779B97F4A7C15u)) * 0xBF58476D1CE4E5B9u;
  mixed ^= mixed >> 31;
  return static_cast<size_t>(mixed) & mask;
}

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

void EnableHashCache(const std::string& file) {
  enabled = true;
  if (file.empty()) {
    cacheFile = DefaultFile();
  } else {
    cacheFile = host::AbsoluteHostPath(file);
  }
}

void DisableHashCache() {
  enabled = false;
  cacheFile.clear();
}

bool HashCacheEnabled() { return enabled; }

bool CheckHashCacheFile(std::string& why) {
  if (!enabled || cacheFile.empty()) return true;
  std::string reason;
  const SqliteCalls* calls = Sqlite(reason);  // without SQLite only the header can be looked at
  if (ClassifyCacheFile(calls, cacheFile, reason) != CacheFileKind::Foreign) return true;
  why = cacheFile + " is not a ZUK hash cache (" + reason + "); it is left as it is";
  return false;
}
std::string HashCacheFile() { return enabled ? cacheFile : std::string(); }

namespace {

// The cache being loaded while the walk runs.
struct Loading {
  std::thread thread;
  std::unique_ptr<HashCache> cache;
  std::vector<std::string> lines;
  bool bad_alloc = false;
  void Join() {
    if (thread.joinable()) thread.join();
  }
  ~Loading() { Join(); }
} loading;

}  // namespace

void StartLoadingHashCache() {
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
  if (!loading.thread.joinable()) return HashCache::Open();
  loading.Join();
  for (const std::string& line : loading.lines) Tell(line);
  loading.lines.clear();
  if (loading.bad_alloc) throw std::bad_alloc();
  return std::move(loading.cache);
}

HashCache* ActiveHashCache() { return active.load(std::memory_order_acquire); }
void SetActiveHashCache(HashCache* cache) { active.store(cache, std::memory_order_release); }

bool KeyOf(const host::File& file, CacheKey& key) {
  host::FileIdentity now;
  if (!file.IsOpen() || !file.IdentityNow(now)) return false;
  key.device = now.device;
  key.inode = now.inode;
  key.size = now.size;
  key.mtimeNs = now.mtimeNs;
  key.ctimeNs = now.ctimeNs;
  return true;
}

namespace {

using Opened = HashCache::Opened;

Opened FromCode(int rc, sqlite3* handle, std::string& why) {
  why = sql->errmsg(handle);
  const int primary = rc & 0xFF;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return Opened::Busy;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT ? Opened::Damaged : Opened::Unusable;
}

uint64_t NewKey() { return host::RandomBits(); }

// The tables of a cache, with its own random key for the rows' checks.
std::string Schema(uint64_t key) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(key));
  return std::string(
             "CREATE TABLE zuk(format TEXT NOT NULL, key BLOB NOT NULL);"
             "INSERT INTO zuk VALUES('") +
         kFormat + "', x'" + hex +
         "');"
         "CREATE TABLE hashes(device INTEGER NOT NULL, inode INTEGER NOT NULL,"
         " size INTEGER NOT NULL, mtime INTEGER NOT NULL, ctime INTEGER NOT NULL,"
         " edge BLOB, whole BLOB, row_check INTEGER NOT NULL,"
         " PRIMARY KEY(device, inode)) WITHOUT ROWID;";
}

void Put(uint8_t*& at, uint64_t value) {
  std::memcpy(at, &value, 8);
  at += 8;
}

// Up to twice the edge block the edge hash is that of the whole contents: one
// is kept for both, and a row read back has both again.
void BothForSmall(HashCache::Row& row) {
  if (row.key.size > kEdgeCovers) return;
  if (row.hashes.haveEdge) {
    row.hashes.haveFull = true;
    row.hashes.full = row.hashes.edge;
  } else if (row.hashes.haveFull) {
    row.hashes.haveEdge = true;
    row.hashes.edge = row.hashes.full;
  }
}

// The check a row carries: every field, keyed by the cache's own key, so that a
// changed byte anywhere in a row, or a row made without the key, fails it.
uint64_t RowCheck(uint64_t key, const HashCache::Row& row) {
  uint8_t bytes[5 * 8 + 2 + 2 * 16] = {};
  uint8_t* at = bytes;
  Put(at, row.key.device);
  Put(at, row.key.inode);
  Put(at, row.key.size);
  Put(at, static_cast<uint64_t>(row.key.mtimeNs));
  Put(at, static_cast<uint64_t>(row.key.ctimeNs));
  *at++ = row.hashes.haveEdge ? 1 : 0;
  *at++ = row.hashes.haveFull ? 1 : 0;
  if (row.hashes.haveEdge) HashTo(row.hashes.edge, at);
  if (row.hashes.haveFull) HashTo(row.hashes.full, at + 16);
  return XXH3_64bits_withSeed(bytes, sizeof bytes, key);
}

}  // namespace

struct HashCache::Db {
  sqlite3* handle = nullptr;
  std::string file;
  uint64_t key = 0;
  // What is left of the time the run may wait for other connections' locks.
  std::chrono::steady_clock::duration waitLeft = kLockWait;
  // Rows that failed their check, by their stored key: removed at the next write.
  std::vector<std::pair<int64_t, int64_t>> unsound;

  ~Db() { Close(); }
  void Close() {
    if (handle != nullptr) sql->close(handle);
    handle = nullptr;
  }
  int Exec(const char* text) const { return sql->exec(handle, text, nullptr, nullptr, nullptr); }

  // Runs `step`, which may have to wait for another connection's lock, waiting
  // no longer than the time left. Some busy answers come without SQLite's own
  // wait: those are tried again, within the same time.
  template <class Step>
  int Waiting(Step step) {
    using std::chrono::milliseconds;
    for (;;) {
      const auto start = std::chrono::steady_clock::now();
      const auto left = std::chrono::duration_cast<milliseconds>(waitLeft).count();
      sql->busy_timeout(handle, static_cast<int>(std::max<int64_t>(0, left)));
      const int rc = step();
      waitLeft -= std::chrono::steady_clock::now() - start;
      const int primary = rc & 0xFF;
      if ((primary != SQLITE_BUSY && primary != SQLITE_LOCKED) ||
          waitLeft <= std::chrono::steady_clock::duration::zero())
        return rc;
      std::this_thread::sleep_for(milliseconds(20));
      waitLeft -= milliseconds(20);
    }
  }

  // The format table: ours (the key read), an older ZUK's, or not ZUK's.
  Opened ReadFormat(std::string& why) {
    std::string format;
    std::vector<uint8_t> stored;
    const int rc = Waiting([&] {
      sqlite3_stmt* statement = nullptr;
      int code = sql->prepare_v2(handle, "SELECT format, key FROM zuk", -1, &statement, nullptr);
      if (code == SQLITE_OK) code = sql->step(statement);
      if (code == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sql->column_text(statement, 0));
        format = text != nullptr ? text : "";
        const auto* blob = static_cast<const uint8_t*>(sql->column_blob(statement, 1));
        stored.assign(blob, blob + (blob != nullptr ? sql->column_bytes(statement, 1) : 0));
      }
      sql->finalize(statement);
      return code;
    });
    if (rc == SQLITE_ERROR) {  // no such table or column: not a cache of this format
      why = sql->errmsg(handle);
      return format.empty() && std::string_view(why).find("no such column") != std::string::npos
                 ? Opened::Outdated
                 : Opened::Foreign;
    }
    if (rc != SQLITE_ROW) return FromCode(rc, handle, why);
    if (!format.starts_with(kCacheFormatFamily)) {
      why = "its format table is not ZUK's";
      return Opened::Foreign;
    }
    if (format != kFormat) return Opened::Outdated;
    if (stored.size() != 8) {
      why = "its key is damaged";
      return Opened::Damaged;
    }
    key = 0;
    for (uint8_t byte : stored) key = key << 8 | byte;
    return Opened::Ready;
  }

  // A cache of an older ZUK: its tables made again in this format, in place.
  Opened Renew(std::string& why) {
    int rc = Waiting([&] { return Exec("BEGIN IMMEDIATE"); });
    if (rc != SQLITE_OK) return FromCode(rc, handle, why);
    const std::string renew =
        "DROP TABLE IF EXISTS hashes; DROP TABLE zuk;" + Schema(NewKey()) + "COMMIT;";
    rc = Exec(renew.c_str());
    if (rc != SQLITE_OK) {
      const Opened state = FromCode(rc, handle, why);
      Exec("ROLLBACK");
      return state;
    }
    return ReadFormat(why);
  }
};

// Opens the cache file (made first when absent), checks that it is ours and
// reads its rows.
Opened HashCache::Connect(std::string& why) {
  Db& db = *db_;
  if (!host::HostNameTaken(db.file) &&
      !MakeCacheFile(*sql, db.file, "BEGIN;" + Schema(NewKey()) + "COMMIT;", why))
    return Opened::Unusable;
  if (sql->open_v2(db.file.c_str(), &db.handle,
                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX,
                   nullptr) != SQLITE_OK) {
    why = db.handle != nullptr ? sql->errmsg(db.handle) : "cannot be opened";
    return Opened::Unusable;
  }
  Opened state = db.ReadFormat(why);
  if (state == Opened::Outdated) state = db.Renew(why);
  if (state != Opened::Ready) return state;
  // A lost last transaction costs only hashes computed again: no sync per commit.
  const int rc = db.Waiting([&] { return db.Exec("PRAGMA journal_mode=WAL"); });
  if (rc != SQLITE_OK) return FromCode(rc, db.handle, why);
  db.Exec("PRAGMA synchronous=NORMAL");
  db.Exec("PRAGMA cache_size=-16384");
  return LoadRows(why);
}

// Every row whose check holds; the others are unknown, as if absent. More than
// a few of those and the file is taken as damaged.
Opened HashCache::LoadRows(std::string& why) {
  Db& db = *db_;
  sqlite3_stmt* statement = nullptr;
  int rc = db.Waiting([&] {
    return sql->prepare_v2(db.handle,
                           "SELECT device, inode, size, mtime, ctime, edge, whole, row_check"
                           " FROM hashes",
                           -1, &statement, nullptr);
  });
  if (rc != SQLITE_OK) return FromCode(rc, db.handle, why);
  rc = db.Waiting([&] { return sql->step(statement); });
  for (; rc == SQLITE_ROW; rc = sql->step(statement)) {
    Row row;
    const auto device = sql->column_int64(statement, 0), inode = sql->column_int64(statement, 1);
    row.key.device = static_cast<uint64_t>(device);
    row.key.inode = static_cast<uint64_t>(inode);
    row.key.size = static_cast<uint64_t>(sql->column_int64(statement, 2));
    row.key.mtimeNs = sql->column_int64(statement, 3);
    row.key.ctimeNs = sql->column_int64(statement, 4);
    bool sound = true;
    for (int column : {5, 6}) {
      const int bytes = sql->column_bytes(statement, column);
      const void* blob = sql->column_blob(statement, column);
      if (blob == nullptr) continue;  // NULL: not known
      sound = sound && bytes == 16;
      (column == 5 ? row.hashes.haveEdge : row.hashes.haveFull) = true;
      (column == 5 ? row.hashes.edge : row.hashes.full) = HashFrom(blob, bytes);
    }
    BothForSmall(row);
    sound =
        sound && static_cast<uint64_t>(sql->column_int64(statement, 7)) == RowCheck(db.key, row);
    if (sound)
      known_.push_back(row);
    else
      db.unsound.emplace_back(device, inode);
  }
  sql->finalize(statement);
  if (rc != SQLITE_DONE) return FromCode(rc, db.handle, why);
  if (db.unsound.size() > kFewUnsoundRows) {
    why = std::to_string(db.unsound.size()) + " rows fail their check";
    return Opened::Damaged;
  }
  return Opened::Ready;
}

std::unique_ptr<HashCache> HashCache::Open() {
  if (!enabled) return nullptr;
  const std::string file = cacheFile;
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
  if (!host::MakeParentDirectories(file)) {
    Tell("the hash cache " + file + " cannot be made; running without it");
    return nullptr;
  }
  std::unique_ptr<HashCache> cache(new HashCache);
  cache->db_ = std::make_unique<Db>();
  cache->db_->file = file;
  std::string damage, asName;
  for (int round = 0;; ++round) {
    const Opened state = cache->Connect(why);
    if (state == Opened::Ready) {
      if (!asName.empty())
        Tell("the hash cache " + file + " was damaged (" + damage + "); set aside as " + asName +
             " and rebuilt");
      cache->Index();
      return cache;
    }
    cache->db_->Close();
    cache->db_->unsound.clear();
    cache->known_.clear();
    const std::string before =
        asName.empty() ? "" : " was damaged (" + damage + ") and set aside as " + asName + "; it";
    switch (state) {
      case Opened::Busy:
        Tell("the hash cache " + file + before +
             " is locked by another program (waited 10 s); running without it");
        return nullptr;
      case Opened::Foreign:
        Tell("the hash cache " + file + before + " is not a ZUK hash cache (" + why +
             "); running without it");
        return nullptr;
      case Opened::Damaged:
        if (round == 0) {
          damage = why;
          if (SetCacheFileAside(file, asName)) continue;
          Tell("the hash cache " + file + " is damaged (" + why +
               ") and cannot be set aside; running without it");
          return nullptr;
        }
        [[fallthrough]];
      default:
        Tell("the hash cache " + file + before + " cannot be used (" + why +
             "); running without it");
        return nullptr;
    }
  }
}

HashCache::~HashCache() { Flush(); }

void HashCache::Index() {
  if (known_.size() >= UINT32_MAX / 2) known_.resize(UINT32_MAX / 2);  // what the slots can name
  size_t capacity = 16;
  while (capacity < known_.size() * 2) capacity *= 2;
  slots_.assign(capacity, 0);
  const size_t mask = capacity - 1;
  for (size_t row = 0; row < known_.size(); ++row) {
    size_t at = SlotHome(known_[row].key, mask);
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = static_cast<uint32_t>(row + 1);
  }
}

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

void HashCache::Store(const CacheKey& key, const CachedHashes& hashes) {
  if (!hashes.haveEdge && !hashes.haveFull) return;
  std::lock_guard lock(mutex_);
  learnt_.push_back({key, hashes});
}

void HashCache::Flush() {
  std::vector<Row> rows;
  {
    std::lock_guard lock(mutex_);
    rows.swap(learnt_);
  }
  if (!db_ || db_->handle == nullptr || (rows.empty() && db_->unsound.empty())) return;
  Db& db = *db_;
  // In key order the rows go to the end of the table's tree, not all over it.
  std::sort(rows.begin(), rows.end(), Before);
  if (db.Waiting([&] { return db.Exec("BEGIN IMMEDIATE"); }) != SQLITE_OK) {
    Tell("the hash cache " + db.file +
         " stayed locked by another program (waited 10 s); the hashes of this run are not kept");
    db.Close();  // nothing more is waited for
    return;
  }
  sqlite3_stmt* remove = nullptr;
  sqlite3_stmt* insert = nullptr;
  bool ok = sql->prepare_v2(db.handle, "DELETE FROM hashes WHERE device = ?1 AND inode = ?2", -1,
                            &remove, nullptr) == SQLITE_OK &&
            sql->prepare_v2(db.handle,
                            "INSERT OR REPLACE INTO hashes VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                            -1, &insert, nullptr) == SQLITE_OK;
  for (size_t k = 0; ok && k < db.unsound.size(); ++k) {
    sql->bind_int64(remove, 1, db.unsound[k].first);
    sql->bind_int64(remove, 2, db.unsound[k].second);
    ok = sql->step(remove) == SQLITE_DONE;
    sql->reset(remove);
  }
  for (size_t k = 0; ok && k < rows.size(); ++k) {
    Row& row = rows[k];
    BothForSmall(row);
    uint8_t edge[16], whole[16];
    sql->bind_int64(insert, 1, static_cast<sqlite3_int64>(row.key.device));
    sql->bind_int64(insert, 2, static_cast<sqlite3_int64>(row.key.inode));
    sql->bind_int64(insert, 3, static_cast<sqlite3_int64>(row.key.size));
    sql->bind_int64(insert, 4, row.key.mtimeNs);
    sql->bind_int64(insert, 5, row.key.ctimeNs);
    if (row.hashes.haveEdge) {
      HashTo(row.hashes.edge, edge);
      sql->bind_blob(insert, 6, edge, 16, SQLITE_TRANSIENT);
    } else {
      sql->bind_null(insert, 6);
    }
    if (row.hashes.haveFull && row.key.size > kEdgeCovers) {
      HashTo(row.hashes.full, whole);
      sql->bind_blob(insert, 7, whole, 16, SQLITE_TRANSIENT);
    } else {
      sql->bind_null(insert, 7);
    }
    sql->bind_int64(insert, 8, static_cast<sqlite3_int64>(RowCheck(db.key, row)));
    ok = sql->step(insert) == SQLITE_DONE;
    sql->reset(insert);
  }
  sql->finalize(remove);
  sql->finalize(insert);
  if (ok) db.unsound.clear();
  db.Exec(ok ? "COMMIT" : "ROLLBACK");
}

}  // namespace dups

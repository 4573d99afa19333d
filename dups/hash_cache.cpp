#include "dups/hash_cache.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <new>
#include <span>
#include <string_view>
#include <thread>
#include <tuple>

#include "dups/hash_cache_file.h"
#include "dups/hash_cache_rows.h"
#include "dups/sqlite_calls.h"
#include "host/files.h"
#include "host/paths.h"
#include "host/system.h"
#include "scan/observer.h"

namespace dups {

namespace {

// The longest the run waits, in all, for another program holding the file.
constexpr std::chrono::steady_clock::duration kLockWait = std::chrono::seconds(10);
// Rows failing their check beyond this many: the file is taken as damaged.
constexpr size_t kFewUnsoundRows = 16;
// The writer thread writes once this many rows are learnt, each time in one
// transaction: the lock is held briefly, and each commit adds only the pages at
// the table's end.
constexpr size_t kRowsPerWrite = 8192;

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

// One line, where the user sees it: standard error without a terminal, the
// message line with one. On the cache's own threads (loading it during the
// walk, writing its rows during the pass) it is `held`, and told by the thread
// that takes or flushes the cache.
void Tell(std::vector<std::string>* held, const std::string& text) {
  if (held != nullptr)
    held->push_back(text);
  else
    scan::Observe().Notice(text);
}

// Needs a mask of the form 2^n - 1. Multiplication carries bits only upwards, so the shift folds
// the high half back into the low bits that the mask keeps. Size and times stay out: a changed
// file starts probing at the same slot.
size_t SlotHome(const CacheKey& key, size_t mask) {
  uint64_t mixed = (key.inode ^ (key.device * 0x9E3779B97F4A7C15u)) * 0xBF58476D1CE4E5B9u;
  mixed ^= mixed >> 31;
  return static_cast<size_t>(mixed) & mask;
}

}  // namespace

void HashCacheSource::Enable(const std::string& file) {
  enabled_ = true;
  if (file.empty()) {
    file_ = DefaultFile();
  } else {
    file_ = host::AbsoluteHostPath(file);
  }
}

bool HashCacheSource::CheckFile(std::string& why) {
  if (!enabled_ || file_.empty()) return true;
  std::string reason;
  const SqliteCalls* calls = sqlite_.Calls(reason);  // without SQLite only the header is looked at
  if (ClassifyCacheFile(calls, file_, reason) != CacheFileKind::Foreign) return true;
  why = file_ + " is not a ZUK hash cache (" + reason + "); it is left as it is";
  return false;
}

std::unique_ptr<HashCache> HashCacheSource::Open(std::vector<std::string>* held) {
  if (!enabled_) return nullptr;
  if (file_.empty()) {
    Tell(held, "no place for the hash cache ($XDG_CACHE_HOME and $HOME unset); running without it");
    return nullptr;
  }
  std::string why;
  const SqliteCalls* calls = sqlite_.Calls(why);
  if (calls == nullptr) {
    Tell(held, "SQLite cannot be loaded (" + why + "); running without the hash cache");
    return nullptr;
  }
  return HashCache::Open(*calls, file_, held);
}

HashCacheSource::~HashCacheSource() { loading_.Join(); }

void HashCacheSource::StartLoading() {
  loading_.Join();
  loading_.cache.reset();
  loading_.lines.clear();
  loading_.badAlloc = false;
  if (!enabled_) return;
  try {
    loading_.thread = std::thread([this] {
      try {
        loading_.cache = Open(&loading_.lines);
      } catch (const std::bad_alloc&) {
        loading_.cache.reset();
        loading_.badAlloc = true;
      }
    });
  } catch (const std::exception&) {  // no thread (std::system_error) or memory: loaded when taken
  }
}

std::unique_ptr<HashCache> HashCacheSource::Take() {
  if (!loading_.thread.joinable()) return Open();
  loading_.Join();
  for (const std::string& line : loading_.lines) Tell(nullptr, line);
  loading_.lines.clear();
  if (loading_.badAlloc) throw std::bad_alloc();
  return std::move(loading_.cache);
}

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

Opened FromCode(const SqliteCalls& sql, int rc, sqlite3* handle, std::string& why) {
  why = sql.errmsg(handle);
  const int primary = rc & 0xFF;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return Opened::Busy;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT ? Opened::Damaged : Opened::Unusable;
}

uint64_t NewKey() { return host::RandomBits(); }

// Where a row was read from. A rowid freed by another run may be given to a row
// of another file: a row is removed only while that rowid is still its file's.
struct StoredAt {
  int64_t rowid;
  uint64_t device, inode;
  bool operator==(const StoredAt&) const = default;
  bool operator<(const StoredAt& other) const {
    return std::tie(rowid, device, inode) < std::tie(other.rowid, other.device, other.inode);
  }
};

}  // namespace

struct HashCache::Db {
  explicit Db(const SqliteCalls& calls) : sql(calls) {}
  const SqliteCalls& sql;
  sqlite3* handle = nullptr;
  std::string file;
  uint64_t key = 0;
  // What is left of the time the run may wait for other connections' locks.
  std::chrono::steady_clock::duration waitLeft = kLockWait;
  // Rows to remove at the next write: those that failed their check, and those
  // a newer row of their device and inode replaced.
  std::vector<StoredAt> remove;

  ~Db() { Close(); }
  void Close() {
    if (handle != nullptr) sql.close(handle);
    handle = nullptr;
  }
  int Exec(const char* text) const { return sql.exec(handle, text, nullptr, nullptr, nullptr); }

  // Runs `step`, which may have to wait for another connection's lock, waiting
  // no longer than the time left. Some busy answers come without SQLite's own
  // wait: those are tried again, within the same time.
  template <class Step>
  int Waiting(Step step) {
    using std::chrono::milliseconds;
    for (;;) {
      const auto start = std::chrono::steady_clock::now();
      const auto left = std::chrono::duration_cast<milliseconds>(waitLeft).count();
      sql.busy_timeout(handle, static_cast<int>(std::max<int64_t>(0, left)));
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
      int code = sql.prepare_v2(handle, "SELECT format, key FROM zuk", -1, &statement, nullptr);
      if (code == SQLITE_OK) code = sql.step(statement);
      if (code == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sql.column_text(statement, 0));
        format = text != nullptr ? text : "";
        const auto* blob = static_cast<const uint8_t*>(sql.column_blob(statement, 1));
        stored.assign(blob, blob + (blob != nullptr ? sql.column_bytes(statement, 1) : 0));
      }
      sql.finalize(statement);
      return code;
    });
    if (rc == SQLITE_ERROR) {  // no such table or column: not a cache of this format
      why = sql.errmsg(handle);
      return format.empty() && std::string_view(why).find("no such column") != std::string::npos
                 ? Opened::Outdated
                 : Opened::Foreign;
    }
    if (rc != SQLITE_ROW) return FromCode(sql, rc, handle, why);
    if (!format.starts_with(kCacheFormatFamily)) {
      why = "its format table is not ZUK's";
      return Opened::Foreign;
    }
    if (format != kCacheFormat) return Opened::Outdated;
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
    if (rc != SQLITE_OK) return FromCode(sql, rc, handle, why);
    const std::string renew =
        "DROP TABLE IF EXISTS hashes; DROP TABLE zuk;" + CacheSchema(NewKey()) + "COMMIT;";
    rc = Exec(renew.c_str());
    if (rc != SQLITE_OK) {
      const Opened state = FromCode(sql, rc, handle, why);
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
      !MakeCacheFile(sql_, db.file, "BEGIN;" + CacheSchema(NewKey()) + "COMMIT;", why))
    return Opened::Unusable;
  if (sql_.open_v2(db.file.c_str(), &db.handle,
                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX,
                   nullptr) != SQLITE_OK) {
    why = db.handle != nullptr ? sql_.errmsg(db.handle) : "cannot be opened";
    return Opened::Unusable;
  }
  Opened state = db.ReadFormat(why);
  if (state == Opened::Outdated) state = db.Renew(why);
  if (state != Opened::Ready) return state;
  // A lost last transaction costs only hashes computed again: no sync per commit.
  const int rc = db.Waiting([&] { return db.Exec("PRAGMA journal_mode=WAL"); });
  if (rc != SQLITE_OK) return FromCode(sql_, rc, db.handle, why);
  db.Exec("PRAGMA synchronous=NORMAL");
  db.Exec("PRAGMA cache_size=-16384");
  return LoadRows(why);
}

// Every row whose check holds; the others are unknown, as if absent. More than
// a few of those and the file is taken as damaged.
Opened HashCache::LoadRows(std::string& why) {
  Db& db = *db_;
  sqlite3_stmt* statement = nullptr;
  int rc =
      db.Waiting([&] { return sql_.prepare_v2(db.handle, kSelectRows, -1, &statement, nullptr); });
  if (rc != SQLITE_OK) return FromCode(sql_, rc, db.handle, why);
  rc = db.Waiting([&] { return sql_.step(statement); });
  size_t unsound = 0;
  for (; rc == SQLITE_ROW; rc = sql_.step(statement)) {
    Row row;
    int64_t rowid = 0;
    if (ReadRow(sql_, statement, db.key, row, rowid)) {
      known_.push_back(row);
      rowids_.push_back(rowid);
    } else {
      db.remove.push_back({rowid, row.key.device, row.key.inode});
      ++unsound;
    }
  }
  sql_.finalize(statement);
  if (rc != SQLITE_DONE) return FromCode(sql_, rc, db.handle, why);
  if (unsound > kFewUnsoundRows) {
    why = std::to_string(unsound) + " rows fail their check";
    return Opened::Damaged;
  }
  return Opened::Ready;
}

std::unique_ptr<HashCache> HashCache::Open(const SqliteCalls& sql, const std::string& file,
                                           std::vector<std::string>* held) {
  if (!host::MakeParentDirectories(file)) {
    Tell(held, "the hash cache " + file + " cannot be made; running without it");
    return nullptr;
  }
  std::string why;
  std::unique_ptr<HashCache> cache(new HashCache(sql));
  cache->db_ = std::make_unique<Db>(sql);
  cache->db_->file = file;
  std::string damage, asName;
  for (int round = 0;; ++round) {
    const Opened state = cache->Connect(why);
    if (state == Opened::Ready) {
      if (!asName.empty())
        Tell(held, "the hash cache " + file + " was damaged (" + damage + "); set aside as " +
                       asName + " and rebuilt");
      cache->Index();
      return cache;
    }
    cache->db_->Close();
    cache->db_->remove.clear();
    cache->known_.clear();
    cache->rowids_.clear();
    const std::string before =
        asName.empty() ? "" : " was damaged (" + damage + ") and set aside as " + asName + "; it";
    switch (state) {
      case Opened::Busy:
        Tell(held, "the hash cache " + file + before +
                       " is locked by another program (waited 10 s); running without it");
        return nullptr;
      case Opened::Foreign:
        Tell(held, "the hash cache " + file + before + " is not a ZUK hash cache (" + why +
                       "); running without it");
        return nullptr;
      case Opened::Damaged:
        if (round == 0) {
          damage = why;
          if (SetCacheFileAside(file, asName)) continue;
          Tell(held, "the hash cache " + file + " is damaged (" + why +
                         ") and cannot be set aside; running without it");
          return nullptr;
        }
        [[fallthrough]];
      default:
        Tell(held, "the hash cache " + file + before + " cannot be used (" + why +
                       "); running without it");
        return nullptr;
    }
  }
}

HashCache::HashCache(const SqliteCalls& sql) : sql_(sql) {}
HashCache::~HashCache() { Flush(); }

// A device and inode stored twice (two runs wrote at once) keeps its newest
// row; the other is removed at the next write.
void HashCache::Index() {
  if (known_.size() >= UINT32_MAX / 2) {  // what the slots can name
    known_.resize(UINT32_MAX / 2);
    rowids_.resize(UINT32_MAX / 2);
  }
  size_t capacity = 16;
  while (capacity < known_.size() * 2) capacity *= 2;
  slots_.assign(capacity, 0);
  const size_t mask = capacity - 1;
  for (size_t row = 0; row < known_.size(); ++row) {
    const CacheKey& key = known_[row].key;
    size_t at = SlotHome(key, mask);
    for (; slots_[at] != 0; at = (at + 1) & mask) {
      const size_t other = slots_[at] - 1;
      if (known_[other].key.device == key.device && known_[other].key.inode == key.inode) break;
    }
    if (slots_[at] != 0) {
      const size_t other = slots_[at] - 1;
      const bool newer = rowids_[row] > rowids_[other];
      db_->remove.push_back({rowids_[newer ? other : row], key.device, key.inode});
      if (!newer) continue;
    }
    slots_[at] = static_cast<uint32_t>(row + 1);
  }
}

int64_t HashCache::StoredRowid(const CacheKey& key) const {
  if (slots_.empty()) return 0;
  const size_t mask = slots_.size() - 1;
  for (size_t at = SlotHome(key, mask); slots_[at] != 0; at = (at + 1) & mask) {
    const size_t row = slots_[at] - 1;
    if (known_[row].key.device == key.device && known_[row].key.inode == key.inode)
      return rowids_[row];
  }
  return 0;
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

void HashCache::Store(const CacheKey& key, const CachedHashes& hashes) {
  const Row row{key, hashes};
  Store(std::span(&row, 1));
}

void HashCache::Store(std::span<const Row> rows) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    for (const Row& row : rows)
      if (row.hashes.haveEdge || row.hashes.haveFull) learnt_.push_back(row);
    wake = learnt_.size() >= kRowsPerWrite;
    if (wake && !writerTried_ && !ending_) {
      writerTried_ = true;
      try {
        writer_ = std::thread([this] { WriteAlong(); });
      } catch (const std::exception&) {  // no thread: all is written when flushed
        wake = false;
      }
    }
  }
  if (wake) wake_.notify_one();
}

// The writer thread: the rows learnt so far, whenever there are enough of
// them, until the cache is flushed. What it would tell is told by Flush.
void HashCache::WriteAlong() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return ending_ || learnt_.size() >= kRowsPerWrite; });
    if (ending_) break;
    std::vector<Row> rows;
    rows.swap(learnt_);
    lock.unlock();
    try {
      Write(rows, &writerLines_);
    } catch (const std::bad_alloc&) {  // these hashes are not kept; the run goes on
    }
    lock.lock();
  }
}

void HashCache::StopWriter() {
  std::thread writer;
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
    writer = std::move(writer_);
  }
  wake_.notify_all();
  if (writer.joinable()) writer.join();
  std::lock_guard lock(mutex_);
  ending_ = false;
  writerTried_ = false;
}

void HashCache::Flush() {
  StopWriter();
  for (const std::string& line : writerLines_) Tell(nullptr, line);
  writerLines_.clear();
  std::vector<Row> rows;
  {
    std::lock_guard lock(mutex_);
    rows.swap(learnt_);
  }
  Write(rows, nullptr);
}

// One transaction: the rows to remove, then the new ones at the table's end in
// place of the rows they replace.
void HashCache::Write(std::vector<Row>& rows, std::vector<std::string>* held) {
  if (!db_ || db_->handle == nullptr || (rows.empty() && db_->remove.empty())) return;
  Db& db = *db_;
  if (db.Waiting([&] { return db.Exec("BEGIN IMMEDIATE"); }) != SQLITE_OK) {
    Tell(
        held,
        "the hash cache " + db.file +
            " stayed locked by another program (waited 10 s); the hashes of this run are not kept");
    db.Close();  // nothing more is waited for
    return;
  }
  std::vector<StoredAt> gone = db.remove;
  for (const Row& row : rows)
    if (const int64_t rowid = StoredRowid(row.key); rowid != 0)
      gone.push_back({rowid, row.key.device, row.key.inode});
  std::sort(gone.begin(), gone.end());
  gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
  sqlite3_stmt* remove = nullptr;
  bool ok = sql_.prepare_v2(db.handle,
                            "DELETE FROM hashes WHERE rowid = ?1 AND device = ?2 AND inode = ?3",
                            -1, &remove, nullptr) == SQLITE_OK;
  for (size_t k = 0; ok && k < gone.size(); ++k) {
    sql_.bind_int64(remove, 1, gone[k].rowid);
    sql_.bind_int64(remove, 2, static_cast<sqlite3_int64>(gone[k].device));
    sql_.bind_int64(remove, 3, static_cast<sqlite3_int64>(gone[k].inode));
    ok = sql_.step(remove) == SQLITE_DONE;
    sql_.reset(remove);
  }
  sql_.finalize(remove);
  ok = ok && InsertRows(sql_, db.handle, db.key, rows);
  if (ok) db.remove.clear();
  db.Exec(ok ? "COMMIT" : "ROLLBACK");
}

}  // namespace dups

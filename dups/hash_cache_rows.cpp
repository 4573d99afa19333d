#include "dups/hash_cache_rows.h"

#include <xxhash.h>

#include <cstdio>
#include <cstring>

namespace dups {

namespace {

// Rows go this many to one statement: a statement's step costs more than a row's.
constexpr size_t kRowsPerInsert = 32;
constexpr int kColumns = 8;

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

std::string InsertText(size_t rows) {
  std::string text = "INSERT INTO hashes VALUES";
  for (size_t r = 0; r < rows; ++r) text += r == 0 ? "(?,?,?,?,?,?,?,?)" : ",(?,?,?,?,?,?,?,?)";
  return text;
}

// One row's values from parameter `first` on; its hashes stay in `blobs` until
// the statement is stepped.
void BindRow(const SqliteCalls& sql, sqlite3_stmt* insert, int first, uint64_t key,
             HashCache::Row& row, uint8_t (&blobs)[2][16]) {
  BothForSmall(row);
  sql.bind_int64(insert, first, static_cast<sqlite3_int64>(row.key.device));
  sql.bind_int64(insert, first + 1, static_cast<sqlite3_int64>(row.key.inode));
  sql.bind_int64(insert, first + 2, static_cast<sqlite3_int64>(row.key.size));
  sql.bind_int64(insert, first + 3, row.key.mtimeNs);
  sql.bind_int64(insert, first + 4, row.key.ctimeNs);
  if (row.hashes.haveEdge) {
    HashTo(row.hashes.edge, blobs[0]);
    sql.bind_blob(insert, first + 5, blobs[0], 16, SQLITE_STATIC);
  } else {
    sql.bind_null(insert, first + 5);
  }
  if (row.hashes.haveFull && row.key.size > kEdgeCovers) {
    HashTo(row.hashes.full, blobs[1]);
    sql.bind_blob(insert, first + 6, blobs[1], 16, SQLITE_STATIC);
  } else {
    sql.bind_null(insert, first + 6);
  }
  sql.bind_int64(insert, first + 7, static_cast<sqlite3_int64>(RowCheck(key, row)));
}

}  // namespace

// Rows are only ever added at the table's end (a row replaced is removed by its
// rowid), so that what a run learns can be written while it runs at the cost
// of the last pages only; of two rows of one device and inode the newer counts.
std::string CacheSchema(uint64_t key) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(key));
  return std::string(
             "CREATE TABLE zuk(format TEXT NOT NULL, key BLOB NOT NULL);"
             "INSERT INTO zuk VALUES('") +
         kCacheFormat + "', x'" + hex +
         "');"
         "CREATE TABLE hashes(device INTEGER NOT NULL, inode INTEGER NOT NULL,"
         " size INTEGER NOT NULL, mtime INTEGER NOT NULL, ctime INTEGER NOT NULL,"
         " edge BLOB, whole BLOB, row_check INTEGER NOT NULL);";
}

bool ReadRow(const SqliteCalls& sql, sqlite3_stmt* statement, uint64_t key, HashCache::Row& row,
             int64_t& rowid) {
  row = {};
  rowid = sql.column_int64(statement, 0);
  row.key.device = static_cast<uint64_t>(sql.column_int64(statement, 1));
  row.key.inode = static_cast<uint64_t>(sql.column_int64(statement, 2));
  row.key.size = static_cast<uint64_t>(sql.column_int64(statement, 3));
  row.key.mtimeNs = sql.column_int64(statement, 4);
  row.key.ctimeNs = sql.column_int64(statement, 5);
  bool sound = true;
  for (int column : {6, 7}) {
    const int bytes = sql.column_bytes(statement, column);
    const void* blob = sql.column_blob(statement, column);
    if (blob == nullptr) continue;  // NULL: not known
    sound = sound && bytes == 16;
    (column == 6 ? row.hashes.haveEdge : row.hashes.haveFull) = true;
    (column == 6 ? row.hashes.edge : row.hashes.full) = HashFrom(blob, bytes);
  }
  BothForSmall(row);
  return sound && static_cast<uint64_t>(sql.column_int64(statement, 8)) == RowCheck(key, row);
}

bool InsertRows(const SqliteCalls& sql, sqlite3* handle, uint64_t key,
                std::span<HashCache::Row> rows) {
  uint8_t blobs[kRowsPerInsert][2][16];
  const size_t whole = rows.size() / kRowsPerInsert * kRowsPerInsert;
  bool ok = true;
  for (size_t start = 0; ok && start < rows.size();) {
    const size_t count = start < whole ? kRowsPerInsert : rows.size() - whole;
    const size_t end = start < whole ? whole : rows.size();
    sqlite3_stmt* insert = nullptr;
    ok = sql.prepare_v2(handle, InsertText(count).c_str(), -1, &insert, nullptr) == SQLITE_OK;
    for (; ok && start < end; start += count) {
      for (size_t r = 0; r < count; ++r)
        BindRow(sql, insert, int(r) * kColumns + 1, key, rows[start + r], blobs[r]);
      ok = sql.step(insert) == SQLITE_DONE;
      sql.reset(insert);
    }
    sql.finalize(insert);
  }
  return ok;
}

}  // namespace dups

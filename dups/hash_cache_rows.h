#pragma once
// The hash cache's tables as stored: the format, the columns of a row and the
// check each row carries; rows read back one by one and added many at a time.
#include <sqlite3.h>

#include <cstdint>
#include <span>
#include <string>

#include "dups/hash_cache.h"
#include "dups/sqlite_calls.h"

namespace dups {

// The format text in the cache's own table: kCacheFormatFamily, then the version.
inline constexpr const char* kCacheFormat = "zuk content hashes 3";

// The tables of a new cache, with its own random key for the rows' checks.
std::string CacheSchema(uint64_t key);

// Every row, in the columns ReadRow takes.
inline constexpr const char* kSelectRows =
    "SELECT rowid, device, inode, size, mtime, ctime, edge, whole, row_check FROM hashes";

// The row `statement` (of kSelectRows) is at, and where it is stored; false
// when it fails its check under `key`.
bool ReadRow(const SqliteCalls& sql, sqlite3_stmt* statement, uint64_t key, HashCache::Row& row,
             int64_t& rowid);

// Adds the rows at the table's end, checked under `key`, in the transaction
// open on `handle`; false when one could not be written.
bool InsertRows(const SqliteCalls& sql, sqlite3* handle, uint64_t key,
                std::span<HashCache::Row> rows);

}  // namespace dups

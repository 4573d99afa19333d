#pragma once
// The SQLite functions the hash cache calls, found in libsqlite3 when --cache
// first needs them. The program is not linked against it: a run without
// --cache never maps it (a run under a small address-space limit starts).
#include <sqlite3.h>

#include <string>

namespace dups {

struct SqliteCalls {
  decltype(&::sqlite3_open_v2) open_v2;
  decltype(&::sqlite3_close) close;
  decltype(&::sqlite3_errmsg) errmsg;
  decltype(&::sqlite3_busy_timeout) busy_timeout;
  decltype(&::sqlite3_exec) exec;
  decltype(&::sqlite3_prepare_v2) prepare_v2;
  decltype(&::sqlite3_step) step;
  decltype(&::sqlite3_reset) reset;
  decltype(&::sqlite3_finalize) finalize;
  decltype(&::sqlite3_bind_int64) bind_int64;
  decltype(&::sqlite3_bind_blob) bind_blob;
  decltype(&::sqlite3_bind_null) bind_null;
  decltype(&::sqlite3_column_int) column_int;
  decltype(&::sqlite3_column_int64) column_int64;
  decltype(&::sqlite3_column_text) column_text;
  decltype(&::sqlite3_column_blob) column_blob;
  decltype(&::sqlite3_column_bytes) column_bytes;
};

// The calls, loaded on first use and kept for the run; nullptr with the
// reason when the library or one of its functions cannot be had.
const SqliteCalls* Sqlite(std::string& why);

}  // namespace dups

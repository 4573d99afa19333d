#pragma once
// The SQLite functions the hash cache calls, found in libsqlite3 when --cache
// first needs them. The program is not linked against it: a run without
// --cache never maps it (a run under a small address-space limit starts).
#include <sqlite3.h>

#include <mutex>
#include <string>

#include "host/library.h"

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

inline constexpr const char* kSqliteLibrary = "libsqlite3.so.0";

// The library, loaded on first use and kept while this object lives: the calls
// it hands out are good until then. Any thread may ask.
class SqliteLibrary {
 public:
  // `file` as the dynamic loader searches it (tests name a missing one).
  explicit SqliteLibrary(const char* file = kSqliteLibrary) : file_(file) {}
  SqliteLibrary(const SqliteLibrary&) = delete;
  SqliteLibrary& operator=(const SqliteLibrary&) = delete;

  // The calls; nullptr with the reason when the library or one of its
  // functions cannot be had (asked again, it is tried again).
  const SqliteCalls* Calls(std::string& why);

 private:
  bool FindAll(std::string& why);

  std::mutex mutex_;
  const char* file_;
  host::SharedLibrary library_;
  SqliteCalls calls_{};
  bool loaded_ = false;
};

}  // namespace dups

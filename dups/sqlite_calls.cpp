#include "dups/sqlite_calls.h"

#include <memory>
#include <mutex>

#include "dups/sqlite_calls_testing.h"
#include "host/library.h"

namespace dups {

namespace {

constexpr const char* kLibrary = "libsqlite3.so.0";

std::mutex mutex;
const char* libraryFile = kLibrary;
std::unique_ptr<host::SharedLibrary> library;
SqliteCalls calls;
bool loaded = false;

template <typename Function>
bool Find(Function& into, const char* name, std::string& why) {
  into = reinterpret_cast<Function>(library->Symbol(name));
  if (into == nullptr) why = std::string(libraryFile) + " has no " + name;
  return into != nullptr;
}

bool FindAll(std::string& why) {
  return Find(calls.open_v2, "sqlite3_open_v2", why) && Find(calls.close, "sqlite3_close", why) &&
         Find(calls.errmsg, "sqlite3_errmsg", why) &&
         Find(calls.busy_timeout, "sqlite3_busy_timeout", why) &&
         Find(calls.exec, "sqlite3_exec", why) &&
         Find(calls.prepare_v2, "sqlite3_prepare_v2", why) &&
         Find(calls.step, "sqlite3_step", why) && Find(calls.reset, "sqlite3_reset", why) &&
         Find(calls.finalize, "sqlite3_finalize", why) &&
         Find(calls.bind_int64, "sqlite3_bind_int64", why) &&
         Find(calls.bind_blob, "sqlite3_bind_blob", why) &&
         Find(calls.bind_null, "sqlite3_bind_null", why) &&
         Find(calls.column_int, "sqlite3_column_int", why) &&
         Find(calls.column_int64, "sqlite3_column_int64", why) &&
         Find(calls.column_text, "sqlite3_column_text", why) &&
         Find(calls.column_blob, "sqlite3_column_blob", why) &&
         Find(calls.column_bytes, "sqlite3_column_bytes", why);
}

}  // namespace

const SqliteCalls* Sqlite(std::string& why) {
  std::lock_guard lock(mutex);
  if (loaded) return &calls;
  library = std::make_unique<host::SharedLibrary>();
  if (!library->Open(libraryFile, why) || !FindAll(why)) {
    library.reset();
    return nullptr;
  }
  loaded = true;
  return &calls;
}

void SetSqliteLibraryForTesting(const char* file) {
  std::lock_guard lock(mutex);
  libraryFile = file != nullptr ? file : kLibrary;
  loaded = false;
  library.reset();
}

}  // namespace dups

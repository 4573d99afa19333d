/*
 * Looks up the SQLite functions at run time and hands out one table of pointers to them. Calls
 * holds the mutex while it opens the library and has FindAll fill the table. Only a complete table
 * counts as loaded; after that the same pointer is returned without another lookup.
 */
#include "dups/sqlite_calls.h"

namespace dups {

namespace {

// Function is deduced from the field, so the symbol is cast to the type sqlite3.h declares.
template <typename Function>
bool Find(const host::SharedLibrary& library, const char* file, Function& into, const char* name,
          std::string& why) {
  into = reinterpret_cast<Function>(library.Symbol(name));
  if (into == nullptr) why = std::string(file) + " has no " + name;
  return into != nullptr;
}

}  // namespace

bool SqliteLibrary::FindAll(std::string& why) {
  auto find = [&](auto& into, const char* name) { return Find(library_, file_, into, name, why); };
  SqliteCalls& c = calls_;
  // The chain stops at the first missing function, so why names that one.
  return find(c.open_v2, "sqlite3_open_v2") && find(c.close, "sqlite3_close") &&
         find(c.errmsg, "sqlite3_errmsg") && find(c.busy_timeout, "sqlite3_busy_timeout") &&
         find(c.exec, "sqlite3_exec") && find(c.prepare_v2, "sqlite3_prepare_v2") &&
         find(c.step, "sqlite3_step") && find(c.reset, "sqlite3_reset") &&
         find(c.finalize, "sqlite3_finalize") && find(c.bind_int64, "sqlite3_bind_int64") &&
         find(c.bind_blob, "sqlite3_bind_blob") && find(c.bind_null, "sqlite3_bind_null") &&
         find(c.column_int, "sqlite3_column_int") && find(c.column_int64, "sqlite3_column_int64") &&
         find(c.column_text, "sqlite3_column_text") && find(c.column_blob, "sqlite3_column_blob") &&
         find(c.column_bytes, "sqlite3_column_bytes");
}

const SqliteCalls* SqliteLibrary::Calls(std::string& why) {
  std::lock_guard lock(mutex_);
  if (loaded_) return &calls_;
  if (!library_.IsOpen() && !library_.Open(file_, why)) return nullptr;
  // The library stays open on failure, so asking again repeats only the lookup.
  if (!FindAll(why)) return nullptr;
  loaded_ = true;
  return &calls_;
}

}  // namespace dups

#include "dups/hash_cache_file.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "host/paths.h"

namespace dups {

namespace {

constexpr std::string_view kSqliteMagic{"SQLite format 3\0", 16};
constexpr const char* kJournals[] = {"-wal", "-shm"};

bool Exists(const std::string& name) { return host::HostNameTaken(name); }

// The header of FILE: Absent, Foreign (why), CannotTell, or Ours when it is an
// SQLite database at all.
CacheFileKind ClassifyHeader(const std::string& file, std::string& why) {
  char header[100];
  size_t got = 0;
  switch (host::ReadFileHead(file, header, got)) {
    case host::HeadRead::Absent:
      return CacheFileKind::Absent;
    case host::HeadRead::Unreadable:
      return CacheFileKind::CannotTell;
    case host::HeadRead::NotRegular:
      why = "it is not a regular file";
      return CacheFileKind::Foreign;
    case host::HeadRead::Read:
      break;
  }
  if (got == 0) {
    why = "it is empty";
    return CacheFileKind::Foreign;
  }
  if (got < sizeof header || std::string_view(header, kSqliteMagic.size()) != kSqliteMagic) {
    why = "it is not an SQLite database";
    return CacheFileKind::Foreign;
  }
  return CacheFileKind::Ours;
}

// An SQLite URI naming the file, every byte that could be read as URI syntax escaped.
std::string FileUri(const std::string& file) {
  static const char* kHex = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : file) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        std::strchr("/._-~", c) != nullptr) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri + "?mode=ro&immutable=1";
}

enum class FormatSeen { Ours, NoTable, NotOurs, Unreadable };

// The format table of the database file itself, read as an unchanging file: no
// lock is taken and no journal file is opened or made, whoever else has it open.
FormatSeen ReadFormat(const SqliteCalls& sql, const std::string& file, std::string& why) {
  sqlite3* handle = nullptr;
  FormatSeen seen = FormatSeen::Unreadable;
  if (sql.open_v2(FileUri(file).c_str(), &handle,
                  SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW,
                  nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    int rc = sql.prepare_v2(handle, "SELECT format FROM zuk", -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
      rc = sql.step(statement);
      const unsigned char* text = rc == SQLITE_ROW ? sql.column_text(statement, 0) : nullptr;
      if (text != nullptr)
        seen = std::strncmp(reinterpret_cast<const char*>(text), kCacheFormatFamily,
                            std::strlen(kCacheFormatFamily)) == 0
                   ? FormatSeen::Ours
                   : FormatSeen::NotOurs;
      else if (rc == SQLITE_ROW || rc == SQLITE_DONE)
        seen = FormatSeen::NotOurs;
      else
        why = sql.errmsg(handle);
      sql.finalize(statement);
    } else if ((rc & 0xFF) == SQLITE_ERROR) {
      seen = FormatSeen::NoTable;  // "no such table": the schema was read
    } else {
      why = sql.errmsg(handle);
    }
  } else if (handle != nullptr) {
    why = sql.errmsg(handle);
  }
  if (handle != nullptr) sql.close(handle);
  return seen;
}

}  // namespace

CacheFileKind ClassifyCacheFile(const SqliteCalls* sql, const std::string& file, std::string& why) {
  const CacheFileKind header = ClassifyHeader(file, why);
  if (header != CacheFileKind::Ours || sql == nullptr) return header;
  // A run of ours writing the file at this moment may show a torn page: a few
  // tries before it counts as unreadable.
  FormatSeen seen = FormatSeen::Unreadable;
  for (int attempt = 0; attempt < 3 && seen == FormatSeen::Unreadable; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    seen = ReadFormat(*sql, file, why);
  }
  switch (seen) {
    case FormatSeen::Ours:
      return CacheFileKind::Ours;
    case FormatSeen::NoTable:
      why = "it is an SQLite database without ZUK's format table";
      return CacheFileKind::Foreign;
    case FormatSeen::NotOurs:
      why = "its format table is not ZUK's";
      return CacheFileKind::Foreign;
    case FormatSeen::Unreadable:
      break;
  }
  why = "it is an SQLite database that cannot be read (" + why + ")";
  return CacheFileKind::Foreign;
}

bool MakeCacheFile(const SqliteCalls& sql, const std::string& file, const std::string& schema,
                   std::string& why) {
  std::string temp = file + ".new.XXXXXX";
  if (const int error = host::MakeUniqueFile(temp); error != 0) {
    why = std::strerror(error);
    return false;
  }
  sqlite3* handle = nullptr;
  bool made = sql.open_v2(temp.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW,
                          nullptr) == SQLITE_OK &&
              sql.exec(handle, schema.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!made) why = handle != nullptr ? sql.errmsg(handle) : "cannot be opened";
  if (handle != nullptr) made = sql.close(handle) == SQLITE_OK && made;
  // Journal files left by an earlier file of this name would be read as the new
  // one's: they go aside first, as a set of their own.
  if (made && !Exists(file)) {
    bool orphans = false;
    for (const char* journal : kJournals) orphans |= Exists(file + journal);
    std::string aside;
    if (orphans && !SetCacheFileAside(file, aside)) {
      why = "journal files of an earlier cache are in the way";
      made = false;
    }
  }
  if (const int error = made ? host::RenameNoReplace(temp, file) : 0;
      error != 0 && error != EEXIST) {
    why = std::strerror(error);
    made = false;
  }
  host::RemoveHostName(temp);  // gone already when it took FILE's name
  return made;
}

bool SetCacheFileAside(const std::string& file, std::string& asName) {
  for (int n = 1; n < 1000; ++n) {
    const std::string name = file + ".bad" + (n > 1 ? "." + std::to_string(n) : "");
    if (Exists(name) || Exists(name + "-wal") || Exists(name + "-shm")) continue;
    if (const int error = Exists(file) ? host::RenameNoReplace(file, name) : 0; error != 0) {
      if (error == EEXIST) continue;
      return false;
    }
    bool moved = true;
    for (const char* journal : kJournals)
      if (Exists(file + journal))
        moved = host::RenameNoReplace(file + journal, name + journal) == 0 && moved;
    asName = name;
    return moved;
  }
  return false;
}

}  // namespace dups

#include "dups/hash_cache_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace dups {

namespace {

constexpr std::string_view kSqliteMagic{"SQLite format 3\0", 16};
constexpr const char* kJournals[] = {"-wal", "-shm"};

bool Exists(const std::string& name) {
  struct stat st;
  return lstat(name.c_str(), &st) == 0 || errno != ENOENT;
}

// Renames without ever replacing a file: false with errno EEXIST when `to` is taken.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a second name, then the first let go.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  unlink(from.c_str());
  return true;
}

// The header of FILE: Absent, Foreign (why), CannotTell, or Ours when it is an
// SQLite database at all.
CacheFileKind ClassifyHeader(const std::string& file, std::string& why) {
  const int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return CacheFileKind::Absent;
    return CacheFileKind::CannotTell;
  }
  struct stat st;
  char header[100];
  ssize_t got = -1;
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (regular) got = pread(fd, header, sizeof header, 0);
  close(fd);
  if (!regular) {
    why = "it is not a regular file";
    return CacheFileKind::Foreign;
  }
  if (got < 0) return CacheFileKind::CannotTell;
  if (got == 0) {
    why = "it is empty";
    return CacheFileKind::Foreign;
  }
  if (size_t(got) < sizeof header ||
      std::string_view(header, kSqliteMagic.size()) != kSqliteMagic) {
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
    if (attempt > 0) usleep(50 * 1000);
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
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  close(fd);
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
  if (made && !RenameNoReplace(temp, file) && errno != EEXIST) {
    why = std::strerror(errno);
    made = false;
  }
  unlink(temp.c_str());  // gone already when it took FILE's name
  return made;
}

bool SetCacheFileAside(const std::string& file, std::string& asName) {
  for (int n = 1; n < 1000; ++n) {
    const std::string name = file + ".bad" + (n > 1 ? "." + std::to_string(n) : "");
    if (Exists(name) || Exists(name + "-wal") || Exists(name + "-shm")) continue;
    if (Exists(file) && !RenameNoReplace(file, name)) {
      if (errno == EEXIST) continue;
      return false;
    }
    bool moved = true;
    for (const char* journal : kJournals)
      if (Exists(file + journal)) moved = RenameNoReplace(file + journal, name + journal) && moved;
    asName = name;
    return moved;
  }
  return false;
}

}  // namespace dups

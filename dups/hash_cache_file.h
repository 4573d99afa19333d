#pragma once
// The hash cache's file as a file: what an existing one is, how a new one comes
// into being and how a damaged one is set aside. Another program's file is only
// ever read, and only as SQLite reads a file it may not change: neither it nor
// its journal files are written, created or moved.
#include <string>

#include "dups/sqlite_calls.h"

namespace dups {

// The family of the format text in the cache's own table; the version follows.
inline constexpr const char* kCacheFormatFamily = "zuk content hashes ";

enum class CacheFileKind { Absent, Ours, Foreign, CannotTell };

// What FILE is, read without locks or journals: absent, a ZUK cache, or not one
// (`why` says what it is instead). CannotTell when it cannot be read at all
// (no permission, a symbolic link): the run that opens it says so. `sql` may be
// nullptr (SQLite missing): then only the file's header is looked at.
CacheFileKind ClassifyCacheFile(const SqliteCalls* sql, const std::string& file, std::string& why);

// Makes FILE as a complete new cache: `schema` run on a file of a temporary name
// beside it, which then takes FILE's name only if FILE is still free (a run
// making it at the same moment wins; its cache is used). False with the reason.
bool MakeCacheFile(const SqliteCalls& sql, const std::string& file, const std::string& schema,
                   std::string& why);

// Moves FILE and its -wal and -shm files to the first free name of FILE.bad,
// FILE.bad.2, ... (free with both journal names), never over another file.
// False when it cannot; `asName` is the name it got.
bool SetCacheFileAside(const std::string& file, std::string& asName);

}  // namespace dups

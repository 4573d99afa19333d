#pragma once
// Tests: load SQLite from another file name (a missing one shows a run whose
// --cache cannot be had); nullptr for the usual one. Forgets what was loaded.
namespace dups {
void SetSqliteLibraryForTesting(const char* file);
}  // namespace dups

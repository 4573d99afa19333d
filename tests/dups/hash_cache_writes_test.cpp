// What a run learns reaches the cache file whole: rows stored by the thousand
// from several threads are written while the run goes on and each is there once
// for the next run; a file's newer row takes the place of its older one, also
// when two runs wrote at once; a cache of the format before is made again; and
// a lock held while the rows are written costs one line and one bounded wait.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/process_testing.h"
#include "dups/hash_cache.h"
#include "scan/observer.h"
#include "tests/hostile/hostile.h"
#include "ui/engine_view.h"

namespace {

using dups::HashCache;

// Row n of a made-up tree: its own inode, times and hash.
HashCache::Row Made(uint64_t n, int64_t changed = 0) {
  HashCache::Row row;
  row.key = {77, 1000 + n, 3000 + n % 5, 1700000000000000000 + int64_t(n) + changed,
             1700000000000000000 + int64_t(n) + changed};
  row.hashes.haveEdge = true;
  row.hashes.edge = {n * 0x9E3779B97F4A7C15u + uint64_t(changed), n};
  return row;
}

int64_t Count(const std::string& file, const std::string& query) {
  sqlite3* db = nullptr;
  int64_t n = -1;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
      n = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return n;
}

std::string Text(const std::string& file, const std::string& query) {
  sqlite3* db = nullptr;
  std::string text;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0) != nullptr)
      text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return text;
}

// The cache of `file` for the test's own calls, its lines captured.
// The cache's lines reach the user through the screen's observer: without a
// terminal, on standard error (captured here).
class CacheFile {
 public:
  explicit CacheFile(const std::string& file) {
    caches_.Enable(file);
    scan::SetObserver(&screen_);
    console::CaptureOutput(true);
  }
  ~CacheFile() {
    console::CaptureOutput(false);
    scan::SetObserver(nullptr);
  }
  CacheFile(const CacheFile&) = delete;
  CacheFile& operator=(const CacheFile&) = delete;

  std::unique_ptr<HashCache> Open() { return caches_.Open(); }

 private:
  ui::EngineView screen_;
  dups::HashCacheSource caches_;
};

// One short run that learns `rows`: the cache opened, stored into and closed.
void Night(CacheFile& use, const std::vector<HashCache::Row>& rows) {
  std::unique_ptr<HashCache> cache = use.Open();
  ASSERT_NE(cache, nullptr) << console::TakeCapturedStdErr();
  cache->Store(rows);
}

bool Finds(const HashCache& cache, const HashCache::Row& row) {
  dups::CachedHashes found;
  return cache.Lookup(row.key, found) && found.haveEdge && found.edge == row.hashes.edge;
}

// Several threads storing as a run's workers do: the rows are in the file
// before the cache is closed, and after it every one is there exactly once.
TEST(HashCacheWrites, RowsStoredByTheThousandAreEachKeptOnce) {
  harness::TempTree state;
  const std::string file = state.Abs("hashes.sqlite");
  CacheFile use(file);
  constexpr uint64_t kThreads = 4, kEach = 6000, kAll = kThreads * kEach;
  {
    std::unique_ptr<HashCache> cache = use.Open();
    ASSERT_NE(cache, nullptr) << console::TakeCapturedStdErr();
    std::vector<std::thread> workers;
    for (uint64_t t = 0; t < kThreads; ++t)
      workers.emplace_back([&, t] {
        for (uint64_t k = t * kEach; k < (t + 1) * kEach; k += 100) {
          std::vector<HashCache::Row> rows;
          for (uint64_t n = k; n < k + 100; ++n) rows.push_back(Made(n));
          cache->Store(rows);
        }
      });
    for (std::thread& worker : workers) worker.join();
    // Written along the way: the file holds rows while the cache is still open.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int64_t written = 0;
    while ((written = Count(file, "SELECT count(*) FROM hashes")) < 8192 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(written, 8192);
  }
  EXPECT_EQ(Count(file, "SELECT count(*) FROM hashes"), int64_t(kAll));
  EXPECT_EQ(Count(file, "SELECT count(DISTINCT inode) FROM hashes"), int64_t(kAll));
  std::unique_ptr<HashCache> cache = use.Open();
  ASSERT_NE(cache, nullptr);
  uint64_t found = 0;
  for (uint64_t n = 0; n < kAll; ++n) found += Finds(*cache, Made(n)) ? 1 : 0;
  EXPECT_EQ(found, kAll);
  EXPECT_EQ(console::TakeCapturedStdErr(), "");
}

// A file read again after it changed: its new row counts and the old one
// goes. Two runs at once that both replaced it leave two rows: the next run
// takes the newer and removes the other. A rowid one run freed and gave to
// another file's row is not that file's to the other run: that row stays.
TEST(HashCacheWrites, ANewerRowOfAFileTakesThePlaceOfTheOlder) {
  harness::TempTree state;
  const std::string file = state.Abs("hashes.sqlite");
  const auto rowsOf = [&](uint64_t n) {
    return Count(file, "SELECT count(*) FROM hashes WHERE inode = " + std::to_string(1000 + n));
  };
  CacheFile use(file);
  Night(use, {Made(1), Made(2)});
  Night(use, {Made(1, 10), Made(3)});
  EXPECT_EQ(rowsOf(1), 1);
  {
    std::unique_ptr<HashCache> one = use.Open(), other = use.Open();
    ASSERT_TRUE(one && other);
    // ONE's and THREE's rows go, then the new ones are added: FOUR takes the
    // rowid that was ONE's, which the other run still has for ONE.
    one->Store(std::vector{Made(4), Made(3, 10), Made(1, 20)});
    one.reset();
    other->Store(std::vector{Made(3, 20), Made(1, 30)});
  }
  EXPECT_EQ(rowsOf(1), 2);
  {
    std::unique_ptr<HashCache> next = use.Open();
    ASSERT_NE(next, nullptr);
    for (int64_t changed : {0, 10, 20}) EXPECT_FALSE(Finds(*next, Made(1, changed))) << changed;
    EXPECT_TRUE(Finds(*next, Made(1, 30)));
    EXPECT_TRUE(Finds(*next, Made(2)));
    EXPECT_TRUE(Finds(*next, Made(3, 20)));
    EXPECT_TRUE(Finds(*next, Made(4)));
  }
  for (uint64_t n : {1, 2, 3, 4}) EXPECT_EQ(rowsOf(n), 1) << n;
  EXPECT_EQ(console::TakeCapturedStdErr(), "");
}

// The report without its title line, which carries the time.
std::string Body(const std::string& report) {
  const size_t start = report.find("Duplicate file list ");
  const size_t end = report.find("\r\n", start);
  if (start == std::string::npos || end == std::string::npos) return report;
  return report.substr(0, start) + report.substr(end);
}

// A cache of the format before (its rows in a table by device and inode) is
// made again in this one, quietly: its rows are dropped and the run's own kept.
TEST(HashCacheWrites, ACacheOfTheFormatBeforeIsMadeAgain) {
  harness::TempTree tree, out, state;
  tree.File("A/ONE.DAT", std::string(3000, 'x'));
  tree.File("B/TWO.DAT", std::string(3000, 'x'));
  tree.File("C/OTHER.DAT", std::string(3000, 'y'));
  const std::string file = state.Abs("hashes.sqlite");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(db,
                   "PRAGMA journal_mode=WAL;"
                   "CREATE TABLE zuk(format TEXT NOT NULL, key BLOB NOT NULL);"
                   "INSERT INTO zuk VALUES('zuk content hashes 2', x'0123456789abcdef');"
                   "CREATE TABLE hashes(device INTEGER NOT NULL, inode INTEGER NOT NULL,"
                   " size INTEGER NOT NULL, mtime INTEGER NOT NULL, ctime INTEGER NOT NULL,"
                   " edge BLOB, whole BLOB, row_check INTEGER NOT NULL,"
                   " PRIMARY KEY(device, inode)) WITHOUT ROWID;"
                   "INSERT INTO hashes VALUES(1, 424242, 3000, 1, 1, randomblob(16), NULL, 5);",
                   nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(db);
  std::vector<std::string> args = hostile::Drives(tree);
  const hostile::Unattended plain = hostile::RunUnattended(args, out, "/m=alias");
  ASSERT_NE(plain.report.find("TWO.DAT"), std::string::npos) << plain.report;
  args.push_back("--cache=" + file);
  for (int night = 0; night < 2; ++night) {
    const hostile::Unattended cached = hostile::RunUnattended(args, out, "/m=alias");
    EXPECT_EQ(cached.run.exitCode, 0) << cached.run.err;
    EXPECT_EQ(cached.run.err, "") << "night " << night;
    EXPECT_EQ(Body(cached.report), Body(plain.report)) << "night " << night;
    EXPECT_EQ(Text(file, "SELECT format FROM zuk"), "zuk content hashes 3");
    EXPECT_EQ(Count(file, "SELECT count(*) FROM hashes WHERE inode = 424242"), 0);
    EXPECT_EQ(Count(file, "SELECT count(*) FROM hashes"), 3) << "night " << night;
  }
}

// Another program holding the write lock while the rows of a run are written
// along the way: one wait of at most the run's 10 s for all the writes, one
// line, and the cache is written again once the lock is gone.
TEST(HashCacheWrites, ALockHeldWhileRowsAreWrittenCostsOneLineAndOneWait) {
  harness::TempTree state;
  const std::string file = state.Abs("hashes.sqlite");
  CacheFile use(file);
  Night(use, {Made(0)});
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const auto start = std::chrono::steady_clock::now();
  {
    std::unique_ptr<HashCache> cache = use.Open();
    ASSERT_NE(cache, nullptr) << console::TakeCapturedStdErr();
    for (uint64_t k = 1; k < 30000; k += 1000) {
      std::vector<HashCache::Row> rows;
      for (uint64_t n = k; n < k + 1000; ++n) rows.push_back(Made(n));
      cache->Store(rows);
    }
  }
  const auto waited = std::chrono::steady_clock::now() - start;
  const std::string err = console::TakeCapturedStdErr();
  sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  EXPECT_EQ(err, "zuk: the hash cache " + file +
                     " stayed locked by another program (waited 10 s); the hashes of this run are"
                     " not kept\n");
  EXPECT_LT(waited, std::chrono::seconds(20));
  Night(use, {Made(5)});
  EXPECT_EQ(console::TakeCapturedStdErr(), "");
  std::unique_ptr<HashCache> after = use.Open();
  EXPECT_TRUE(Finds(*after, Made(0)));
  EXPECT_TRUE(Finds(*after, Made(5)));
  EXPECT_FALSE(Finds(*after, Made(6)));
}

}  // namespace

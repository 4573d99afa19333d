// The hash cache is never wrong and never in the way: a row that does not hold
// is unknown, equal hashes are still compared byte for byte, another program's
// file is refused and left as it is, and a held lock ends in a bounded wait.
#include "dups/hash_cache.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "console/process_testing.h"
#include "tests/hostile/hostile.h"

namespace {

namespace fs = std::filesystem;

// The report without its title line, which carries the time.
std::string Body(const std::string& report) {
  const size_t start = report.find("Duplicate file list ");
  const size_t end = report.find("\r\n", start);
  if (start == std::string::npos || end == std::string::npos) return report;
  return report.substr(0, start) + report.substr(end);
}

hostile::Unattended Alias(const harness::TempTree& tree, harness::TempTree& out,
                          std::vector<std::string> options = {}) {
  std::vector<std::string> args = hostile::Drives(tree);
  args.insert(args.end(), options.begin(), options.end());
  return hostile::RunUnattended(args, out, "/m=alias");
}

std::string Contents(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

size_t Lines(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

// `size` bytes of `seed`'s own pattern.
std::string Bytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string text(size, '\0');
  for (char& c : text) c = static_cast<char>('a' + random() % 26);
  return text;
}

dups::CacheKey KeyOfPath(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return {uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size),
          int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
          int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

// Runs SQL on the cache file as another program would.
void Sql(const std::string& file, const std::string& text) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, text.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << text << ": " << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// Property: a row planted to give file B the hashes of file A (same size,
// other bytes) never puts them in one group: equal hashes are compared byte for
// byte. Small runs, runs of more files than one batch, and large files.
TEST(HashCache, APlantedRowNeverMakesDifferentFilesOneGroup) {
  struct Case {
    const char* what;
    size_t size, others;
  };
  for (const Case& c : {Case{"small run", 100, 0}, Case{"many small files", 100, 300},
                        Case{"large files", 300000, 0}}) {
    harness::TempTree tree, out, state;
    const std::string a = Bytes(c.size, 1);
    std::string b = a;
    b[c.size / 2] ^= 1;  // same size, same first and last blocks, other bytes
    tree.File("A.DAT", a);
    tree.File("B.DAT", b);
    tree.File("SUB/C.DAT", a);
    for (size_t k = 0; k < c.others; ++k)
      tree.File("O/" + std::to_string(k), Bytes(c.size, 10 + k));
    const std::string file = state.Abs("hashes.sqlite");
    const std::string cache = "--cache=" + file;
    const hostile::Unattended plain = Alias(tree, out);
    ASSERT_EQ(Alias(tree, out, {cache}).run.exitCode, 0);
    dups::HashCacheSource caches;
    caches.Enable(file);
    console::CaptureOutput(true);
    {
      std::unique_ptr<dups::HashCache> planted = caches.Open();
      ASSERT_NE(planted, nullptr) << console::TakeCapturedStdErr();
      dups::CachedHashes ofA;
      ASSERT_TRUE(planted->Lookup(KeyOfPath(tree.Abs("A.DAT")), ofA)) << c.what;
      planted->Store(KeyOfPath(tree.Abs("B.DAT")), ofA);
    }
    console::CaptureOutput(false);
    for (int night = 0; night < 2; ++night) {
      const hostile::Unattended cached = Alias(tree, out, {cache});
      EXPECT_EQ(cached.run.exitCode, 0) << c.what << ": " << cached.run.err;
      EXPECT_EQ(cached.run.err, "") << c.what;
      EXPECT_EQ(cached.report.find("B.DAT"), std::string::npos) << c.what << "\n" << cached.report;
      EXPECT_NE(cached.report.find("C.DAT"), std::string::npos) << c.what;
      EXPECT_EQ(Body(cached.report), Body(plain.report)) << c.what << " night " << night;
    }
  }
}

// Three copies among other files of their size: a row that lost its truth
// would rule a copy out, and the group would shrink.
void ThreeCopies(harness::TempTree& tree) {
  const std::string copy = Bytes(3000, 7);
  for (const char* name : {"A/ONE.DAT", "B/TWO.DAT", "C/THREE.DAT"}) tree.File(name, copy);
  for (int k = 0; k < 20; ++k) tree.File("OTHER/" + std::to_string(k), Bytes(3000, 100 + k));
  tree.File("BIG/X.IMG", Bytes(200000, 3));
  tree.File("BIG/Y.IMG", Bytes(200000, 3));
  tree.File("BIG/Z.IMG", Bytes(200000, 4));
}

// A changed field of a row makes it unknown, never a different hash: the
// groups stay those of a run without the cache, with nothing said. Damage to
// the key every row is checked with fails every row: the file is set aside,
// under a name no other file has, with one line, and rebuilt.
TEST(HashCache, ARowThatFailsItsCheckIsUnknown) {
  harness::TempTree tree, out, state;
  ThreeCopies(tree);
  const std::string file = state.Abs("hashes.sqlite");
  const std::string cache = "--cache=" + file;
  const hostile::Unattended plain = Alias(tree, out);
  ASSERT_NE(plain.report.find("THREE.DAT"), std::string::npos);
  const dups::CacheKey two = KeyOfPath(tree.Abs("B/TWO.DAT"));
  const dups::CacheKey other = KeyOfPath(tree.Abs("OTHER/5"));
  const std::string whereTwo = " WHERE inode = " + std::to_string(int64_t(two.inode));
  const std::string whereX =
      " WHERE inode = " + std::to_string(int64_t(KeyOfPath(tree.Abs("BIG/X.IMG")).inode));
  struct Case {
    const char* what;
    std::string sql;
  };
  const std::vector<Case> cases = {
      {"edge", "UPDATE hashes SET edge = randomblob(16)" + whereTwo},
      {"the last byte of the edge",
       "UPDATE hashes SET edge = CAST(substr(edge, 1, 15) AS BLOB) || x'00'" + whereTwo},
      {"whole", "UPDATE hashes SET whole = randomblob(16)" + whereX},
      {"check", "UPDATE hashes SET row_check = row_check + 1" + whereTwo},
      // The row of another file of the size, moved onto TWO's key.
      {"moved", "DELETE FROM hashes" + whereTwo +
                    "; UPDATE hashes SET inode = " + std::to_string(int64_t(two.inode)) +
                    ", mtime = " + std::to_string(two.mtimeNs) +
                    ", ctime = " + std::to_string(two.ctimeNs) +
                    " WHERE inode = " + std::to_string(int64_t(other.inode))},
  };
  for (const Case& c : cases) {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file + suffix, ec);
    ASSERT_EQ(Alias(tree, out, {cache}).run.err, "");
    Sql(file, c.sql);
    for (int night = 0; night < 2; ++night) {
      const hostile::Unattended cached = Alias(tree, out, {cache});
      EXPECT_EQ(cached.run.exitCode, 0) << c.what;
      EXPECT_EQ(cached.run.err, "") << c.what;
      EXPECT_EQ(Body(cached.report), Body(plain.report)) << c.what << " night " << night;
    }
  }
  // The key: every row fails. FILE.bad is someone's, FILE.bad.2 has a journal.
  std::ofstream(file + ".bad") << "keep me";
  std::ofstream(file + ".bad.2-wal") << "keep me too";
  Sql(file, "UPDATE zuk SET key = randomblob(8)");
  const hostile::Unattended damaged = Alias(tree, out, {cache});
  EXPECT_EQ(damaged.run.exitCode, 0);
  EXPECT_EQ(Body(damaged.report), Body(plain.report));
  EXPECT_EQ(damaged.run.err, "zuk: the hash cache " + file +
                                 " was damaged (26 rows fail their check); set aside as " + file +
                                 ".bad.3 and rebuilt\n");
  EXPECT_EQ(Contents(file + ".bad"), "keep me");
  EXPECT_EQ(Contents(file + ".bad.2-wal"), "keep me too");
  EXPECT_TRUE(fs::exists(file + ".bad.3"));
  const hostile::Unattended rebuilt = Alias(tree, out, {cache});
  EXPECT_EQ(rebuilt.run.err, "");
  EXPECT_EQ(Body(rebuilt.report), Body(plain.report));
}

// Bytes flipped anywhere in the file, or its end cut off: the groups are those
// of a run without the cache, with at most one line; or, when what is left is
// no longer a ZUK cache at all, a command-line error that leaves it as it is.
TEST(HashCache, FlippedBytesAndACutEndNeverChangeTheGroups) {
  harness::TempTree tree, out, state;
  ThreeCopies(tree);
  for (int k = 0; k < 150; ++k) tree.File("MORE/" + std::to_string(k), Bytes(50 + k % 40, 500 + k));
  const std::string good = state.Abs("good.sqlite"), file = state.Abs("hashes.sqlite");
  const hostile::Unattended plain = Alias(tree, out);
  ASSERT_EQ(Alias(tree, out, {"--cache=" + good}).run.err, "");
  const std::string bytes = Contents(good);
  ASSERT_GT(bytes.size(), 8192u);
  std::mt19937 random(2027);
  std::vector<std::pair<std::string, std::string>> damaged;
  for (int trial = 0; trial < 40; ++trial) {
    std::string spoilt = bytes;
    const int flips = 1 + int(random() % 8);
    for (int f = 0; f < flips; ++f) spoilt[random() % spoilt.size()] ^= char(1 << (random() % 8));
    damaged.emplace_back("flip " + std::to_string(trial), spoilt);
  }
  for (size_t cut : {size_t(1), size_t(100), bytes.size() / 2, bytes.size() - 60})
    damaged.emplace_back("cut " + std::to_string(cut), bytes.substr(0, bytes.size() - cut));
  for (const auto& [what, spoilt] : damaged) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(state.path()))
      if (entry.path() != good) fs::remove(entry.path(), ec);
    std::ofstream(file, std::ios::binary) << spoilt;
    const hostile::Unattended cached = Alias(tree, out, {"--cache=" + file});
    if (cached.run.exitCode == 1) {
      EXPECT_EQ(cached.run.err.rfind("zuk: --cache: " + file + " is not a ZUK hash cache (", 0), 0u)
          << what << ": " << cached.run.err;
      EXPECT_EQ(Contents(file), spoilt) << what;
      EXPECT_EQ(cached.report, "") << what;
      continue;
    }
    EXPECT_EQ(cached.run.exitCode, 0) << what << ": " << cached.run.err;
    EXPECT_LE(Lines(cached.run.err), 1u) << what << ": " << cached.run.err;
    if (!cached.run.err.empty()) {
      EXPECT_EQ(cached.run.err.rfind("zuk: the hash cache " + file, 0), 0u) << cached.run.err;
    }
    EXPECT_EQ(Body(cached.report), Body(plain.report)) << what;
    const hostile::Unattended next = Alias(tree, out, {"--cache=" + file});
    EXPECT_EQ(Body(next.report), Body(plain.report)) << what << ", the night after";
  }
}

// A file that is not a ZUK cache is a command-line error naming it, before
// anything is scanned; the file and its journal files stay byte for byte as
// they were, and nothing is made beside them.
TEST(HashCache, AFileThatIsNotACacheIsRefusedAndLeftAsItIs) {
  harness::TempTree tree, out;
  ThreeCopies(tree);
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    const char* why;
  };
  sqlite3* writer = nullptr;  // keeps the WAL database's journal files in use
  const std::vector<Case> cases = {
      {"text", [](const std::string& f) { std::ofstream(f) << "my notes\n"; },
       "it is not an SQLite database"},
      {"empty", [](const std::string& f) { std::ofstream{f}; }, "it is empty"},
      {"directory", [](const std::string& f) { fs::create_directory(f); },
       "it is not a regular file"},
      {"database",
       [](const std::string& f) {
         Sql(f, "CREATE TABLE photos(name TEXT); INSERT INTO photos VALUES('a.jpg');");
       },
       "it is an SQLite database without ZUK's format table"},
      {"a table named zuk",
       [](const std::string& f) {
         Sql(f, "CREATE TABLE zuk(format TEXT); INSERT INTO zuk VALUES('x');");
       },
       "its format table is not ZUK's"},
      {"WAL database in use",
       [&](const std::string& f) {
         ASSERT_EQ(sqlite3_open(f.c_str(), &writer), SQLITE_OK);
         std::string rows =
             "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
             "CREATE TABLE t(n INTEGER);";
         for (int k = 0; k < 100; ++k) rows += "INSERT INTO t VALUES(" + std::to_string(k) + ");";
         ASSERT_EQ(sqlite3_exec(writer, rows.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
       },
       "it is an SQLite database without ZUK's format table"},
  };
  for (const Case& c : cases) {
    harness::TempTree state;
    const std::string file = state.Abs("theirs.db");
    c.make(file);
    std::vector<std::pair<std::string, std::string>> before;
    for (const auto& entry : fs::directory_iterator(state.path()))
      before.emplace_back(entry.path(), entry.is_regular_file() ? Contents(entry.path()) : "");
    for (const std::vector<std::string>& form :
         {std::vector<std::string>{"--cache=" + file}, std::vector<std::string>{"--cache", file}}) {
      const hostile::Unattended u = Alias(tree, out, form);
      EXPECT_EQ(u.run.exitCode, 1) << c.what;
      EXPECT_EQ(u.run.err, "zuk: --cache: " + file + " is not a ZUK hash cache (" + c.why +
                               "); it is left as it is\n")
          << c.what;
      EXPECT_EQ(u.report, "") << c.what;
    }
    std::vector<std::pair<std::string, std::string>> after;
    for (const auto& entry : fs::directory_iterator(state.path()))
      after.emplace_back(entry.path(), entry.is_regular_file() ? Contents(entry.path()) : "");
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before) << c.what;
    if (writer != nullptr) {
      EXPECT_EQ(before.size(), 3u) << "the WAL database has its -wal and -shm";
      int rows = 0;
      sqlite3_exec(
          writer, "SELECT count(*) FROM t",
          [](void* n, int, char** v, char**) { return *static_cast<int*>(n) = std::atoi(v[0]), 0; },
          &rows, nullptr);
      EXPECT_EQ(rows, 100);
      sqlite3_close(writer);
      writer = nullptr;
    }
  }
}

// Another program holding the file's lock for the whole run: the run waits a
// bounded time, then goes on without the cache, says so in one line and
// writes the full report. Once the lock is gone the cache is used again.
TEST(HashCache, AHeldLockIsWaitedForABoundedTime) {
  for (const char* hold : {"BEGIN IMMEDIATE",
                           "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;"
                           " DELETE FROM hashes WHERE inode = -1"}) {
    harness::TempTree tree, out, state;
    ThreeCopies(tree);
    const std::string file = state.Abs("hashes.sqlite");
    const std::string cache = "--cache=" + file;
    ASSERT_EQ(Alias(tree, out, {cache}).run.err, "");
    tree.File("NEW/FOUR.DAT", Contents(tree.Abs("A/ONE.DAT")));  // something to write
    const hostile::Unattended plain = Alias(tree, out);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, hold, nullptr, nullptr, nullptr), SQLITE_OK) << hold;
    const hostile::Unattended held = Alias(tree, out, {cache});
    sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_FALSE(held.run.timedOut) << hold;
    EXPECT_EQ(held.run.exitCode, 0) << hold << ": " << held.run.err;
    EXPECT_EQ(Body(held.report), Body(plain.report)) << hold;
    EXPECT_EQ(held.run.err.rfind("zuk: the hash cache " + file, 0), 0u) << held.run.err;
    EXPECT_NE(held.run.err.find("locked by another program (waited 10 s)"), std::string::npos)
        << held.run.err;
    EXPECT_EQ(Lines(held.run.err), 1u) << held.run.err;
    const hostile::Unattended after = Alias(tree, out, {cache});
    EXPECT_EQ(after.run.err, "") << hold;
    EXPECT_EQ(Body(after.report), Body(plain.report)) << hold;
  }
}

// --cache FILE takes the next argument as its file, unless that is an option.
TEST(HashCache, TheFileMayBeTheNextArgument) {
  harness::TempTree tree, out, state, home;
  ThreeCopies(tree);
  const std::string file = state.Abs("nightly.sqlite");
  const hostile::Unattended plain = Alias(tree, out);
  for (int night = 0; night < 2; ++night) {
    const hostile::Unattended cached = Alias(tree, out, {"--cache", file});
    EXPECT_EQ(cached.run.exitCode, 0) << cached.run.err;
    EXPECT_EQ(cached.run.err, "");
    EXPECT_EQ(Body(cached.report), Body(plain.report));
  }
  EXPECT_TRUE(fs::is_regular_file(file));
  // Followed by an option: the default file.
  std::vector<std::string> args = hostile::Drives(tree);
  args.insert(args.end(), {"--cache", "/m=alias", "--subst", "D:", out.path(), "/l=D:\\OUT.LOG"});
  const hostile::ShellResult r = hostile::Shell("XDG_CACHE_HOME=" + hostile::Quote(home.path()) +
                                                " " + hostile::ZukCommand(args));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Body(out.Read("OUT.LOG")), Body(plain.report));
  EXPECT_TRUE(fs::is_regular_file(home.Abs("zuk/hashes.sqlite")));
}

}  // namespace

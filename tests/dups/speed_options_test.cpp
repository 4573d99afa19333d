// The speed options: --jobs bounds the reading threads and never changes a
// result; --cache keeps content hashes between runs and never changes one
// either, whatever state its file is in.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "console/process_testing.h"
#include "dups/hash_cache.h"
#include "host/cpus.h"
#include "scan/observer.h"
#include "tests/hostile/hostile.h"
#include "ui/engine_view.h"

namespace {

namespace fs = std::filesystem;

// The report without its title line, which carries the time.
std::string Body(const std::string& report) {
  // Cuts from the title up to its line end, which stays. A report lacking either is returned
  // whole, so a broken report still shows up as a difference.
  const size_t start = report.find("Duplicate file list ");
  const size_t end = report.find("\r\n", start);
  if (start == std::string::npos || end == std::string::npos) return report;
  return report.substr(0, start) + report.substr(end);
}

// Makes one unattended run over tree and returns its exit code, error text and report. The options
// follow the drive arguments; the mode is passed separately.
hostile::Unattended Zuk(const harness::TempTree& tree, harness::TempTree& out,
                        const std::string& mode, std::vector<std::string> options = {}) {
  std::vector<std::string> args = hostile::Drives(tree);
  args.insert(args.end(), options.begin(), options.end());
  return hostile::RunUnattended(args, out, mode);
}

// Copies, same sizes with other bytes at the start, the middle or the end,
// hard links, empty files, small and large runs, over several directories.
void Mixed(harness::TempTree& tree, unsigned seed) {
  // The seed fixes the whole tree, so a failure can be repeated.
  std::mt19937 random(seed);
  auto bytes = [&](size_t size) {
    std::string text(size, '\0');
    // With three letters, tiny files often coincide by chance: a 1-byte file has just three
    // possible contents.
    for (char& c : text) c = static_cast<char>('a' + random() % 3);
    return text;
  };
  for (int k = 0; k < 60; ++k) {
    // Sixty files share seven sizes, so equal sizes with different contents are common and size
    // alone cannot settle the groups.
    const size_t size = std::vector<size_t>{0, 1, 100, 5000, 9000, 70000, 300000}[random() % 7];
    std::string contents = bytes(size);
    const std::string dir =
        "D" + std::to_string(random() % 7) + "/S" + std::to_string(random() % 3);
    const std::string name = dir + "/F" + std::to_string(k) + ".DAT";
    tree.File(name, contents);
    // Copy, near copy and hard link each come up about once in five; the other two values add
    // nothing. The added file keeps the base name F<k>.DAT, so name mode groups it even where the
    // contents differ.
    switch (random() % 5) {
      case 0:
        tree.File("COPY" + std::to_string(random() % 4) + "/F" + std::to_string(k) + ".DAT",
                  contents);
        break;
      case 1:
        // Flipping the lowest bit surely changes the byte and keeps the size. An empty file has no
        // byte to change, so its near copy is a true copy.
        if (!contents.empty()) contents[random() % contents.size()] ^= 1;
        tree.File("NEAR/F" + std::to_string(k) + ".DAT", contents);
        break;
      case 2:
        fs::create_directories(tree.Abs("LINKS"));
        fs::create_hard_link(tree.Abs(name), tree.Abs("LINKS/F" + std::to_string(k) + ".DAT"));
        break;
      default:
        break;
    }
  }
}

TEST(JobsOption, EveryCountFindsTheSameGroupsInBothModes) {
  harness::TempTree tree, out;
  Mixed(tree, 7);
  for (const char* mode : {"/m=name", "/m=alias"}) {
    const hostile::Unattended plain = Zuk(tree, out, mode);
    ASSERT_EQ(plain.run.exitCode, 0) << plain.run.err;
    // Guards the comparisons below, which two empty reports would also pass.
    ASSERT_NE(plain.report.find("\r\n"), std::string::npos);
    // 1 and 256 are the ends of the accepted range; the next test has 0 and 257 refused.
    for (const char* jobs : {"--jobs=1", "--jobs=2", "--jobs=256"}) {
      const hostile::Unattended bounded = Zuk(tree, out, mode, {jobs});
      EXPECT_EQ(bounded.run.exitCode, 0) << jobs << " " << bounded.run.err;
      EXPECT_EQ(Body(bounded.report), Body(plain.report)) << mode << " " << jobs;
    }
    const hostile::Unattended spaced = Zuk(tree, out, mode, {"--jobs", "1"});
    EXPECT_EQ(Body(spaced.report), Body(plain.report)) << mode << " --jobs 1";
  }
}

TEST(JobsOption, ABadCountIsACommandLineErrorNamingTheOption) {
  harness::TempTree tree, out;
  tree.File("A", "x");
  for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{{"--jobs=0"},
                                                                            {"--jobs=257"},
                                                                            {"--jobs=ten"},
                                                                            {"--jobs="},
                                                                            {"--jobs=-1"},
                                                                            {"--jobs=1000"},
                                                                            {"--jobs=2x"},
                                                                            {"--jobs"},
                                                                            {"--cache="}}) {
    const hostile::Unattended u = Zuk(tree, out, "/m=alias", bad);
    EXPECT_EQ(u.run.exitCode, 1) << bad[0];
    // Without an equals sign find returns npos, and substr then keeps the whole word, as for the
    // bare --jobs.
    const std::string option = bad[0].substr(0, bad[0].find('='));
    // rfind with position 0 looks only at the start, so this is a prefix test.
    EXPECT_EQ(u.run.err.rfind("zuk: " + option, 0), 0u) << bad[0] << ": " << u.run.err;
    EXPECT_EQ(u.report, "") << bad[0];
  }
}

TEST(UsableCpus, QuotasRoundUpAndNoQuotaLeavesTheAffinity) {
  struct Case {
    const char* cpuMax;
    unsigned cpus;
  };
  for (const Case& c :
       {Case{"max 100000\n", 0}, Case{"100000 100000\n", 1}, Case{"150000 100000\n", 2},
        Case{"50000 100000", 1}, Case{"400000 100000", 4}, Case{"", 0}, Case{"garbage", 0}})
    EXPECT_EQ(host::CpusFromQuota(c.cpuMax), c.cpus) << c.cpuMax;
  EXPECT_GE(host::UsableCpus(), 1u);
  EXPECT_LE(host::UsableCpus(), std::max(1u, std::thread::hardware_concurrency()));
}

// Property: over random trees, edited between runs (contents changed in place
// with the size kept, files replaced, copies made), ALIAS with the cache finds
// exactly the groups of ALIAS without it, on its first night and after.
TEST(HashCache, GroupsAreThoseOfARunWithoutIt) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    harness::TempTree tree, out, state;
    Mixed(tree, seed);
    // The cache lies in a tree of its own, outside the mapped drives, so it does not appear in the
    // reports. It is kept through the three nights of a seed.
    const std::string cache = "--cache=" + state.Abs("hashes.sqlite");
    std::mt19937 random(seed * 31);
    for (int night = 0; night < 3; ++night) {
      const hostile::Unattended plain = Zuk(tree, out, "/m=alias");
      const hostile::Unattended cached = Zuk(tree, out, "/m=alias", {cache});
      ASSERT_EQ(cached.run.exitCode, 0) << cached.run.err;
      // A run that gives up its cache says so here and still finds the right groups, so the
      // comparison of reports alone would not notice.
      EXPECT_EQ(cached.run.err, "");
      EXPECT_EQ(Body(cached.report), Body(plain.report)) << "seed " << seed << " night " << night;
      // Same sizes, other bytes: only a stale hash could hide these changes.
      std::vector<fs::path> files;
      // Empty files are left out because the edit below takes a remainder by the length. The list
      // is made afresh each night and so includes earlier copies.
      for (const auto& entry : fs::recursive_directory_iterator(tree.path()))
        if (entry.is_regular_file() && entry.file_size() > 0) files.push_back(entry.path());
      for (int edit = 0; edit < 6 && !files.empty(); ++edit) {
        const fs::path& file = files[random() % files.size()];
        std::ifstream in(file, std::ios::binary);
        std::string contents((std::istreambuf_iterator<char>(in)), {});
        in.close();
        contents[random() % contents.size()] = static_cast<char>('a' + random() % 3);
        // Opening for both input and output does not truncate, so the file is rewritten in place
        // with its size and inode kept. Its hard links change with it. The new byte may equal the
        // old one, which leaves the contents as they were.
        std::ofstream(file, std::ios::binary | std::ios::in | std::ios::out) << contents;
        // Edits 0 and 3 also make a duplicate of the edited file. The same file can be drawn
        // again, and without overwrite_existing the second copy would throw.
        if (edit % 3 == 0)
          fs::copy_file(file, file.string() + ".COPY", fs::copy_options::overwrite_existing);
      }
    }
    EXPECT_TRUE(fs::exists(state.Abs("hashes.sqlite")));
  }
}

TEST(HashCache, AReadOnlyDirectoryRunsWithoutIt) {
  harness::TempTree tree, out, state;
  Mixed(tree, 5);
  fs::create_directories(state.Abs("ro"));
  // Root writes anywhere: the run is then made as nobody, on trees it may read.
  std::string prefix;
  // Permission bits do not stop root from writing, so the read-only directory would have no effect
  // on it.
  if (hostile::RunningAsRoot()) {
    if (std::system("command -v setpriv > /dev/null") != 0) GTEST_SKIP() << "root without setpriv";
    // The runs under the other user id must read the tree and write the report, though they own
    // none of these files.
    for (const harness::TempTree* t : {&tree, &out, &state}) {
      chmod(t->path().c_str(), 0777);
      for (const auto& entry : fs::recursive_directory_iterator(t->path()))
        chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
    }
    prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  // Has to follow the loop above, which sets every directory to 0777, this one included.
  chmod(state.Abs("ro").c_str(), 0555);
  std::vector<std::string> args = hostile::Drives(tree);
  // The reference run uses the same prefix, so both runs have the same rights and differ only in
  // the cache option.
  const hostile::Unattended plain = hostile::RunUnattended(args, out, "/m=alias", prefix);
  args.push_back("--cache=" + state.Abs("ro/hashes.sqlite"));
  const hostile::Unattended cached = hostile::RunUnattended(args, out, "/m=alias", prefix);
  // Restored before the assertions, because a failing ASSERT returns at once and would leave the
  // directory read-only.
  chmod(state.Abs("ro").c_str(), 0755);
  ASSERT_EQ(plain.run.exitCode, 0) << plain.run.err;
  EXPECT_EQ(cached.run.exitCode, 0);
  EXPECT_EQ(Body(cached.report), Body(plain.report));
  EXPECT_EQ(cached.run.err.rfind("zuk: ", 0), 0u) << cached.run.err;
  EXPECT_EQ(std::count(cached.run.err.begin(), cached.run.err.end(), '\n'), 1) << cached.run.err;
  EXPECT_FALSE(fs::exists(state.Abs("ro/hashes.sqlite")));
}

// SQLite is loaded only when --cache asks for it: without the library the run
// says so in one line (on standard error, where no terminal is) and goes on
// without the cache, leaving no file behind; with it, the same cache opens.
TEST(HashCache, WithoutTheLibraryTheRunGoesOnWithoutIt) {
  harness::TempTree state;
  const std::string file = state.Abs("hashes.sqlite");
  dups::HashCacheSource absent("libzuk-absent-sqlite.so.0"), present;
  absent.Enable(file);
  present.Enable(file);
  ui::EngineView screen;
  scan::SetObserver(&screen);
  console::CaptureOutput(true);
  const bool opened = absent.Open() != nullptr;
  const std::string err = console::TakeCapturedStdErr();
  const bool fileMade = fs::exists(file);
  const bool openedWithLibrary = present.Open() != nullptr;
  console::TakeCapturedStdErr();
  console::CaptureOutput(false);
  scan::SetObserver(nullptr);
  EXPECT_FALSE(opened);
  EXPECT_FALSE(fileMade);
  EXPECT_EQ(err.rfind("zuk: SQLite cannot be loaded (", 0), 0u) << err;
  EXPECT_NE(err.find("running without the hash cache"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_TRUE(openedWithLibrary);
}

// Two runs at once on one cache file: both finish with the groups of a run
// without it, and the file is sound for a third.
TEST(HashCache, TwoRunsAtOnceShareTheFile) {
  // Each of the simultaneous runs has its own output tree, so their reports cannot overwrite each
  // other and the cache file is all they share for writing.
  harness::TempTree tree, out1, out2, state;
  Mixed(tree, 3);
  const std::string cache = "--cache=" + state.Abs("hashes.sqlite");
  const hostile::Unattended plain = Zuk(tree, out1, "/m=alias");
  hostile::Unattended a, b;
  std::thread other([&] { b = Zuk(tree, out2, "/m=alias", {cache}); });
  a = Zuk(tree, out1, "/m=alias", {cache});
  // b is written by the other thread and may be read only after this join.
  other.join();
  for (const hostile::Unattended* u : {&a, &b}) {
    EXPECT_EQ(u->run.exitCode, 0) << u->run.err;
    // Waiting for the other run's lock must not make either run complain or drop the cache.
    EXPECT_EQ(u->run.err, "");
    EXPECT_EQ(Body(u->report), Body(plain.report));
  }
  const hostile::Unattended third = Zuk(tree, out1, "/m=alias", {cache});
  EXPECT_EQ(third.run.err, "");
  EXPECT_EQ(Body(third.report), Body(plain.report));
}

// The default run stores nothing anywhere.
TEST(HashCache, WithoutTheOptionNothingIsStored) {
  harness::TempTree tree, out, home;
  Mixed(tree, 2);
  std::vector<std::string> args = hostile::Drives(tree);
  args.insert(args.end(), {"--subst", "D:", out.path(), "/m=alias", "/l=D:\\OUT.LOG"});
  // Both variables point into one empty tree, so a cache made at a default place under either
  // would be found there.
  const hostile::ShellResult r =
      hostile::Shell("XDG_CACHE_HOME=" + hostile::Quote(home.path()) +
                     " HOME=" + hostile::Quote(home.path()) + " " + hostile::ZukCommand(args));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::is_empty(home.path()));
  fs::remove(out.Abs("OUT.LOG"));
  // The bare option takes its place from XDG_CACHE_HOME. Finding the file there also shows that
  // the check for an empty tree looked in the right place.
  const hostile::ShellResult cached =
      hostile::Shell("XDG_CACHE_HOME=" + hostile::Quote(home.path()) + " " +
                     hostile::ZukCommand(args) + " --cache");
  EXPECT_EQ(cached.exitCode, 0) << cached.err;
  EXPECT_TRUE(fs::exists(home.Abs("zuk/hashes.sqlite")));
}

}  // namespace

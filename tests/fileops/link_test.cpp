// L: tagged files become links to their group's kept copy, only when that loses
// nothing, and never with a moment in which a name is missing.
#include "fileops/link.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fileops/reclaim_settings.h"
#include "host/testing.h"
#include "scan/run_flags.h"
#include "tests/fileops/reclaim.h"
#include "tests/fileops/session.h"

namespace {

namespace fs = std::filesystem;
using zuktest::InodeOf;
using zuktest::Session;

void TagPath(const std::string& dosPath) {
  scan::Catalog& catalog = Session::Current().catalog;
  const int line = Session::LineOf(dosPath);
  ASSERT_GE(line, 0) << dosPath;
  scan::SetFileTagged(catalog.Tables.ListedFile(line), true);
  ++catalog.Tables.TaggedCount;
}

// L answered with Y; returns the message line after it.
std::string Link(Session& session) {
  std::string question;
  session.Keys({'Y'}, [&](size_t) { question = zuktest::MessageText(); });
  fileops::LinkTaggedFiles(session.catalog, session.list, session.reclaim.settings, session.shown);
  EXPECT_EQ(session.KeysLeft(), 0u);
  EXPECT_TRUE(question.starts_with("Replace ")) << question;
  return zuktest::MessageText();
}

TEST(Link, TaggedCopiesBecomeHardLinksAndLeaveTheList) {
  harness::TempTree tree;
  tree.File("A/ONE.DAT", "the same bytes");
  tree.File("B/TWO.DAT", "the same bytes");
  tree.File("C/SIX.DAT", "the same bytes");
  tree.File("A/P.TXT", "pair");
  tree.File("B/Q.TXT", "pair");
  Session session(tree, scan::ALIAS);
  scan::Catalog& catalog = session.catalog;
  ASSERT_EQ(catalog.Tables.DuplicateCount, 5u);
  TagPath("C:\\B\\TWO.DAT");
  TagPath("C:\\C\\SIX.DAT");
  std::string question;
  session.Keys({'y'}, [&](size_t) { question = zuktest::MessageText(); });
  EXPECT_EQ(
      fileops::LinkTaggedFiles(catalog, session.list, session.reclaim.settings, session.shown), 1);
  EXPECT_EQ(question, "Replace 2 tagged files by links to their group's kept copy? (Y/N)");
  EXPECT_EQ(zuktest::MessageText(), "Linked 2");
  EXPECT_EQ(InodeOf(tree.Abs("B/TWO.DAT")), InodeOf(tree.Abs("A/ONE.DAT")));
  EXPECT_EQ(InodeOf(tree.Abs("C/SIX.DAT")), InodeOf(tree.Abs("A/ONE.DAT")));
  for (const char* rel : {"A/ONE.DAT", "B/TWO.DAT", "C/SIX.DAT"})
    EXPECT_EQ(tree.Read(rel), "the same bytes") << rel;
  // The group's sole survivor leaves the list as well; the pair stays.
  EXPECT_EQ(Session::ListedPaths(), (std::vector<std::string>{"C:\\A\\P.TXT", "C:\\B\\Q.TXT"}));
  EXPECT_EQ(catalog.Tables.TaggedCount, 0);
  // No temporary name is left behind.
  for (const auto& entry : fs::recursive_directory_iterator(tree.path()))
    EXPECT_EQ(entry.path().filename().string().find(".zuk-"), std::string::npos) << entry.path();
}

TEST(Link, NoIsACancel) {
  harness::TempTree tree;
  tree.File("A/X.DAT", "same");
  tree.File("B/X.DAT", "same");
  Session session(tree, scan::ALIAS);
  scan::Catalog& catalog = session.catalog;
  TagPath("C:\\B\\X.DAT");
  session.Keys({'n'});
  EXPECT_EQ(
      fileops::LinkTaggedFiles(catalog, session.list, session.reclaim.settings, session.shown), 0);
  EXPECT_EQ(zuktest::MessageText(), "Link request cancelled");
  EXPECT_NE(InodeOf(tree.Abs("A/X.DAT")), InodeOf(tree.Abs("B/X.DAT")));
  EXPECT_EQ(catalog.Tables.DuplicateCount, 2u);
}

// Each case leaves every file as it was, listed and tagged, and says why.
TEST(Link, SkipsWhatCannotBeLinkedWithoutLoss) {
  harness::TempTree tree;
  // NAME mode: same name, same size, other bytes.
  tree.File("A/DIFF.TXT", "alpha");
  tree.File("B/DIFF.TXT", "bravo");
  // Changed after the scan (same size, later time).
  tree.File("A/CHANGED.TXT", "same", 1000);
  tree.File("B/CHANGED.TXT", "same", 1000);
  // Every copy tagged: nothing to link to.
  tree.File("A/ALL.TXT", "all");
  tree.File("B/ALL.TXT", "all");
  Session session(tree);
  scan::Catalog& catalog = session.catalog;
  TagPath("C:\\B\\DIFF.TXT");
  TagPath("C:\\B\\CHANGED.TXT");
  TagPath("C:\\A\\ALL.TXT");
  TagPath("C:\\B\\ALL.TXT");
  tree.File("B/CHANGED.TXT", "SAME", 2000);
  const std::vector<std::string> before = Session::ListedPaths();
  EXPECT_EQ(Link(session), "Linked 0, skipped 4: 2 no kept copy, 1 changed, 1 different");
  EXPECT_EQ(Session::ListedPaths(), before);
  EXPECT_EQ(catalog.Tables.TaggedCount, 4);
  EXPECT_EQ(tree.Read("B/DIFF.TXT"), "bravo");
  EXPECT_EQ(tree.Read("B/CHANGED.TXT"), "SAME");
  EXPECT_NE(InodeOf(tree.Abs("A/DIFF.TXT")), InodeOf(tree.Abs("B/DIFF.TXT")));
  EXPECT_NE(InodeOf(tree.Abs("A/CHANGED.TXT")), InodeOf(tree.Abs("B/CHANGED.TXT")));
  EXPECT_NE(InodeOf(tree.Abs("A/ALL.TXT")), InodeOf(tree.Abs("B/ALL.TXT")));
}

TEST(Link, AKeptCopyThatChangedLinksNothing) {
  harness::TempTree tree;
  tree.File("A/X.DAT", "same", 1000);
  tree.File("B/X.DAT", "same", 1000);
  Session session(tree, scan::ALIAS);
  const std::string kept = Session::PathOf(0);
  TagPath(Session::PathOf(1));
  const std::string keptRel = kept.substr(3, 1) + "/X.DAT";
  tree.File(keptRel, "SAME", 2000);
  EXPECT_EQ(Link(session), "Linked 0, skipped 1: 1 kept copy changed");
  EXPECT_NE(InodeOf(tree.Abs("A/X.DAT")), InodeOf(tree.Abs("B/X.DAT")));
}

TEST(Link, AcrossFileSystemsIsSkipped) {
  harness::TempTree tree;
  zuktest::TmpfsMount other(tree.Abs("MNT"));
  if (!other.mounted()) GTEST_SKIP() << other.why();
  tree.File("A/X.DAT", "same bytes");
  tree.File("MNT/X.DAT", "same bytes");
  Session session(tree, scan::ALIAS);
  scan::Catalog& catalog = session.catalog;
  ASSERT_EQ(catalog.Tables.DuplicateCount, 2u);
  TagPath(Session::PathOf(1));
  EXPECT_EQ(Link(session), "Linked 0, skipped 1: 1 other file system");
  EXPECT_EQ(tree.Read("MNT/X.DAT"), "same bytes");
  EXPECT_EQ(tree.Read("A/X.DAT"), "same bytes");
  EXPECT_EQ(catalog.Tables.DuplicateCount, 2u);
}

// A reader opening every tagged name in a loop while L swaps them: each open
// must find the file, before the swap or after it.
TEST(Link, TheNameNeverDisappearsDuringTheSwap) {
  harness::TempTree tree;
  constexpr int kCopies = 300;
  const std::string bytes(4096, 'z');
  for (int i = 0; i < kCopies; ++i) tree.File("D/F" + std::to_string(i), bytes);
  Session session(tree, scan::ALIAS);
  scan::Catalog& catalog = session.catalog;
  ASSERT_EQ(catalog.Tables.DuplicateCount, static_cast<uint32_t>(kCopies));
  for (uint32_t line = 1; line < catalog.Tables.DuplicateCount; ++line)
    TagPath(Session::PathOf(line));
  std::atomic<bool> done{false};
  std::atomic<int> missing{0}, opens{0};
  std::thread reader([&] {
    while (!done.load()) {
      for (int i = 0; i < kCopies; ++i) {
        const int fd = ::open(tree.Abs("D/F" + std::to_string(i)).c_str(), O_RDONLY);
        if (fd < 0)
          ++missing;
        else
          ::close(fd);
        ++opens;
      }
    }
  });
  const std::string message = Link(session);
  done = true;
  reader.join();
  EXPECT_EQ(message, "Linked " + std::to_string(kCopies - 1));
  EXPECT_EQ(missing.load(), 0) << "of " << opens.load() << " opens";
  EXPECT_GT(opens.load(), kCopies);
  const ino_t inode = InodeOf(tree.Abs("D/F0"));
  for (int i = 0; i < kCopies; ++i) {
    EXPECT_EQ(InodeOf(tree.Abs("D/F" + std::to_string(i))), inode) << i;
    EXPECT_EQ(tree.Read("D/F" + std::to_string(i)), bytes) << i;
  }
}

// Clones where the file system can; elsewhere a refusal, never a copy.
TEST(Link, ReflinkClonesOrRefuses) {
  harness::TempTree tree;
  tree.File("A/X.DAT", "cloned bytes", 1000);
  tree.File("B/X.DAT", "cloned bytes", 2000);
  Session session(tree, scan::ALIAS);
  scan::Catalog& catalog = session.catalog;
  session.reclaim.settings.reflink = true;
  const std::string kept = Session::PathOf(0).substr(3, 1) + "/X.DAT";
  const std::string tagged = Session::PathOf(1).substr(3, 1) + "/X.DAT";
  TagPath(Session::PathOf(1));
  const ino_t before = InodeOf(tree.Abs(tagged));
  const auto time = fs::last_write_time(tree.Abs(tagged));
  const std::string message = Link(session);
  EXPECT_EQ(tree.Read(tagged), "cloned bytes");
  EXPECT_NE(InodeOf(tree.Abs(tagged)), InodeOf(tree.Abs(kept))) << "a clone is its own file";
  if (message == "Linked 0, skipped 1: 1 cannot clone") {
    EXPECT_EQ(InodeOf(tree.Abs(tagged)), before) << "a refusal leaves the file as it was";
    EXPECT_EQ(catalog.Tables.DuplicateCount, 2u);
  } else {
    EXPECT_EQ(message, "Linked 1");
    EXPECT_NE(InodeOf(tree.Abs(tagged)), before);
    EXPECT_EQ(fs::last_write_time(tree.Abs(tagged)), time) << "the clone keeps the file's time";
  }
}

// On a file system that clones: a file of its own with the kept copy's bytes,
// the old file's mode and time, and no tie to the kept copy afterwards.
TEST(Link, ReflinkMakesAnIndependentClone) {
  harness::TempTree tree;
  zuktest::CloningMount btrfs(tree, "FS");
  if (!btrfs.mounted()) GTEST_SKIP() << btrfs.why();
  const std::string bytes(200000, 'c');
  tree.File("FS/A/X.DAT", bytes, 1000);
  tree.File("FS/B/X.DAT", bytes, 2000);
  fs::permissions(tree.Abs("FS/B/X.DAT"),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                  fs::perm_options::replace);
  Session session(tree, scan::ALIAS);
  session.reclaim.settings.reflink = true;
  const int tagged = Session::LineOf("C:\\FS\\B\\X.DAT");
  ASSERT_GE(tagged, 0);
  TagPath("C:\\FS\\B\\X.DAT");
  const ino_t before = InodeOf(tree.Abs("FS/B/X.DAT"));
  const auto time = fs::last_write_time(tree.Abs("FS/B/X.DAT"));
  EXPECT_EQ(Link(session), "Linked 1");
  EXPECT_NE(InodeOf(tree.Abs("FS/B/X.DAT")), before);
  EXPECT_NE(InodeOf(tree.Abs("FS/B/X.DAT")), InodeOf(tree.Abs("FS/A/X.DAT")));
  EXPECT_EQ(tree.Read("FS/B/X.DAT"), bytes);
  EXPECT_EQ(fs::last_write_time(tree.Abs("FS/B/X.DAT")), time);
  EXPECT_EQ(fs::status(tree.Abs("FS/B/X.DAT")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  tree.File("FS/A/X.DAT", "the kept copy changes later");
  EXPECT_EQ(tree.Read("FS/B/X.DAT"), bytes) << "a clone stays independent";
}

// Another process writes into the kept copy or the tagged file while L works
// on it (an editor saving, a watcher that reacts to the temporary name). Each
// case writes at one step of the swap; whatever the step, the tagged name ends
// on its own inode with whatever was written to it, and L counts it.
struct Race {
  const char* label;
  host::LinkStep step;
  bool intoKept;     // else into the tagged file
  bool keepingTime;  // the old modification time put back: only the change time shows
  bool reflink;
  const char* message;
};
void PrintTo(const Race& r, std::ostream* os) { *os << r.label; }

class LinkRace : public testing::TestWithParam<Race> {};

TEST_P(LinkRace, AWriteDuringTheSwapLeavesTheTaggedFileItsOwnInode) {
  const Race& race = GetParam();
  harness::TempTree tree;
  std::unique_ptr<zuktest::CloningMount> btrfs;
  std::string dir;
  if (race.reflink) {
    btrfs = std::make_unique<zuktest::CloningMount>(tree, "FS");
    if (!btrfs->mounted()) GTEST_SKIP() << btrfs->why();
    dir = "FS/";
  }
  const std::string bytes = "the scanned bytes", written = "WRITTEN MID-SWAP!";
  tree.File(dir + "A/X.DAT", bytes, 1000);
  tree.File(dir + "B/X.DAT", bytes, 1000);
  Session session(tree, scan::ALIAS);
  scan::Catalog& catalog = session.catalog;
  ASSERT_EQ(catalog.Tables.DuplicateCount, 2u);
  session.reclaim.settings.reflink = race.reflink;
  const std::string kept = dir + Session::PathOf(0).substr(dir.size() + 3, 1) + "/X.DAT";
  const std::string tagged = dir + Session::PathOf(1).substr(dir.size() + 3, 1) + "/X.DAT";
  TagPath(Session::PathOf(1));
  const ino_t taggedInode = InodeOf(tree.Abs(tagged));
  // The writer opened its file before L began, as a process that has it open does.
  const std::string victim = race.intoKept ? kept : tagged;
  const int fd = ::open(tree.Abs(victim).c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  if (race.keepingTime) zuktest::WaitForTheChangeClock(tree, victim);
  int writes = 0;
  host::SetLinkStepHook([&](host::LinkStep step) {
    if (step != race.step || writes++ > 0) return;
    struct stat before {};
    ::fstat(fd, &before);
    ASSERT_EQ(::pwrite(fd, written.data(), written.size(), 0), ssize_t(written.size()));
    if (race.keepingTime) {
      const struct timespec times[2] = {before.st_atim, before.st_mtim};
      ::futimens(fd, times);
    }
  });
  const std::string message = Link(session);
  host::SetLinkStepHook({});
  ::close(fd);
  EXPECT_EQ(writes, 1) << "the step was reached";
  EXPECT_EQ(message, race.message);
  EXPECT_EQ(InodeOf(tree.Abs(tagged)), taggedInode) << "the tagged file's own inode";
  EXPECT_EQ(tree.Read(tagged), race.intoKept ? bytes : written);
  EXPECT_EQ(tree.Read(kept), race.intoKept ? written : bytes);
  EXPECT_NE(InodeOf(tree.Abs(tagged)), InodeOf(tree.Abs(kept)));
  EXPECT_EQ(catalog.Tables.DuplicateCount, 2u) << "both stay listed";
  EXPECT_EQ(catalog.Tables.TaggedCount, 1);
  for (const auto& entry : fs::recursive_directory_iterator(tree.path()))
    EXPECT_EQ(entry.path().filename().string().find(".zuk-"), std::string::npos) << entry.path();
}

using host::LinkStep;
constexpr const char* kKeptChanged = "Linked 0, skipped 1: 1 kept copy changed";
constexpr const char* kChangedText = "Linked 0, skipped 1: 1 changed";

INSTANTIATE_TEST_SUITE_P(
    Table, LinkRace,
    testing::Values(
        // Before the link: only the check of the kept copy right then sees it.
        Race{"KeptBeforeTheLink", LinkStep::Held, true, true, false, kKeptChanged},
        Race{"KeptBeforeTheRename", LinkStep::Linked, true, true, false, kKeptChanged},
        Race{"TaggedBeforeTheRename", LinkStep::Linked, false, true, false, kChangedText},
        Race{"TaggedAfterTheRename", LinkStep::Swapped, false, false, false, kChangedText},
        Race{"KeptAfterTheRename", LinkStep::Swapped, true, false, false, kChangedText},
        Race{"CloneKeptBeforeTheClone", LinkStep::Held, true, true, true, kKeptChanged},
        Race{"CloneKeptBeforeTheRename", LinkStep::Linked, true, true, true, kKeptChanged},
        Race{"CloneTaggedAfterTheRename", LinkStep::Swapped, false, false, true, kChangedText},
        Race{"CloneKeptAfterTheRename", LinkStep::Swapped, true, false, true, kChangedText}),
    [](const testing::TestParamInfo<Race>& info) { return info.param.label; });

}  // namespace

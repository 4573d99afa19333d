// The walk and a duplicate pass with a recording observer in place of the screen:
// what the engine tells, in order, and that it stops when the observer says so.
#include "scan/observer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dups/name_mode.h"
#include "scan/run_flags.h"
#include "tests/scan/scan_fixture.h"

namespace scantest {
namespace {

class Recorder final : public scan::Observer {
 public:
  std::vector<std::string> events;
  int stopAfterFiles = -1;  // ShouldStop turns true once this many files were counted
  uint32_t files = 0;
  int64_t work = 0;

  void StageStarted(std::string_view what) override {
    events.push_back("stage " + std::string(what));
  }
  void StageEnded() override { events.push_back("end"); }
  void WorkTotal(int32_t units) override { events.push_back("total " + std::to_string(units)); }
  void WorkDone(int32_t units) override { work = units; }
  void WorkAdded(uint64_t units) override { work += static_cast<int64_t>(units); }
  void StillWorking() override {}
  void DirectoryEntered(const std::string& path) override { events.push_back("dir " + path); }
  void Counted(scan::Count which, uint32_t value) override {
    if (which == scan::Count::Files) files = value;
  }
  void DriveStatisticsRead() override { events.push_back("statistics"); }
  void Message(std::string_view text) override { events.push_back("message " + std::string(text)); }
  void Notice(std::string_view text) override { events.push_back("notice " + std::string(text)); }
  void Error(std::string_view text) override { events.push_back("error " + std::string(text)); }
  void DriveError(std::string_view text) override {
    events.push_back("drive error " + std::string(text));
  }
  bool ShouldStop() override { return stopAfterFiles >= 0 && files >= uint32_t(stopAfterFiles); }
};

class ObserverTest : public ScanTest {
 protected:
  void TearDown() override {
    scan::SetObserver(nullptr);
    ScanTest::TearDown();
  }
  // Walks drive C: with the recorder, the screen left alone.
  void WalkWith(Recorder& recorder) {
    Map({{"C:", ""}});
    scan::Run.CurrentDrive = 2;
    scan::SetObserver(&recorder);
    ASSERT_EQ(scan::LogInDrive(), 1);
    scan::ResetTables();
    scan::WalkDirectory(scan::AddDirectory(0, "C:"), "");
  }
};

TEST_F(ObserverTest, TheWalkTellsDirectoriesCountsAndWorkAndDrawsNothing) {
  tree.File("A/ONE.TXT", "1");
  tree.File("A/B/TWO.TXT", "22");
  tree.File("THREE.TXT", "333");
  const std::string pathBefore = PanelText(0, 13, 20);
  Recorder recorder;
  WalkWith(recorder);
  EXPECT_EQ(recorder.events.front(), "statistics");
  std::vector<std::string> dirs;
  for (const std::string& event : recorder.events)
    if (event.rfind("dir ", 0) == 0) dirs.push_back(event);
  // Each directory as it is entered, and its parent again on the way back.
  EXPECT_EQ(dirs, (std::vector<std::string>{"dir C:\\", "dir C:\\A\\", "dir C:\\A\\B\\",
                                            "dir C:\\A\\", "dir C:\\", "dir "}));
  EXPECT_EQ(recorder.files, 3u);
  EXPECT_EQ(scan::Tables.FileCount, 3u);
  EXPECT_GT(recorder.work, 0);
  EXPECT_EQ(PanelText(0, 13, 20), pathBefore);  // the screen heard nothing
}

TEST_F(ObserverTest, TheWalkAndTheNamePassStopWhenTheObserverSaysSo) {
  for (int i = 0; i < 20; ++i) tree.File("D" + std::to_string(i) + "/SAME.TXT", "x");
  Recorder recorder;
  recorder.stopAfterFiles = 5;
  WalkWith(recorder);
  EXPECT_LT(scan::Tables.FileCount, 20u);

  recorder.stopAfterFiles = -1;
  scan::ResetTables();
  scan::WalkDirectory(scan::AddDirectory(0, "C:"), "");
  ASSERT_EQ(scan::Tables.FileCount, 20u);
  scan::BuildFileIndex();
  recorder.events.clear();
  const dups::NameRanks ranks = dups::SortByName();
  recorder.stopAfterFiles = 0;  // stop at once
  dups::IdentifyByName(ranks);
  EXPECT_EQ(recorder.events.front(), "stage Alphabetically sorting file list");
  EXPECT_EQ(recorder.events.back(), "end");
  EXPECT_EQ(scan::Tables.DuplicateCount, 0u);
}

}  // namespace
}  // namespace scantest

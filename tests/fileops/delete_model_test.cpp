// Random sequences of tag, untag, single and tagged deletions, with files spoiled
// behind the program's back, checked after every step against a plain model of
// the list and of the disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fileops/delete.h"
#include "tests/fileops/session.h"

namespace {

namespace fs = std::filesystem;
using zuktest::Session;

// One list line cut down to what the tests compare. The defaulted equality lets whole vectors be
// checked in one assertion, so order, group number and tag all count.
struct Line {
  std::string rel;
  uint32_t group;
  bool tagged;
  bool operator==(const Line&) const = default;
};

std::string RelOf(const std::string& dosPath) {
  std::string rel = dosPath.substr(3);
  std::replace(rel.begin(), rel.end(), '\\', '/');
  return rel;
}

class Model {
 public:
  std::vector<Line> lines;
  std::set<std::string> onDisk;
  std::set<std::string> replaced;  // present, but not the file that was scanned
  uint32_t fileCount = 0;

  bool Deletable(const Line& line) const {
    return onDisk.count(line.rel) && !replaced.count(line.rel);
  }
  // Takes the file off the disk set, the count and the list. The path is read from the line, so
  // the line has to be erased last.
  void Unlink(size_t index) {
    onDisk.erase(lines[index].rel);
    --fileCount;
    lines.erase(lines.begin() + static_cast<long>(index));
  }
  // Counts the neighbours of the same group on both sides, the line itself included. With groups
  // 1,1,3,3 and index 2, begin stays 2 and end moves to 4, giving 2. It relies on a group's lines
  // standing together.
  size_t RunLength(size_t index) const {
    size_t begin = index, end = index + 1;
    while (begin > 0 && lines[begin - 1].group == lines[index].group) --begin;
    while (end < lines.size() && lines[end].group == lines[index].group) ++end;
    return end - begin;
  }
  // The single delete: a group left with one line loses it.
  void DeleteLine(size_t index) {
    const uint32_t group = lines[index].group;
    Unlink(index);
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].group == group && RunLength(i) == 1) {
        lines.erase(lines.begin() + static_cast<long>(i));
        break;
      }
  }
  // The tagged delete, walked as literally as it is described: restart after
  // every removal.
  void DeleteTagged() {
    for (bool again = true; again;) {
      again = false;
      for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].tagged && Deletable(lines[i])) {
          Unlink(i);
          again = true;
          break;
        }
    }
    // Pruning waits until the deletions are over and then looks at every group. A tagged file that
    // could not go is dropped too when it is the last of its group, and its tag leaves the count
    // with it.
    for (bool again = true; again;) {
      again = false;
      for (size_t i = 0; i < lines.size(); ++i)
        if (RunLength(i) == 1) {
          lines.erase(lines.begin() + static_cast<long>(i));
          again = true;
          break;
        }
    }
  }
  int Tagged() const {
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [](auto& l) { return l.tagged; }));
  }
};

std::vector<Line> ListedLines() {
  std::vector<Line> lines;
  for (uint32_t i = 0; i < Session::Current().catalog.Tables.DuplicateCount; ++i) {
    const int line = static_cast<int>(i);
    lines.push_back({RelOf(Session::PathOf(line)), Session::Group(line), Session::Tagged(line)});
  }
  return lines;
}

std::set<std::string> FilesOnDisk(const harness::TempTree& tree) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(tree.path()))
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), tree.path()).string());
  return files;
}

void ExpectConsistent(const Model& model, const harness::TempTree& tree, const std::string& step) {
  scan::Catalog& catalog = Session::Current().catalog;
  SCOPED_TRACE(step);
  // Fatal, since the later checks mean little once the lists differ. It returns from this function
  // alone, which is why RunSequence asks HasFatalFailure.
  ASSERT_EQ(ListedLines(), model.lines);
  EXPECT_EQ(catalog.Tables.DuplicateCount, model.lines.size());
  EXPECT_EQ(catalog.Tables.TaggedCount, model.Tagged());
  EXPECT_EQ(catalog.Tables.FileCount, model.fileCount);
  EXPECT_EQ(catalog.Tables.FileIndex.size(), catalog.Tables.FileCount);
  EXPECT_EQ(FilesOnDisk(tree), model.onDisk);
  // List entries are positions in the file table. A removal shortens that table, so a position
  // left unadjusted may point past the end or coincide with another; the range check and the set
  // size look for both.
  std::set<uint32_t> positions;
  for (uint32_t i = 0; i < catalog.Tables.DuplicateCount; ++i) {
    EXPECT_LT(catalog.Tables.DuplicateList[i], catalog.Tables.FileCount);
    positions.insert(catalog.Tables.DuplicateList[i]);
  }
  EXPECT_EQ(positions.size(), catalog.Tables.DuplicateCount) << "a file listed twice";
  for (size_t i = 0; i < model.lines.size(); ++i) EXPECT_GE(model.RunLength(i), 2u);
}

void BuildTree(harness::TempTree& tree, std::mt19937& random) {
  for (int name = 0; name < 9; ++name) {
    // A name that gets one copy counts as a file but has no line in the list.
    const int copies = std::uniform_int_distribution<int>(1, 4)(random);
    for (int copy = 0; copy < copies; ++copy)
      tree.File("D" + std::to_string(copy) + "/N" + std::to_string(name) + ".TXT",
                "name " + std::to_string(name) + " copy " + std::to_string(copy));
  }
}

void RunSequence(unsigned seed) {
  std::mt19937 random(seed);
  harness::TempTree tree;
  BuildTree(tree, random);
  Session session(tree);
  scan::Catalog& catalog = session.catalog;
  Model model;
  // The starting state is copied from the program, so the sequence tests the changes and not the
  // first scan.
  model.lines = ListedLines();
  model.onDisk = FilesOnDisk(tree);
  model.fileCount = catalog.Tables.FileCount;
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
  for (int step = 0; step < 40 && !model.lines.empty(); ++step) {
    const size_t line = pick(model.lines.size());
    session.Select(static_cast<int>(line));
    const bool yes = pick(5) != 0;
    const uint16_t answer = yes ? uint16_t{'Y'} : uint16_t{'N'};
    std::string what;
    switch (pick(6)) {
      case 0:
      case 1:
        what = "toggle " + std::to_string(line);
        EXPECT_EQ(fileops::ToggleTag(catalog, session.list), 1);
        model.lines[line].tagged = !model.lines[line].tagged;
        break;
      case 2: {
        what = "untag all";
        const bool any = model.Tagged() > 0;
        // With no tags the refusal waits for one key; with tags UntagAll asks nothing.
        session.Keys(any ? std::vector<uint16_t>{} : std::vector<uint16_t>{' '});
        EXPECT_EQ(fileops::UntagAll(catalog, session.list), any ? 1 : 0);
        for (Line& l : model.lines) l.tagged = false;
        break;
      }
      case 3: {
        what = std::string("delete ") + std::to_string(line) + (yes ? " yes" : " no");
        // A vanished file is refused before the question, so no key is queued for it. A replaced
        // one is still asked about and then refused even after Y.
        const bool present = model.onDisk.count(model.lines[line].rel) > 0;
        session.Keys(present ? std::vector<uint16_t>{answer} : std::vector<uint16_t>{});
        const bool goes = present && yes && model.Deletable(model.lines[line]);
        EXPECT_EQ(fileops::DeleteCurrentFile(catalog, session.list, session.reclaim.settings,
                                             session.shown),
                  goes ? 1 : 0);
        if (goes) model.DeleteLine(line);
        break;
      }
      case 4:
        what = std::string("delete tagged") + (yes ? " yes" : " no");
        // Leaves the step before anything has changed, so the checks below the switch are skipped
        // too.
        if (model.Tagged() == 0) continue;
        session.Keys({answer});
        // The result tells that the deletion was confirmed, not that a file went.
        EXPECT_EQ(fileops::DeleteTaggedFiles(catalog, session.list, session.reclaim, session.shown),
                  yes ? 1 : 0);
        if (yes) model.DeleteTagged();
        break;
      default: {
        const std::string rel = model.lines[line].rel;
        if (!model.onDisk.count(rel)) continue;
        // The program is not told: lines, tags and fileCount stay as they are in the model as
        // well. A replacement has 40 bytes where the scanned file had 13.
        fs::remove(tree.Abs(rel));
        if (pick(2)) {
          what = "vanish " + rel;
          model.onDisk.erase(rel);
        } else {
          what = "replace " + rel;
          tree.File(rel, "something else entirely, of another size");
          model.replaced.insert(rel);
        }
      }
    }
    // A key left over means that an expected question was not asked.
    EXPECT_EQ(session.KeysLeft(), 0u) << what;
    ExpectConsistent(
        model, tree,
        "seed " + std::to_string(seed) + " step " + std::to_string(step) + ": " + what);
    if (testing::Test::HasFatalFailure()) return;
  }
}

TEST(DeleteModel, RandomSequencesKeepTablesListAndDiskInStep) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    RunSequence(seed);
    if (HasFatalFailure()) return;
  }
}

}  // namespace

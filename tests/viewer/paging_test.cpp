// Moving through files: every displayed line is visited once in each direction,
// in order, with the right line number and a full page, on random files and on
// the layouts that defeat half-chunk steps.
#include <algorithm>
#include <cerrno>

#include "host/testing.h"
#include "tests/viewer/viewer_fixture.h"

namespace viewertest {
namespace {

using viewer::kTextRows;
using viewer::Pager;

// The page shown matches lines N.. of the whole file, rows past its end blank.
void ExpectPage(const Pager& p, const std::vector<Line>& ref, const char* where) {
  ASSERT_EQ(p.chunkStart % 256, 0u) << where;
  ASSERT_GE(p.topIndex, 0) << where;
  ASSERT_LT(p.topIndex, p.lineCount) << where;
  ASSERT_GE(p.topLineNumber, 1u) << where;
  ASSERT_LE(p.topLineNumber, ref.size()) << where;
  for (int row = 0; row < kTextRows; ++row) {
    const size_t n = size_t(p.topLineNumber - 1) + size_t(row);
    if (n < ref.size()) {
      ASSERT_LT(p.topIndex + row, p.lineCount)
          << where << ": row " << row << " of line " << p.topLineNumber << " is missing";
      ASSERT_EQ(ShownLine(p, row), ref[n]) << where << ": line " << n + 1 << " on row " << row;
    } else {
      ASSERT_GE(p.topIndex + row, p.lineCount) << where << ": row " << row << " beyond the end";
    }
  }
}

// Walks to the last line and back to the first, one line at a time.
void WalkDownAndUp(Pager& p, const std::vector<Line>& ref) {
  viewer::GoTop(p);
  ASSERT_NO_FATAL_FAILURE(ExpectPage(p, ref, "top"));
  for (size_t step = 1; step < ref.size(); ++step) {
    ASSERT_TRUE(viewer::LineDown(p)) << "stuck at line " << p.topLineNumber;
    ASSERT_EQ(p.topLineNumber, step + 1);
    ASSERT_NO_FATAL_FAILURE(ExpectPage(p, ref, "down"));
  }
  ASSERT_FALSE(viewer::LineDown(p)) << "moved past the last line";
  ASSERT_NO_FATAL_FAILURE(ExpectPage(p, ref, "last"));
  for (size_t n = ref.size(); n > 1; --n) {
    ASSERT_TRUE(viewer::LineUp(p)) << "stuck at line " << p.topLineNumber;
    ASSERT_EQ(p.topLineNumber, n - 1);
    ASSERT_NO_FATAL_FAILURE(ExpectPage(p, ref, "up"));
  }
  ASSERT_FALSE(viewer::LineUp(p));
  ASSERT_EQ(p.chunkStart, 0u);
}

void ExpectLastPage(Pager& p, const std::vector<Line>& ref) {
  const uint64_t expected = ref.size() > 22 ? ref.size() - 22 : 1;
  viewer::GoTop(p);
  viewer::GoBottom(p);
  ASSERT_EQ(p.topLineNumber, expected);
  ASSERT_NO_FATAL_FAILURE(ExpectPage(p, ref, "End"));
  // Again from the top: the remembered page, or the same walk in the same chunk.
  viewer::GoTop(p);
  viewer::GoBottom(p);
  ASSERT_EQ(p.topLineNumber, expected);
  ASSERT_NO_FATAL_FAILURE(ExpectPage(p, ref, "End again"));
}

// Line lengths drawn from a mix that changes every few hundred lines, so a file
// holds runs of empty lines, of lines near 256 bytes and of ordinary text.
std::string RandomFile(std::mt19937& rng, size_t size) {
  static const char* const kBreaks[] = {"\n", "\r\n", "\r", "\n\r"};
  std::string out;
  int regime = 0, left = 0;
  std::uniform_int_distribution<int> pick(0, 99);
  while (out.size() < size) {
    if (left-- <= 0) {
      regime = pick(rng) % 5;
      left = 20 + pick(rng) * 20;
    }
    int len = 0;
    switch (regime) {
      case 0:
        len = pick(rng) % 80;
        break;  // text
      case 1:
        len = pick(rng) < 70 ? 0 : pick(rng) % 4;
        break;  // dense
      case 2:
        len = 250 + pick(rng) % 9;
        break;  // near a piece
      case 3:
        len = pick(rng) < 50 ? pick(rng) * 7 : 0;
        break;  // long and empty
      default:
        len = pick(rng) % 3 == 0 ? 256 * (1 + pick(rng) % 3) : pick(rng) % 300;
    }
    for (int i = 0; i < len; ++i) out += char('a' + (out.size() % 26));
    const int brk = pick(rng) % 10;
    out += kBreaks[brk < 6 ? 0 : brk < 8 ? 1 : brk < 9 ? 2 : 3];
  }
  out.resize(size);  // may end inside a line or a CR LF
  return out;
}

TEST_F(ViewerTest, RandomFilesAreWalkedLineByLineBothWays) {
  std::mt19937 rng(20240611);
  const size_t sizes[] = {1,     300,   6143,  6144,  6145,       6400,  12287,
                          12288, 12289, 12544, 18432, 24576 + 77, 60000, 150000};
  int files = 0;
  for (const size_t base : sizes) {
    for (int round = 0; round < 6; ++round) {
      const size_t size = base + (round < 3 ? 0 : rng() % 512);
      const std::string bytes = RandomFile(rng, size);
      Write("f", bytes);
      const auto ref = SplitWhole(bytes);
      auto p = Open("f");
      SCOPED_TRACE("size " + std::to_string(size) + ", file " + std::to_string(++files));
      ASSERT_NO_FATAL_FAILURE(WalkDownAndUp(*p, ref));
      ASSERT_NO_FATAL_FAILURE(ExpectLastPage(*p, ref));
    }
  }
}

TEST_F(ViewerTest, RandomMovesAgreeWithASimpleModel) {
  std::mt19937 rng(99);
  for (int file = 0; file < 8; ++file) {
    const std::string bytes = RandomFile(rng, 20000 + rng() % 60000);
    Write("f", bytes);
    const auto ref = SplitWhole(bytes);
    const uint64_t lines = ref.size();
    auto p = Open("f");
    uint64_t expected = 1;
    for (int op = 0; op < 3000; ++op) {
      const unsigned pick = rng() % 100;
      if (pick < 45) {
        EXPECT_EQ(viewer::LineDown(*p), expected < lines);
        expected = std::min(expected + 1, lines);
      } else if (pick < 90) {
        EXPECT_EQ(viewer::LineUp(*p), expected > 1);
        expected = std::max<uint64_t>(expected - 1, 1);
      } else if (pick < 94) {
        viewer::GoTop(*p);
        expected = 1;
      } else {
        viewer::GoBottom(*p);
        expected = lines > 22 ? lines - 22 : 1;
      }
      ASSERT_EQ(p->topLineNumber, expected) << "file " << file << ", move " << op;
      ASSERT_NO_FATAL_FAILURE(ExpectPage(*p, ref, "random move"));
    }
  }
}

// Layouts that break the assumptions of the half-chunk steps.
struct HardCase {
  const char* name;
  std::string bytes;
};

std::string Repeat(const std::string& unit, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += unit;
  return out;
}

class HardLayoutTest : public ViewerTest, public ::testing::WithParamInterface<HardCase> {};

TEST_P(HardLayoutTest, KeepsEveryLineAndItsNumber) {
  const std::string& bytes = GetParam().bytes;
  Write("f", bytes);
  const auto ref = SplitWhole(bytes);
  auto p = Open("f");
  ASSERT_NO_FATAL_FAILURE(WalkDownAndUp(*p, ref));
  ASSERT_NO_FATAL_FAILURE(ExpectLastPage(*p, ref));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HardLayoutTest,
    ::testing::Values(HardCase{"EmptyLinesLf", Repeat("\n", 30000)},
                      HardCase{"EmptyLinesCrLf", Repeat("\r\n", 20000)},
                      HardCase{"ShortLinesThenText",
                               Repeat("x\n", 4000) + Repeat(std::string(70, 't') + "\n", 400)},
                      HardCase{"TextThenShortLines",
                               Repeat(std::string(70, 't') + "\n", 400) + Repeat("\n", 5000)},
                      HardCase{"ExactlyAThousandBreaks", Repeat("\n", 1000)},
                      HardCase{"LinesOf256WithCrLf", Repeat(std::string(256, 'w') + "\r\n", 300)},
                      HardCase{"LinesOf255WithCrLf", Repeat(std::string(255, 'w') + "\r\n", 300)},
                      HardCase{"LinesOf254WithCrLf", Repeat(std::string(254, 'w') + "\r\n", 300)},
                      HardCase{"NoBreaksAtAll", std::string(100000, 'z')},
                      HardCase{"LongLinesAtChunkEnd",
                               Repeat(std::string(40, 's') + "\n", 150) +
                                   Repeat(std::string(255, 'L') + "\r\n", 60) +
                                   Repeat(std::string(40, 's') + "\n", 300)},
                      HardCase{"CrLfAcrossEveryStep", Repeat(std::string(6142, 'c') + "\r\n", 8)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewerTest, StepBackIntoAFullTableKeepsAFullPage) {
  // 990 short lines fill [0, 6144) exactly; from the chunk at 6144 the half step
  // back finds the top line near the end of a full table, with no page below it.
  std::string bytes = Repeat("abcdef\n", 204) + Repeat("abcde\n", 786);
  ASSERT_EQ(bytes.size(), 6144u);
  bytes += Repeat(std::string(60, 't') + "\n", 500);
  Write("f", bytes);
  const auto ref = SplitWhole(bytes);
  auto p = Open("f");
  viewer::LoadChunkAt(*p, 6144);
  p->topIndex = 1;  // line 992: the chunk's first entry is line 991
  p->topLineNumber = 992;
  ASSERT_NO_FATAL_FAILURE(ExpectPage(*p, ref, "set up"));
  ASSERT_TRUE(viewer::LineUp(*p));
  ASSERT_NO_FATAL_FAILURE(ExpectPage(*p, ref, "after the step back"));
  EXPECT_EQ(p->topLineNumber, 991u);
}

TEST_F(ViewerTest, TypicalTextMovesInHalfChunkStepsReadingEachByteTwice) {
  std::mt19937 rng(7);
  std::string bytes;
  while (bytes.size() < 600000) bytes += std::string(rng() % 120, 'q') + "\r\n";
  Write("f", bytes);
  const auto ref = SplitWhole(bytes);
  auto p = Open("f");
  const uint64_t before = p->chunkLoads;
  while (viewer::LineDown(*p)) ASSERT_EQ(p->chunkStart % viewer::kChunkStep, 0u);
  EXPECT_LE(p->chunkLoads - before, bytes.size() / viewer::kChunkStep + 1);
  EXPECT_EQ(p->topLineNumber, ref.size());
  while (viewer::LineUp(*p)) ASSERT_EQ(p->chunkStart % viewer::kChunkStep, 0u);
  EXPECT_EQ(p->topLineNumber, 1u);
}

TEST_F(ViewerTest, ThreeLineFileEndsOnItsFirstLine) {
  Write("f", "abc\r\ndef\r\n");
  auto p = Open("f");
  EXPECT_EQ(p->lineCount, 3);
  viewer::GoBottom(*p);
  EXPECT_EQ(p->topIndex, 0);
  EXPECT_EQ(p->topLineNumber, 1u);
}

TEST_F(ViewerTest, EndShowsItsBoxOnlyWhenCountingTheWayToTheEnd) {
  std::string bytes;
  for (int i = 1; i <= 5000; ++i) bytes += "line " + std::to_string(i) + "\n";
  Write("f", bytes);
  const auto ref = SplitWhole(bytes);
  int boxes = 0, steps = 0;
  viewer::BottomProgress progress{[&] { ++boxes; }, [&] { ++steps; }};
  auto p = Open("f");
  viewer::GoBottom(*p, progress);
  EXPECT_EQ(boxes, 1);
  EXPECT_GT(steps, 0);
  const viewer::EndMark mark = p->endMark;
  ASSERT_TRUE(mark.filled);
  ExpectPage(*p, ref, "first End");
  // Same chunk: walked again, without the box.
  viewer::GoBottom(*p, progress);
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(p->topLineNumber, ref.size() - 22);
  // Back in an earlier chunk: a jump to the remembered page.
  viewer::GoTop(*p);
  for (int i = 0; i < 30; ++i) viewer::LineDown(*p);
  steps = 0;
  const uint64_t loads = p->chunkLoads;
  viewer::GoBottom(*p, progress);
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(steps, 0);
  EXPECT_EQ(p->chunkLoads, loads + 1);
  EXPECT_EQ(p->chunkStart, mark.chunkStart);
  ExpectPage(*p, ref, "jump");
  // A new viewing counts the way again.
  auto again = Open("f");
  viewer::GoBottom(*again, progress);
  EXPECT_EQ(boxes, 2);
}

TEST_F(ViewerTest, ReadErrorShowsWhatWasReadAndTheViewComesBack) {
  std::string bytes;
  for (int i = 1; i <= 4000; ++i) bytes += "row " + std::to_string(i) + "\n";
  Write("f", bytes);
  const auto ref = SplitWhole(bytes);
  auto p = Open("f");
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(viewer::LineDown(*p));
  host::InjectHostError(EIO);
  // Within the table nothing is read; the first chunk step fails.
  int moves = 0;
  while (!p->lost && moves < 5000 && viewer::LineDown(*p)) ++moves;
  ASSERT_TRUE(p->lost);
  EXPECT_LT(p->topIndex, p->lineCount);
  EXPECT_FALSE(viewer::LineDown(*p)) << "still failing";
  viewer::GoBottom(*p);  // ends at once, leaves no mark
  EXPECT_FALSE(p->endMark.filled);
  host::InjectHostError(0);
  EXPECT_TRUE(viewer::LineDown(*p)) << "the view is found again";
  ExpectPage(*p, ref, "recovered");
  viewer::GoBottom(*p);
  ExpectPage(*p, ref, "End after recovery");
}

TEST_F(ViewerTest, FileShrinkingWhileViewedNeverBreaksTheView) {
  std::string bytes;
  for (int i = 1; i <= 4000; ++i) bytes += "row " + std::to_string(i) + "\n";
  Write("f", bytes);
  const auto ref = SplitWhole(bytes);
  auto p = Open("f");
  for (int i = 0; i < 2000; ++i) ASSERT_TRUE(viewer::LineDown(*p));
  fs::resize_file(dir_ / "f", 9000);
  for (int i = 0; i < 5000 && viewer::LineDown(*p); ++i) {
    ASSERT_LT(p->topIndex, p->lineCount);
  }
  for (int i = 0; i < 5000 && viewer::LineUp(*p); ++i) {
    ASSERT_LT(p->topIndex, p->lineCount);
  }
  viewer::GoTop(*p);
  ExpectPage(*p, SplitWhole(bytes.substr(0, 9000)), "top of the shorter file");
}

// After the file shrank under the view, every movement shows lines of the file
// as it is now, each under its true number: on the next step that meets the new
// end the count starts again from the top, and End reaches the new last page
// instead of the page it remembered.
TEST_F(ViewerTest, FileShrinkingWhileViewedKeepsTheLineNumbersTrue) {
  std::string bytes;
  for (int i = 1; i <= 4000; ++i) bytes += "row " + std::to_string(i) + "\n";
  struct Case {
    const char* label;
    int downBefore;  // lines moved down before the file shrinks
    bool endBefore;  // End (remembering the last page), then Home, first
    uint64_t newSize;
  } cases[] = {
      {"below the view", 2000, false, 9000},
      {"to nothing", 2000, false, 0},
      {"after End", 0, true, 9000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Write("f", bytes);
    auto p = Open("f");
    if (c.endBefore) {
      viewer::GoBottom(*p);
      viewer::GoTop(*p);
    }
    for (int i = 0; i < c.downBefore; ++i) ASSERT_TRUE(viewer::LineDown(*p));
    fs::resize_file(dir_ / "f", c.newSize);
    const auto ref = SplitWhole(bytes.substr(0, c.newSize));
    if (c.endBefore) {
      viewer::GoBottom(*p);
      ASSERT_NO_FATAL_FAILURE(ExpectPage(*p, ref, "End"));
      EXPECT_EQ(p->topLineNumber, ref.size() > 22 ? ref.size() - 22 : 1);
      continue;
    }
    for (int i = 0; i < 5000 && viewer::LineDown(*p); ++i) {
      // Until a step reads past the new end, the chunk read before shows.
      if (p->chunkStart + uint64_t(p->chunkBytes) <= c.newSize || p->chunkStart == 0) {
        ASSERT_NO_FATAL_FAILURE(ExpectPage(*p, ref, "down"));
      }
    }
    ASSERT_NO_FATAL_FAILURE(ExpectPage(*p, ref, "at the new end"));
    EXPECT_EQ(p->topLineNumber, ref.size());
    for (int i = 0; i < 5000 && viewer::LineUp(*p); ++i)
      ASSERT_NO_FATAL_FAILURE(ExpectPage(*p, ref, "up"));
    EXPECT_EQ(p->topLineNumber, 1u);
  }
}

}  // namespace
}  // namespace viewertest

// The chunk and its line table: line breaks, cuts, the table's limit, AtEnd.
#include "host/files.h"
#include "host/testing.h"
#include "tests/viewer/viewer_fixture.h"

namespace viewertest {
namespace {

using viewer::LineEntry;

// Copies the first lineCount entries into comparable values; table slots beyond that count hold no
// lines of this chunk.
std::vector<Line> Table(const viewer::Pager& p) {
  std::vector<Line> out(size_t(p.lineCount));
  for (size_t i = 0; i < out.size(); ++i) out[i] = {p.lineTable[i].start, p.lineTable[i].length};
  return out;
}

struct IndexCase {
  const char* name;
  std::string bytes;
  std::vector<Line> lines;
};

class IndexLinesTest : public ViewerTest, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(IndexLinesTest, CutsTheChunkIntoDisplayedLines) {
  const IndexCase& c = GetParam();
  Write("f", c.bytes);
  auto p = Open("f");
  EXPECT_EQ(Table(*p), c.lines);
  // The hand-written list also checks the reference splitter, so other tests can compare against
  // it on larger inputs.
  EXPECT_EQ(Table(*p), SplitWhole(c.bytes)) << "the reference splitter must agree";
  EXPECT_TRUE(p->atEnd);
}

// CR LF is one break, while a lone CR, a lone LF or LF CR count each character. A file that ends
// in a break gets an empty closing line. Long lines are cut at file offsets that are multiples of
// 256, not every 256 characters: the line starting at 100 gives 156 characters up to 256, then 256
// up to 512, then 188 up to its break at 700.
INSTANTIATE_TEST_SUITE_P(
    Cases, IndexLinesTest,
    ::testing::Values(
        IndexCase{"ThreeLines", "abc\r\ndef\r\n", {{0, 3}, {5, 3}, {10, 0}}},
        IndexCase{"EveryBreak", "a\rb\nc\r\n\rd", {{0, 1}, {2, 1}, {4, 1}, {7, 0}, {8, 1}}},
        IndexCase{"LfCrIsTwoBreaks", "\n\r", {{0, 0}, {1, 0}, {2, 0}}},
        IndexCase{"LongLineCutOnMultiplesOf256",
                  std::string(99, 'x') + "\n" + std::string(600, 'y') + "\n",
                  {{0, 99}, {100, 156}, {256, 256}, {512, 188}, {701, 0}}},
        IndexCase{"ExactPieceThenEnd", std::string(256, 'a'), {{0, 256}, {256, 0}}},
        IndexCase{"JustBelowAPiece", std::string(255, 'a') + "\n", {{0, 255}, {256, 0}}},
        IndexCase{"NoBreakAtEnd", "one\r\ntwo\r\nthree", {{0, 3}, {5, 3}, {10, 5}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewerTest, FullChunkLeavesItsUnfinishedLineToTheNextChunk) {
  // 190 lines of 64 bytes (12160), then a line that crosses the chunk's end.
  std::string bytes;
  // The chunk's 12288 bytes end 128 bytes into the long line, before its break is seen.
  for (int i = 0; i < 190; ++i) bytes += std::string(63, 'a') + "\n";
  bytes += std::string(150, 'b') + "\n";
  bytes += "tail\n";
  Write("f", bytes);
  auto p = Open("f");
  EXPECT_EQ(p->chunkBytes, 12288);
  EXPECT_FALSE(p->atEnd);
  const LineEntry last = p->lineTable[size_t(p->lineCount - 1)];
  // The last indexed line starts at 12096 and has 63 characters, so it ends at 12159, where its
  // break stands.
  EXPECT_EQ(last.start + last.length, 12159) << "the 150-byte line is not indexed";
  EXPECT_EQ(p->lineCount, 190);
}

TEST_F(ViewerTest, FileOfExactlyOneChunkEndsInTheNextHalfStep) {
  std::string bytes;
  while (bytes.size() < 12288) bytes += std::string(63, 'a') + "\n";
  Write("f", bytes);
  auto p = Open("f");
  EXPECT_EQ(p->chunkBytes, 12288);
  EXPECT_FALSE(p->atEnd) << "a full read does not tell the end";
  while (p->chunkStart == 0) ASSERT_TRUE(viewer::LineDown(*p));
  // The chunk moves on by half its size, so 12288 - 6144 = 6144 bytes remain. This read comes up
  // short, and that is what shows the end.
  EXPECT_EQ(p->chunkStart, 6144u);
  EXPECT_EQ(p->chunkBytes, 6144);
  EXPECT_TRUE(p->atEnd);
}

TEST_F(ViewerTest, FullTableIsNotTheEndOfTheFile) {
  struct Case {
    int breaks;
    bool atEnd;
  };
  // 999 breaks and the closing empty line fill the table exactly; with 1000
  // breaks the closing line no longer fits and the end lies in a later chunk.
  for (const Case c : {Case{999, true}, Case{1000, false}, Case{1500, false}}) {
    // Even 1500 bytes fit in one chunk, so it is the table that runs out here, not the chunk.
    Write("f", std::string(size_t(c.breaks), '\n'));
    auto p = Open("f");
    EXPECT_EQ(p->lineCount, 1000) << c.breaks;
    EXPECT_EQ(p->atEnd, c.atEnd) << c.breaks;
  }
}

TEST_F(ViewerTest, FindLineGivesTheEntryHoldingAnOffset) {
  Write("f", "abc\r\ndef\r\n");
  auto p = Open("f");
  // A break belongs to the line before it: offsets 3 and 4 are the CR and LF after "abc" and give
  // entry 0. Offset 10 is the file's end and gives the empty closing line.
  const std::pair<uint16_t, int> cases[] = {{0, 0}, {2, 0}, {3, 0}, {4, 0},
                                            {5, 1}, {9, 1}, {10, 2}};
  for (const auto& [offset, index] : cases)
    EXPECT_EQ(viewer::FindLine(*p, offset), index) << offset;
}

TEST_F(ViewerTest, OpeningRefusesWhatCannotBeViewed) {
  Write("empty", "");
  fs::create_directory(dir_ / "sub");
  // A blocking open of a FIFO for reading waits for a writer, so the refusal must come without
  // such a wait or the test would hang.
  ASSERT_EQ(std::system(("mkfifo '" + HostFile("fifo") + "'").c_str()), 0);
  struct Case {
    host::HostPath path;
    int result;
  };
  // The last path would lead to the empty file if ".." were followed, and that gives 3. The result
  // 2 shows that it is refused earlier.
  const Case cases[] = {{Path("missing"), 2},
                        {Path("sub"), 2},
                        {Path("fifo"), 2},
                        {Path("empty"), 3},
                        {{2, {"sub", "..", "empty"}}, 2}};
  for (const Case& c : cases) {
    viewer::Pager p;
    EXPECT_EQ(viewer::OpenPager(p, c.path), c.result) << c.path.parts.back();
    EXPECT_FALSE(p.file.IsOpen());
  }
}

TEST_F(ViewerTest, NoMemoryForTheChunkRefusesWithOne) {
  Write("f", "abc");
  // The limit is below the 12288 bytes of a chunk, so the buffer cannot be had even for a
  // three-byte file.
  host::SetMemoryLimit(4096);
  viewer::Pager p;
  EXPECT_EQ(viewer::OpenPager(p, Path("f")), 1);
  EXPECT_FALSE(p.file.IsOpen());
}

}  // namespace
}  // namespace viewertest

// End through big files takes a short cut over plain text; wherever it lands,
// the view is exactly the one of the line-by-line walk: same chunk, same top
// entry, same line number, for texts that switch between the kinds the short
// cut knows and the kinds it leaves to the walk.
#include <random>

#include "tests/viewer/viewer_fixture.h"
#include "viewer/bulk_skip_testing.h"

namespace viewertest {
namespace {

using viewer::Pager;

struct View {
  uint64_t chunkStart, topLineNumber;
  int topIndex;
  bool operator==(const View&) const = default;
};

View Of(const Pager& p) { return {p.chunkStart, p.topLineNumber, p.topIndex}; }

// The walk End stands for: down a line at a time to the last line, then up to
// the last full page.
View Walked(Pager& p) {
  viewer::GoTop(p);
  while (viewer::LineDown(p)) {
  }
  for (int i = 0; i < viewer::kTextRows - 1; ++i)
    if (!viewer::LineUp(p)) break;
  return Of(p);
}

std::string Lines(std::mt19937& random, size_t bytes, int shortest, int longest, const char* end) {
  std::string text;
  while (text.size() < bytes) {
    text += std::string(size_t(shortest + int(random() % unsigned(longest - shortest + 1))),
                        char('a' + random() % 26));
    text += end;
  }
  return text;
}

// Both checks of plain text: the one this processor allows and the one without
// AVX2 that other processors take.
TEST_F(ViewerTest, EndLandsWhereTheLineWalkDoes) {
  for (const bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "check without AVX2" : "check this processor allows");
    viewer::UsePlainStretchCheck(plain);
    std::mt19937 random(5);
    int shortCuts = 0;
    for (int round = 0; round < 24; ++round) {
      std::string bytes;
      const int parts = 1 + int(random() % 4);
      for (int part = 0; part < parts; ++part) {
        const size_t size = 20000 + random() % 200000;
        switch (random() % 6) {
          case 0:
            bytes += Lines(random, size, 12, 255, "\n");
            break;  // the short cut's kind
          case 1:
            bytes += Lines(random, size, 40, 100, "\n");
            break;
          case 2:
            bytes += Lines(random, size, 0, 30, "\n");
            break;  // too short now and then
          case 3:
            bytes += Lines(random, size, 200, 600, "\n");
            break;  // cut into pieces
          case 4:
            bytes += Lines(random, size, 20, 80, "\r\n");
            break;  // CR LF
          default:
            bytes += Lines(random, size, 11, 13, "\n");
            break;  // at the bounds
        }
      }
      if (random() % 2) bytes.pop_back();  // a last line without its break
      Write("f", bytes);
      auto walked = Open("f");
      const View expected = Walked(*walked);
      for (int start : {0, 1, 2}) {
        auto p = Open("f");
        viewer::GoTop(*p);
        for (int k = 0; k < start * 200; ++k) viewer::LineDown(*p);  // End from further down too
        const uint64_t loads = p->chunkLoads;
        viewer::GoBottom(*p);
        // The walk reads a chunk for every half chunk it moves.
        shortCuts += p->chunkLoads - loads < (p->chunkStart / viewer::kChunkStep) / 2;
        const View got = Of(*p);
        EXPECT_EQ(got.chunkStart, expected.chunkStart) << "round " << round << " start " << start;
        EXPECT_EQ(got.topIndex, expected.topIndex) << "round " << round << " start " << start;
        EXPECT_EQ(got.topLineNumber, expected.topLineNumber)
            << "round " << round << " start " << start;
      }
    }
    EXPECT_GT(shortCuts, 5);  // the short cut was taken, not only the walk
  }
  viewer::UsePlainStretchCheck(false);
}

}  // namespace
}  // namespace viewertest

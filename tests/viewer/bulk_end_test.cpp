// End through big files takes a short cut over plain text; wherever it lands,
// the view is exactly the one of the line-by-line walk: same chunk, same top
// entry, same line number, for texts that switch between the kinds the short
// cut knows and the kinds it leaves to the walk.
#include <memory>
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
  for (int i = 0; i < p.textRows - 1; ++i)
    if (!viewer::LineUp(p)) break;
  return Of(p);
}

// The chunks and the page: the classic ones, or --wide's large chunks with the
// pages of a 25-row, a 60-row and the tallest terminal they serve.
struct Geometry {
  bool large;
  int rows;
  const char* name;
};
constexpr Geometry kGeometries[] = {{false, viewer::kTextRows, "classic chunks"},
                                    {true, viewer::kTextRows, "large chunks, 23 rows"},
                                    {true, 57, "large chunks, 57 rows"},
                                    {true, viewer::kMostTextRows, "large chunks, 115 rows"}};

// A pager on `path` with its first chunk loaded, as the viewer opens it.
std::unique_ptr<Pager> OpenAs(const Geometry& g, const host::HostPath& path) {
  auto p = std::make_unique<Pager>();
  if (g.large) viewer::UseLargeChunks(*p);
  EXPECT_EQ(viewer::OpenPager(*p, path), 0);
  viewer::LoadChunkAt(*p, 0);
  viewer::SetPageRows(*p, g.rows);
  return p;
}

// The walk reads a chunk for every half chunk it moves.
bool TookTheShortCut(const Pager& p, uint64_t loads) {
  return p.chunkLoads - loads < (p.chunkStart / uint64_t(p.chunkStep)) / 2;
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
// AVX2 that other processors take; each geometry with texts its chunks' size.
TEST_F(ViewerTest, EndLandsWhereTheLineWalkDoes) {
  for (const bool plain : {false, true}) {
    for (const Geometry& g : kGeometries) {
      SCOPED_TRACE(std::string(plain ? "check without AVX2, " : "check this processor allows, ") +
                   g.name);
      std::mt19937 random(5);
      int shortCuts = 0;
      const size_t scale = g.large ? viewer::kLargeChunkFactor : 1;
      for (int round = 0; round < 24; ++round) {
        std::string bytes;
        const int parts = 1 + int(random() % 4);
        for (int part = 0; part < parts; ++part) {
          const size_t size = (20000 + random() % 200000) * scale;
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
        auto walked = OpenAs(g, Path("f"));
        const View expected = Walked(*walked);
        for (int start : {0, 1, 2}) {
          auto p = OpenAs(g, Path("f"));
          viewer::UsePlainStretchCheck(*p, plain);
          viewer::GoTop(*p);
          for (int k = 0; k < start * 200; ++k) viewer::LineDown(*p);  // End from further down too
          const uint64_t loads = p->chunkLoads;
          viewer::GoBottom(*p);
          shortCuts += TookTheShortCut(*p, loads);
          const View got = Of(*p);
          EXPECT_EQ(got.chunkStart, expected.chunkStart) << "round " << round << " start " << start;
          EXPECT_EQ(got.topIndex, expected.topIndex) << "round " << round << " start " << start;
          EXPECT_EQ(got.topLineNumber, expected.topLineNumber)
              << "round " << round << " start " << start;
        }
      }
      EXPECT_GT(shortCuts, 5);  // the short cut was taken, not only the walk
    }
  }
}

// The same through texts that mix long lines, CR LF, short lines, lone CRs and
// bytes of every value, ending End from several places.
TEST_F(ViewerTest, EndLandsWhereTheLineWalkDoesThroughLongLinesCrsAndBinary) {
  const char* rounds = std::getenv("ZUK_BULK_ROUNDS");
  const int count = rounds != nullptr ? std::atoi(rounds) : 12;
  for (const bool plain : {false, true}) {
    for (const Geometry& g : kGeometries) {
      SCOPED_TRACE(std::string(plain ? "check without AVX2, " : "check this processor allows, ") +
                   g.name);
      std::mt19937 random(9);
      int shortCuts = 0;
      const size_t scale = g.large ? viewer::kLargeChunkFactor : 1;
      for (int round = 0; round < count; ++round) {
        std::string bytes;
        const int parts = 1 + int(random() % 5);
        for (int part = 0; part < parts; ++part) {
          const size_t size = (5000 + random() % 150000) * scale;
          switch (random() % 8) {
            case 0:
              bytes += Lines(random, size, 200, 2000, "\n");
              break;
            case 1:
              bytes += Lines(random, size, 100, 900, "\r\n");
              break;
            case 2:
              bytes += Lines(random, size, 0, 20, random() % 2 ? "\n" : "\r\n");
              break;
            case 3:
              bytes += Lines(random, size, 240, 270, random() % 2 ? "\n" : "\r\n");
              break;
            case 4:
              bytes += Lines(random, size, 30, 120, "\n");
              if (random() % 4 == 0) bytes += "\r";  // a lone CR
              break;
            case 5:
              bytes += Lines(random, size, 0, 700, random() % 2 ? "\r" : "\n\r");
              break;
            case 6:
              for (size_t i = 0; i < size; ++i) bytes += char(random() % 256);
              break;
            default:
              bytes += Lines(random, size, 0, 600, random() % 2 ? "\n" : "\r\n");
              break;
          }
        }
        if (random() % 2) bytes.pop_back();
        Write("f", bytes);
        auto walked = OpenAs(g, Path("f"));
        const View expected = Walked(*walked);
        for (int start : {0, 1}) {
          auto p = OpenAs(g, Path("f"));
          viewer::UsePlainStretchCheck(*p, plain);
          for (int k = 0; k < start * 300; ++k) viewer::LineDown(*p);
          const uint64_t loads = p->chunkLoads;
          viewer::GoBottom(*p);
          shortCuts += TookTheShortCut(*p, loads);
          EXPECT_EQ(Of(*p), expected) << "round " << round << " start " << start;
        }
      }
      EXPECT_GT(shortCuts, count / 2);  // the short cut was taken, not only the walk
    }
  }
}

// The text the short cut passes and where it stops, placed against its reads
// (they end on multiples of 196608 bytes when End starts from the top), its
// half chunks (6144 bytes) and its checks (the quick one wants a break in
// every 128 bytes; a chunk of 1000 breaks fills the table).
constexpr size_t kRead = 196608, kHalf = viewer::kChunkStep, kSize = 1310720;
constexpr size_t kDeep = 5 * kRead;  // far enough that the short cut still pays

// `n` lines of `length` bytes, break included.
std::string Repeat(size_t n, size_t length, const std::string& end = "\n", char fill = 'x') {
  std::string line(length - end.size(), fill);
  line += end;
  std::string out;
  for (size_t i = 0; i < n; ++i) out += line;
  return out;
}

// The same with CR LF, and with LF CR (a lone CR that ends an empty line).
std::string CrLf(size_t n, size_t length) { return Repeat(n, length, "\r\n", 'y'); }
std::string LfCr(size_t n, size_t length) { return Repeat(n, length, "\n\r", 'z'); }

// Lines of random lengths in [shortest, longest], break included.
std::string Mixed(size_t shortest, size_t longest, const std::string& end,
                  size_t size = kSize - 100) {
  std::mt19937 random(11);
  std::string out;
  while (out.size() < size) {
    out += std::string(shortest + random() % (longest - shortest + 1) - end.size(), 'm');
    out += end;
  }
  return out.substr(0, size);
}

// Bytes of every value, NUL, CR and LF among them.
std::string RandomBytes(size_t size) {
  std::mt19937 random(13);
  std::string out(size, '\0');
  for (char& c : out) c = char(random() % 256);
  return out;
}

// Ordinary lines up to exactly `at` (the last one up to 144 bytes).
void FillTo(std::string& text, size_t at) {
  while (at - text.size() > 144) text += Repeat(1, 72);
  if (text.size() < at) text += Repeat(1, at - text.size());
}

// `text` with ordinary lines up to the file's size.
std::string FillUp(std::string text) {
  FillTo(text, kSize);
  return text;
}

// A half chunk of `breaks` lines of 12 bytes but the last, which fills it.
std::string HalfChunkOf(size_t breaks) {
  return Repeat(breaks - 1, 12) + Repeat(1, kHalf - 12 * (breaks - 1));
}

std::string Placed(size_t at, const std::string& piece) {
  std::string text;
  FillTo(text, at);
  return FillUp(text + piece);
}

// Over 1000 breaks in the chunk from `at`, and a line left over: a full table.
std::string FullTableAt(size_t at) { return Placed(at, Repeat(1000, 12) + Repeat(1, 100)); }

TEST_F(ViewerTest, EndLandsWhereTheLineWalkDoesAtTheShortCutsEdges) {
  // How far the short cut goes: to the last chunks, part of the way (it stops
  // where the text is not of its kind and the walk goes on), or not at all.
  enum class Cut { Through, Partly, NotTaken };
  struct Case {
    const char* name;
    std::string bytes;
    Cut cut;
  };
  std::string alternate;
  for (int i = 0; i < 200; ++i) alternate += HalfChunkOf(i % 2 == 0 ? 499 : 500);
  std::string binary = "bytes \x01\x02\xff\xfe and a NUL ";
  binary += '\0';
  binary += " in a line\n";
  binary += std::string(100, '\0') + "\n";
  const std::vector<Case> cases = {
      {"lines of 72 bytes", FillUp(""), Cut::Through},
      {"lines of 200 bytes: gaps of more than 128", FillUp(Repeat(kSize / 200, 200)), Cut::Through},
      {"lines of 256 bytes, the longest left whole", FillUp(Repeat(kSize / 256, 256)),
       Cut::Through},
      {"lines of 257 bytes, each cut", FillUp(Repeat(kSize / 257, 257)), Cut::Through},
      {"lines of 13 bytes: 945 breaks a chunk", FillUp(Repeat(kSize / 13, 13)), Cut::Through},
      {"lines of 12 bytes: 1024 breaks a chunk", FillUp(Repeat(kSize / 12, 12)), Cut::NotTaken},
      {"499 and 500 breaks in turn: 999 a chunk", FillUp(alternate), Cut::Through},
      {"1000 breaks ending on the chunk's end: walked, though the table holds them",
       Placed(kDeep, HalfChunkOf(500) + HalfChunkOf(500)), Cut::Partly},
      {"a full table in the second chunk", FullTableAt(kHalf), Cut::NotTaken},
      {"a full table deep in the file", FullTableAt(kDeep), Cut::Partly},
      {"a second chunk filled by the cuts of a long line",
       Placed(kHalf, Repeat(1, 3073) + Repeat(990, 9)), Cut::NotTaken},
      {"empty lines deep in the file", Placed(kDeep + 100, std::string(3000, '\n')), Cut::Partly},
      {"a line of 250 bytes across a read's end", Placed(kDeep - 120, Repeat(1, 250)),
       Cut::Through},
      {"a line of 256 bytes across a read's end", Placed(kDeep - 128, Repeat(1, 256)),
       Cut::Through},
      {"a line of 256 bytes across a half chunk's end", Placed(kDeep + kHalf - 1, Repeat(1, 256)),
       Cut::Through},
      {"a line of 257 bytes across a read's end", Placed(kDeep - 120, Repeat(1, 257)),
       Cut::Through},
      {"a line of 257 bytes from 60 bytes before a half chunk's end",
       Placed(kDeep + kHalf - 60, Repeat(1, 257)), Cut::Through},
      {"a line of 600 bytes across a half chunk's end", Placed(kDeep + kHalf - 300, Repeat(1, 600)),
       Cut::Through},
      {"lines of 300 to 900 bytes", FillUp(Mixed(300, 900, "\n")), Cut::Through},
      {"lines of 1000 bytes from the file's start", FillUp(Repeat(kSize / 1000, 1000)),
       Cut::Through},
      {"a first line of 20000 bytes", FillUp(Repeat(1, 20000)), Cut::Through},
      {"a line of 20000 bytes across half chunks", Placed(kDeep - 7000, Repeat(1, 20000)),
       Cut::Through},
      {"a long line with its break on a multiple of 256: an empty piece",
       Placed(kDeep + 100, Repeat(1, 669)), Cut::Through},
      {"a cut on a half chunk's start", Placed(kDeep + kHalf - 300, Repeat(1, 400)), Cut::Through},
      {"a line of 300 bytes from 10 bytes before a half chunk's end",
       Placed(kDeep + kHalf - 10, Repeat(1, 300)), Cut::Through},
      {"a line of 250 bytes from 10 bytes before a half chunk's end",
       Placed(kDeep + kHalf - 10, Repeat(1, 250)), Cut::Through},
      {"a line ending just before a half chunk, the next long",
       Placed(kDeep + kHalf, Repeat(1, 700)), Cut::Through},
      {"CR LF lines of 300 to 900 bytes", FillUp(Mixed(300, 900, "\r\n")), Cut::Through},
      {"a CR LF line of 255 bytes before its CR", Placed(kDeep + 17, CrLf(1, 257)), Cut::Through},
      {"a CR LF line of 256 bytes before its CR", Placed(kDeep + 17, CrLf(1, 258)), Cut::Through},
      {"a long CR LF line with its LF on a multiple of 256", Placed(kDeep + 30, CrLf(1, 738)),
       Cut::Through},
      {"a long CR LF line with its CR ending a half chunk",
       Placed(kDeep + kHalf - 500, CrLf(1, 501)), Cut::Through},
      {"CR LF split across a read's end", Placed(kDeep - 40, std::string(39, 'c') + "\r\n"),
       Cut::Through},
      {"lines of CR LF", FillUp(CrLf(kSize / 72, 72)), Cut::Through},
      {"CR LF lines of 200 bytes", FillUp(CrLf(kSize / 200, 200)), Cut::Through},
      {"999 breaks and a CR ending the chunk: a table of 1000 lines",
       Placed(kDeep, Repeat(990, 12) + CrLf(9, 45) + "ab\r\n"), Cut::Through},
      {"a CR LF pair split by a chunk's end", Placed(kDeep + viewer::kChunkSize - 1, "\r\n"),
       Cut::Through},
      {"LF CR: a lone CR after each break", FillUp(LfCr(kSize / 72, 72)), Cut::Through},
      {"CR CR LF deep in the file", Placed(kDeep + 300, "cc\r\r\n"), Cut::Through},
      {"a lone CR before the half chunk's end", Placed(kDeep + kHalf - 2, "\r"), Cut::Through},
      {"a lone CR ending a half chunk", Placed(kDeep + kHalf - 1, "\r"), Cut::Through},
      {"a lone CR ending a read", Placed(kDeep - 1, "\r"), Cut::Through},
      {"a lone CR at a half chunk's start", Placed(kDeep + kHalf - 1, "\n\r"), Cut::Through},
      {"lines of CR", FillUp(Repeat(kSize / 72, 72, "\r")), Cut::Through},
      {"long lines of CR", FillUp(Mixed(300, 900, "\r")), Cut::Through},
      {"lines of CR, CR LF and LF in turn",
       FillUp(Mixed(20, 400, "\r", kSize / 3) + Mixed(20, 400, "\r\n", kSize / 3) +
              Mixed(20, 400, "\n", kSize / 3)),
       Cut::Through},
      {"random bytes", FillUp(RandomBytes(kSize - 1000)), Cut::Through},
      {"CR CR LF lines", FillUp(Repeat(kSize / 300, 300, "\r\r\n")), Cut::Through},
      {"NUL and other binary bytes deep in the file", Placed(kDeep + 77, binary), Cut::Through},
      {"no break at the end", FillUp("").substr(0, kSize - 1), Cut::Through},
      {"a last line of 300 bytes without a break", FillUp("") + std::string(300, 'e'),
       Cut::Through},
  };
  for (const bool plain : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (plain ? ", check without AVX2" : ""));
      Write("f", c.bytes);
      auto walked = Open("f");
      const View expected = Walked(*walked);
      auto p = Open("f");
      viewer::UsePlainStretchCheck(*p, plain);
      viewer::GoBottom(*p);
      const View got = Of(*p);
      EXPECT_EQ(got, expected) << "chunk " << got.chunkStart << " top " << got.topIndex << " line "
                               << got.topLineNumber << "; walked to chunk " << expected.chunkStart
                               << " top " << expected.topIndex << " line "
                               << expected.topLineNumber;
      // The walk reads a chunk for every half chunk it moves; the short cut one
      // where it lands and the walk's few at the end.
      const uint64_t loads = p->chunkLoads;
      const Cut cut = loads <= 12                         ? Cut::Through
                      : loads < p->chunkStart / kHalf / 2 ? Cut::Partly
                                                          : Cut::NotTaken;
      EXPECT_EQ(int(cut), int(c.cut)) << loads << " chunk reads";
    }
  }
}

// The same edges for --wide's large chunks (half chunks of 30720 bytes) and
// its pages up to 115 rows: the page of the tallest terminal, of lines at the
// longest, still leaves the first half of its chunk.
TEST_F(ViewerTest, EndLandsWhereTheLineWalkDoesAtTheLargeChunksEdges) {
  constexpr size_t half = size_t(viewer::kChunkStep) * viewer::kLargeChunkFactor;
  constexpr size_t size = 3 * kSize;
  const auto upTo = [&](std::string text) {
    FillTo(text, size);
    return text;
  };
  const auto placed = [&](size_t at, const std::string& piece) {
    std::string text;
    FillTo(text, at);
    return upTo(text + piece);
  };
  enum class Cut { Through, Partly, NotTaken };
  struct Case {
    const char* name;
    std::string bytes;
    Cut cut;
  };
  const std::vector<Case> cases = {
      {"lines of 72 bytes", upTo(""), Cut::Through},
      {"lines of 62 bytes: 991 breaks a chunk", upTo(Repeat(size / 62, 62)), Cut::Through},
      {"lines of 61 bytes: 1007 breaks a chunk", upTo(Repeat(size / 61, 61)), Cut::NotTaken},
      {"lines of 257 bytes, each cut", upTo(Repeat(size / 257, 257)), Cut::Through},
      {"CR LF lines of 257 bytes, the longest left whole", upTo(CrLf(size / 257, 257)),
       Cut::Through},
      {"115 such lines before a half chunk's end", placed(kDeep + half - 115 * 257, CrLf(115, 257)),
       Cut::Through},
      {"a line of 257 bytes from 60 bytes before a half chunk's end",
       placed(kDeep + half - 60, Repeat(1, 257)), Cut::Through},
      {"a line of 20000 bytes across half chunks", placed(kDeep - 7000, Repeat(1, 20000)),
       Cut::Through},
      {"a lone CR ending a half chunk", placed(kDeep + half - 1, "\r"), Cut::Through},
      {"a CR LF pair split by a chunk's end", placed(kDeep + 2 * half - 1, "\r\n"), Cut::Through},
      {"a full table deep in the file", placed(size - 30 * half, Repeat(1000, 12) + Repeat(1, 100)),
       Cut::Partly},
      {"random bytes", upTo(RandomBytes(size - 1000)), Cut::Through},
  };
  for (const int rows : {viewer::kTextRows, 57, viewer::kMostTextRows}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(rows) + " rows");
      Write("f", c.bytes);
      const Geometry g{true, rows, ""};
      auto walked = OpenAs(g, Path("f"));
      const View expected = Walked(*walked);
      auto p = OpenAs(g, Path("f"));
      viewer::GoBottom(*p);
      EXPECT_EQ(Of(*p), expected);
      const uint64_t loads = p->chunkLoads;
      const Cut cut = loads <= 12                        ? Cut::Through
                      : loads < p->chunkStart / half / 2 ? Cut::Partly
                                                         : Cut::NotTaken;
      EXPECT_EQ(int(cut), int(c.cut)) << loads << " chunk reads";
    }
  }
}

// Refused the memory for its reads, End takes the walk all the way.
TEST_F(ViewerTest, EndWithoutRoomForItsLargeReadsWalksToTheSamePlace) {
  Write("f", FillUp(""));
  auto walked = Open("f");
  const View expected = Walked(*walked);
  host::SetMemoryLimit(64 * 1024);  // the chunk, not the 192 KiB reads
  auto p = Open("f");
  viewer::GoBottom(*p);
  EXPECT_EQ(Of(*p), expected);
  EXPECT_GT(p->chunkLoads, p->chunkStart / kHalf);  // walked
  host::SetMemoryLimit(0);
  viewer::GoTop(*p);
  viewer::GoBottom(*p);  // the page remembered
  EXPECT_EQ(Of(*p), expected);
}

}  // namespace
}  // namespace viewertest

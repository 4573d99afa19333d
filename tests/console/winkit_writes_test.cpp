// The window kit's quick ways of writing (plain text stored in blocks, buffer
// rows copied to the screen in one pass, each with and without AVX2) against
// the way of one cell at a time: random writes into overlapping windows must
// leave the same buffers and the same screen either way.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "console/screen.h"
#include "console/winkit.h"
#include "console/winkit_testing.h"

namespace {

// Plain runs short and long, blanks, and each kind of glyph the decoder sets
// apart: wide, two- and three-byte, controls, invalid bytes, combining, emoji.
const std::array<std::string, 16> kPieces = {"a",
                                             "Zq9",
                                             "    ",
                                             std::string(70, 'x'),
                                             "\xE6\x97\xA5",
                                             "\xE6\x9C\xAC\xE8\xAA\x9E",
                                             "\xC2\xAB",
                                             "\xE2\x89\xA1",
                                             "\x01",
                                             "\x1B[2J",
                                             "\x7F",
                                             "\xFF",
                                             "\xC3",
                                             "e\xCC\x81",
                                             "\xF0\x9F\x98\x80",
                                             "~"};

// What a run leaves after one step, and what two ways of writing are compared by. Each entry of
// buffers holds one window's cells row by row, as character and colour, in the order of kWindows.
struct Frame {
  std::vector<console::Cell> screen;
  std::vector<std::vector<std::pair<char32_t, int>>> buffers;
  bool operator==(const Frame&) const = default;
};

// Buffer size and screen position of one window. Step and Now index kWindows and handles_ alike,
// so both must keep the same order.
struct Place {
  int rows, cols, row, col;
};
// A wide list partly under a box, a viewport into a larger buffer, and a line
// no other window overlaps.
constexpr std::array<Place, 4> kWindows = {
    {{12, 60, 2, 2}, {5, 20, 6, 50}, {8, 40, 16, 50}, {1, 78, 0, 1}}};

class Writes {
 public:
  explicit Writes(unsigned seed) : rng_(seed) {
    console::WinUnitReset();
    console::WinUnitInit(-1, 3, 10, 1);
    // Colours 1 to 64 get the attributes 0x11 to 0x50.
    for (int i = 1; i <= 64; ++i) console::WinSetColor(i, static_cast<uint8_t>(0x10 + i));
    for (const Place& p : kWindows) {
      // The size is taken before the push below, so the last argument runs from 1 to 4.
      const int handle = console::WinCreate(p.rows, p.cols, 1 + static_cast<int>(handles_.size()));
      console::WinSetPosition(handle, p.row, p.col);
      handles_.push_back(handle);
    }
    console::WinSetViewport(handles_[2], 5, 24, 2, 9);
    for (int handle : handles_) console::WinShow(handle, 1);
  }

  // One random operation; what it was, for a failure's message.
  std::string Step() {
    const size_t which = Pick(handles_.size());
    const int handle = handles_[which];
    const Place& p = kWindows[which];
    // Both ranges include one past the end: for the 12 by 60 window, row 12 and column 60 can come
    // up, so writes starting just outside the buffer are tried too.
    int row = static_cast<int>(Pick(p.rows + 1)), col = static_cast<int>(Pick(p.cols + 1));
    if (Pick(10) == 0) row = col = -1;  // at the write position
    // 1, 2, 3 and 7 are among the colours the constructor sets; -1, 0 and 70 are not.
    static constexpr std::array<int, 7> kColors = {1, 2, 3, 7, -1, 0, 70};
    const int color = kColors[Pick(kColors.size())];
    const std::string where = std::to_string(handle) + " at " + std::to_string(row) + "," +
                              std::to_string(col) + " colour " + std::to_string(color);
    // Of 20 equal chances, 10 write text, 3 a cell, 2 a colour run, 2 scroll and 2 show. The last
    // one clears in a quarter of its cases and otherwise hides, so hiding (3 in 80) is rarer than
    // showing (8 in 80) and windows come back.
    const size_t op = Pick(20);
    if (op < 10) {
      const std::string text = Text();
      console::WinPutText(handle, row, col, color, text);
      return "text " + where + ": " + text;
    }
    if (op < 13) {
      static constexpr std::array<char32_t, 6> kChars = {U'k', U' ',    U'\u65E5',
                                                         0,    U'\x07', U'\u00AB'};
      const char32_t ch = kChars[Pick(kChars.size())];
      console::WinPutCell(handle, row, col, color, ch);
      return "cell " + where + ": " + std::to_string(ch);
    }
    if (op < 15) {
      const std::string text = Text();
      console::WinSetAttrRun(handle, row, col, color, text);
      return "colour run " + where + ": " + text;
    }
    if (op < 17) {
      const int rows = 1 + static_cast<int>(Pick(3));
      if (op == 15) {
        console::WinScrollUp(handle, rows);
      } else {
        console::WinScrollDown(handle, rows);
      }
      return "scroll " + std::to_string(handle) + (op == 15 ? " up " : " down ") +
             std::to_string(rows);
    }
    if (op < 19) {
      console::WinShow(handle, 1);
      return "show " + std::to_string(handle);
    }
    if (Pick(4) == 0) {
      console::WinClear(handle);
      return "clear " + std::to_string(handle);
    }
    console::WinShow(handle, 0);
    return "hide " + std::to_string(handle);
  }

  // Reads the whole buffer of every window by its kWindows size, hidden or not, so a difference
  // that the screen doesn't show, under another window or outside the viewport, still counts.
  Frame Now() const {
    Frame frame{console::SaveScreen().cells, {}};
    for (size_t i = 0; i < handles_.size(); ++i) {
      auto& cells = frame.buffers.emplace_back();
      for (int r = 0; r < kWindows[i].rows; ++r) {
        for (int c = 0; c < kWindows[i].cols; ++c) {
          const console::WinCell cell = console::WinGetCell(handles_[i], r, c);
          cells.emplace_back(cell.ch, cell.color);
        }
      }
    }
    return frame;
  }

 private:
  // A number from 0 to n - 1. n must not be 0, as n - 1 would wrap round.
  size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  // One to six pieces joined with nothing between them, so a lone lead byte such as C3 may stand
  // before any other piece or end the text. Six runs of 70 make 420 bytes, far wider than any
  // window.
  std::string Text() {
    std::string text;
    for (size_t n = 1 + Pick(6); n > 0; --n) text += kPieces[Pick(kPieces.size())];
    return text;
  }

  // Every choice is drawn from here and none depends on the console's state, so one seed gives the
  // same steps whichever way is used.
  std::mt19937 rng_;
  std::vector<int> handles_;
};

// Quickest leaves both test switches off; the other two turn on one each.
enum class Way { Quickest, PlainLoops, CellByCell };

struct Record {
  std::vector<std::string> steps;
  std::vector<Frame> frames;
};

// The switches outlast the call, so they are set before Writes makes and shows its windows, and
// turned off again at the end for whatever runs next.
Record RunWith(Way way, unsigned seed, int steps) {
  console::UsePlainCellLoops(way == Way::PlainLoops);
  console::UseCellByCellWrites(way == Way::CellByCell);
  Record run;
  Writes writes(seed);
  for (int i = 0; i < steps; ++i) {
    run.steps.push_back(writes.Step());
    // A frame after each step, not only at the end, lets a failure name the first step that
    // differs, even if later writes would cover it.
    run.frames.push_back(writes.Now());
  }
  console::UsePlainCellLoops(false);
  console::UseCellByCellWrites(false);
  console::WinUnitReset();
  return run;
}

TEST(WinKitWrites, QuickWaysLeaveTheCellsOfTheCellByCellWay) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    const Record expected = RunWith(Way::CellByCell, seed, 300);
    for (Way way : {Way::Quickest, Way::PlainLoops}) {
      const Record run = RunWith(way, seed, 300);
      for (size_t i = 0; i < run.frames.size(); ++i) {
        // Frames are comparable only if both runs did the same operations, so the steps are
        // checked first.
        ASSERT_EQ(run.steps[i], expected.steps[i]) << "seed " << seed;
        ASSERT_TRUE(run.frames[i] == expected.frames[i])
            << "seed " << seed << ", way " << static_cast<int>(way) << ", step " << i << ": "
            << run.steps[i];
      }
    }
  }
}

}  // namespace

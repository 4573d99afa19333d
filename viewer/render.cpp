#include <cstdio>
#include <string_view>

#include "viewer/display.h"

// How a line's bytes become cells. Every byte or character takes whole column
// positions, so tab stops, the sideways offset and the rows line up:
// - a valid UTF-8 sequence is one character: one position, two for a wide one
//   (characters the terminal cannot show stand as a visible substitute);
// - any other byte, control bytes included, is the PC's glyph for its code;
// - in NoHigh mode every byte has its eighth bit cleared first, so only ASCII
//   and the PC's glyphs for control codes remain.

namespace viewer {

namespace {

// Length of the valid, shortest-form UTF-8 sequence at line[i], or 0.
size_t Utf8Length(std::span<const uint8_t> line, size_t i) {
  if (line[i] < 0x80) return 0;
  char32_t ignored;
  return console::DecodeUtf8(
      std::string_view(reinterpret_cast<const char*>(line.data()), line.size()), i, ignored);
}

void Place(RowCells& row, int col, const console::Glyph& g) {
  if (g.width == 2) {
    // A wide character cut by either edge leaves its visible half blank.
    if (col >= 0 && col + 1 < int(row.size())) {
      row[size_t(col)] = g.ch;
      row[size_t(col) + 1] = 0;
    }
  } else if (col >= 0 && col < int(row.size())) {
    row[size_t(col)] = g.ch;
  }
}

}  // namespace

RowCells LayoutLine(std::span<const uint8_t> line, int viewModes, int tabWidth, int columnOffset,
                    int cells) {
  RowCells row(size_t(cells), U' ');
  const bool high = (viewModes & kShowHigh) != 0;
  const bool expand = (viewModes & kNoTabs) == 0;
  const int end = columnOffset + int(row.size());
  int pos = 0;
  size_t i = 0;
  while (i < line.size() && pos < end) {
    const uint8_t b = high ? line[i] : uint8_t(line[i] & 0x7F);
    if (b == '\t' && expand) {
      pos = (pos + tabWidth) & ~(tabWidth - 1);
      ++i;
      continue;
    }
    console::Glyph g{console::Cp437ToUnicode(b), 1};
    size_t used = 1;
    if (b >= 0x80) {
      if (const size_t len = Utf8Length(line, i); len != 0) {
        const auto text = std::string_view(reinterpret_cast<const char*>(&line[i]), len);
        const std::vector<console::Glyph> glyphs = console::DecodeText(text);
        if (glyphs.size() == 1) {
          g = glyphs[0];
          used = len;
        }
      }
    }
    Place(row, pos - columnOffset, g);
    pos += g.width;
    i += used;
  }
  return row;
}

// Nine cells up to the "Col" label; a number too long for them is shown in units.
std::string LineNumberField(uint64_t lineNumber) {
  char text[24];
  if (lineNumber <= 999999999ULL) {
    std::snprintf(text, sizeof text, "%-9llu", static_cast<unsigned long long>(lineNumber));
    return text;
  }
  static constexpr char kUnits[] = "kMGTPE";
  int unit = 0;
  uint64_t value = lineNumber / 1000;
  while (value > 99999999ULL) {
    value /= 1000;
    ++unit;
  }
  std::snprintf(text, sizeof text, "%llu%c", static_cast<unsigned long long>(value), kUnits[unit]);
  return std::string(text) + std::string(9 - std::string_view(text).size(), ' ');
}

// The path field holds 41 cells on the classic screen; a longer path keeps its
// end after "...".
std::string PathField(const std::string& path, int cells) {
  if (console::TextCells(path) <= cells) return path;
  // FitTextTail marks the cut with one "~" cell followed by the last cells.
  const std::string tail = console::FitTextTail(path, cells - 3 + 1);
  return "..." + tail.substr(1);
}

}  // namespace viewer

/*
 * Paints the viewer's screen, its help box and End's progress box as character and attribute cells
 * from the tables of text below. The painters draw through a Canvas on cells owned elsewhere:
 * MakeImage runs them at compile time for the fixed sizes, and BuildViewerScreen runs the screen's
 * painter for other sizes. CopyImage then turns the cells into Unicode on the console.
 */
#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "viewer/display.h"

// The viewer's fixed images as data, in code page 437 codes.

namespace viewer {

namespace {

constexpr uint8_t kLabel = 0x74;  // red on light grey
constexpr uint8_t kPlain = 0x70;  // black on light grey
constexpr uint8_t kText = 0x1E;   // yellow on blue
constexpr uint8_t kBox = 0x4F;    // bright white on red
constexpr uint8_t kBoxMark = 0x4D;

struct Run {
  uint8_t attr;
  std::string_view codes;
};

// Status line: runs placed at their columns.
struct PlacedRun {
  int col;
  Run run;
};
// DrawStatus writes its numbers over the ones at columns 9 and 24, and DrawPath starts at 38,
// after the last label, so these columns must change together.
constexpr PlacedRun kStatusLine[] = {
    {1, {kLabel, " Line :"}}, {9, {kPlain, "1"}},       {18, {kLabel, "Col :"}},
    {24, {kPlain, "1"}},      {31, {kLabel, "File :"}},
};

// Key line from column 15 on, run after run; the two cells at columns 1 and 2
// are set apart below.
constexpr std::string_view kSep = "\xFA";
// The runs take exactly 65 cells, columns 15 to 79 of the classic screen; Put would cut anything
// longer there.
constexpr Run kKeyLine[] = {
    {kLabel, "F1"},       {kPlain, kSep},   {kLabel, "\x18\x19\x1B\x1A"},
    {kPlain, kSep},       {kLabel, "PgUp"}, {kPlain, kSep},
    {kLabel, "PgDn"},     {kPlain, kSep},   {kLabel, "Home"},
    {kPlain, kSep},       {kLabel, "End"},  {kPlain, kSep},
    {kLabel, "Esc"},      {kPlain, kSep},   {kLabel, "T"},
    {kPlain, kSep},       {kLabel, "W"},    {kPlain, " \xB3 "},
    {kLabel, "Ctrl"},     {kPlain, " - "},  {kLabel, "PgUp"},
    {kPlain, kSep},       {kLabel, "PgDn"}, {kPlain, kSep},
    {kLabel, "\x1B\x1A"}, {kPlain, kSep},   {kLabel, "Home"},
    {kPlain, "    "},
};

struct HelpRow {
  std::string_view keys, function;
};
// Twelve rows fill rows 3 to 14 of the help box; one more would overwrite the rule at row 15. Keys
// have 15 cells before the divider at column 17, and "Ctrl Right/Left" takes them all.
constexpr HelpRow kHelpRows[] = {
    {"Esc", "Exit Viewer"},
    {"F1", "This screen"},
    {"Home", "Goto top of file"},
    {"End", "Goto bottom of file"},
    {"PgUp", "Page up one screen"},
    {"PgDn", "Page down one screen"},
    {"Arrow Keys", "Scroll one char"},
    {"Ctrl Home", "Jump to column 1"},
    {"Ctrl Right/Left", "Animated scroll"},
    {"Ctrl PgUp/PgDn", "Animated scroll"},
    {"W key", "Toggle bit 8"},
    {"T key", "Toggle 0/4/8 tab width"},
};

// Cells being drawn, row by row: an image under construction, at compile time
// for the fixed ones.
struct Canvas {
  std::span<PcCell> cells;
  int cols;
  constexpr PcCell& at(int row, int col) const {
    return cells[size_t(row) * size_t(cols) + size_t(col)];
  }
};

// Cells past the right edge are dropped, since at() would put them into the next row, but they
// still count in the returned column, where the next run starts.
constexpr int Put(Canvas img, int row, int col, const Run& run) {
  for (const char c : run.codes) {
    if (col < img.cols) img.at(row, col) = {uint8_t(c), run.attr};
    ++col;
  }
  return col;
}

// Both ends are included. Only the code changes, so a cell keeps the attribute it has; unlike Put,
// this does not clip.
constexpr void Fill(Canvas img, int row, int from, int to, uint8_t code) {
  for (int col = from; col <= to; ++col) img.at(row, col).code = code;
}

// `rows` must be the canvas's height, as Canvas knows only its width. The bars are painted first
// because the runs leave gaps, which would otherwise keep the text attribute.
constexpr void PaintViewerScreen(Canvas img, int rows) {
  for (const int row : {0, rows - 1}) {
    for (int col = 0; col < img.cols; ++col) img.at(row, col) = {' ', kPlain};
  }
  for (const PlacedRun& r : kStatusLine) Put(img, 0, r.col, r.run);
  Put(img, rows - 1, 1, {kLabel, "  "});
  int col = 15;
  for (const Run& r : kKeyLine) col = Put(img, rows - 1, col, r);
}

constexpr void PaintHelp(Canvas img) {
  const int last = img.cols - 1;
  Fill(img, 0, 1, last - 1, 0xC4);
  Put(img, 0, 0, {kPlain, "\xDA"});
  Put(img, 0, 19, {kPlain, " Help "});
  Put(img, 0, last, {kPlain, "\xBF"});
  for (int row = 1; row <= 16; ++row) {
    Put(img, row, 0, {kPlain, "\xB3"});
    Put(img, row, last, {kPlain, "\xB3"});
  }
  Put(img, 1, 6, {kLabel, "Keys"});
  Put(img, 1, 24, {kLabel, "Function"});
  // Comes after the sides, because the tees replace side pieces already drawn at rows 2 and 15.
  for (const int row : {2, 15}) {
    Fill(img, row, 1, last - 1, 0xC4);
    Put(img, row, 0, {kPlain, "\xC3"});
    Put(img, row, 17, {kPlain, row == 2 ? "\xC2" : "\xC1"});
    Put(img, row, last, {kPlain, "\xB4"});
  }
  int row = 3;
  for (const HelpRow& h : kHelpRows) {
    Put(img, row, 17, {kPlain, "\xB3"});
    Put(img, row, 2, {kPlain, h.keys});
    Put(img, row, 19, {kPlain, h.function});
    ++row;
  }
  Put(img, 16, 4, {kPlain, "Lines over 256 characters are split"});
  Fill(img, 17, 1, last - 1, 0xC4);
  Put(img, 17, 0, {kPlain, "\xC0"});
  Put(img, 17, last, {kPlain, "\xD9"});
}

constexpr void PaintProgress(Canvas img) {
  const int last = img.cols - 1;
  Fill(img, 0, 1, last - 1, 0xC4);
  Put(img, 0, 0, {kBox, "\xDA"});
  Put(img, 0, 10, {kBox, "[ Progress ]"});
  Put(img, 0, last, {kBox, "\xBF"});
  Put(img, 1, 0, {kBox, "\xB3"});
  // The bar at length 0: with the box in place, this is the first cell DrawProgressBar writes.
  Put(img, 1, 1, {kBoxMark, "\xB4"});
  Fill(img, 1, 2, last - 1, 0xFA);
  Put(img, 1, last, {kBox, "\xB3"});
  Fill(img, 2, 1, last - 1, 0xC4);
  Put(img, 2, 0, {kBox, "\xC0"});
  Put(img, 2, last, {kBox, "\xD9"});
}

// An image of a size known when the program is compiled.
template <int Rows, int Cols>
struct FixedImage {
  std::array<PcCell, size_t(Rows) * size_t(Cols)> cells;
  // The span points into this object and is good only while it lives; the constants below last for
  // the whole program.
  ImageView View() const { return {Rows, Cols, cells}; }
};

// Blank cells of `attr`, then what `paint` draws on them.
template <int Rows, int Cols, typename Paint>
constexpr FixedImage<Rows, Cols> MakeImage(uint8_t attr, Paint paint) {
  FixedImage<Rows, Cols> img{};
  img.cells.fill(PcCell{' ', attr});
  paint(Canvas{img.cells, Cols});
  return img;
}

constexpr auto kScreenImage = MakeImage<console::kScreenRows, console::kScreenCols>(
    kText, [](Canvas img) { PaintViewerScreen(img, console::kScreenRows); });
constexpr auto kHelpImage = MakeImage<18, 43>(kPlain, PaintHelp);
constexpr auto kProgressImage = MakeImage<3, 32>(kBox, PaintProgress);

}  // namespace

ImageView ViewerScreenImage() { return kScreenImage.View(); }
ImageView ViewerHelpImage() { return kHelpImage.View(); }
ImageView ViewerProgressImage() { return kProgressImage.View(); }

Image BuildViewerScreen(int rows, int cols) {
  Image img{rows, cols, std::vector<PcCell>(size_t(rows) * size_t(cols), PcCell{' ', kText})};
  PaintViewerScreen(Canvas{img.cells, cols}, rows);
  return img;
}

// Blanks are copied too, so a box hides what lay under it. The image must fit on the screen at
// `top`, `left`, as nothing is clipped here.
void CopyImage(ImageView image, int top, int left) {
  for (int row = 0; row < image.rows; ++row) {
    for (int col = 0; col < image.cols; ++col) {
      const PcCell c = image.cells[size_t(row) * size_t(image.cols) + size_t(col)];
      console::PutScreenCell(top + row, left + col, console::Cp437ToUnicode(c.code), c.attr);
    }
  }
}

}  // namespace viewer

// The viewer on arbitrary file contents and key sequences. The first byte gives
// the number of moves, the next bytes the moves, the rest is the file.
//   1. The pager alone: after every move the page shown is lines N.. of the
//      whole file cut by the viewer's line rules, with the right line number.
//   2. The whole viewer with those moves as keys: it ends on Esc, and every
//      screen cell it shows is printable.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/keyboard_testing.h"
#include "console/process.h"
#include "console/process_testing.h"
#include "console/screen.h"
#include "host/drives.h"
#include "host/files.h"
#include "host/testing.h"
#include "viewer/pager.h"
#include "viewer/viewer.h"

namespace fs = std::filesystem;

namespace {

struct Line {
  uint64_t start = 0, length = 0;
  bool operator==(const Line&) const = default;
};

// CR, LF and CR LF end a line; a line reaching 256 bytes is cut at the multiple
// of 256 at or below the position reached; the end closes the last line.
std::vector<Line> SplitWhole(const std::string& bytes) {
  std::vector<Line> lines;
  const uint64_t n = bytes.size();
  uint64_t start = 0, p = 0;
  while (p < n) {
    const char b = bytes[p];
    if (b == '\r' || b == '\n') {
      lines.push_back({start, p - start});
      ++p;
      if (b == '\r' && p < n && bytes[p] == '\n') ++p;
      start = p;
    } else {
      ++p;
      if (p - start >= 256) {
        const uint64_t cut = p / 256 * 256;
        lines.push_back({start, cut - start});
        start = cut;
      }
    }
  }
  lines.push_back({start, n - start});
  return lines;
}

const std::string& Directory() {
  static const std::string dir = [] {
    // One directory per process, so that parallel fuzzing jobs keep apart.
    static const fs::path path =
        fs::temp_directory_path() / ("zuk-fuzz-viewer-" + std::to_string(std::random_device{}()));
    fs::create_directories(path);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(path, ec);
    });
    host::ResetDriveMap();
    const host::DriveDirectory root = host::CheckDriveDirectory(path.string());
    if (root.root.empty()) __builtin_trap();
    host::SetSubstitutedDrives({{2, root.root}});
    host::BuildDriveMap();
    console::ConsoleStart(false);
    return path.string();
  }();
  return dir;
}

const host::HostPath kFile{2, {"F"}};

// The page of the pager against the whole file's lines.
bool PageMatches(const viewer::Pager& p, const std::vector<Line>& ref) {
  if (p.chunkStart % 256 != 0 || p.topIndex < 0 || p.topIndex >= p.lineCount) return false;
  if (p.topLineNumber < 1 || p.topLineNumber > ref.size()) return false;
  for (int row = 0; row < viewer::kTextRows; ++row) {
    const size_t n = static_cast<size_t>(p.topLineNumber - 1) + static_cast<size_t>(row);
    const int index = p.topIndex + row;
    if (n >= ref.size()) return index >= p.lineCount;
    if (index >= p.lineCount) return false;
    const viewer::LineEntry& e = p.lineTable[static_cast<size_t>(index)];
    if (!(Line{p.chunkStart + e.start, e.length} == ref[n])) return false;
  }
  return true;
}

void CheckPager(const std::vector<uint8_t>& moves, const std::vector<Line>& ref, bool empty) {
  viewer::Pager p;
  const int opened = viewer::OpenPager(p, kFile);
  if (opened != (empty ? 3 : 0)) __builtin_trap();
  if (empty) return;
  viewer::LoadChunkAt(p, 0);
  if (!PageMatches(p, ref)) __builtin_trap();
  const uint64_t last = ref.size(), lastTop = ref.size() > 22 ? ref.size() - 22 : 1;
  for (uint8_t move : moves) {
    const uint64_t top = p.topLineNumber;
    switch (move % 6) {
      case 0:
      case 1:
        if (viewer::LineDown(p) != (top < last)) __builtin_trap();
        if (p.topLineNumber != (top < last ? top + 1 : top)) __builtin_trap();
        break;
      case 2:
      case 3:
        if (viewer::LineUp(p) != (top > 1)) __builtin_trap();
        if (p.topLineNumber != (top > 1 ? top - 1 : top)) __builtin_trap();
        break;
      case 4:
        viewer::GoTop(p);
        if (p.topLineNumber != 1 || p.chunkStart != 0) __builtin_trap();
        break;
      default:
        viewer::GoBottom(p);
        if (p.topLineNumber != lastTop) __builtin_trap();
        break;
    }
    if (!PageMatches(p, ref)) __builtin_trap();
  }
  viewer::ClosePager(p);
}

// Keys in the BIOS form: every movement, the help box, the display modes, and
// keys without an action.
const uint16_t kKeys[] = {0x5000, 0x4800, 0x5100, 0x4900, 0x4700, 0x4F00, 0x4B00, 0x4D00,
                          0x7300, 0x7400, 0x7700, 0x8400, 0x7600, 0x7500, 0x3B00, 'T',
                          't',    'W',    'w',    'x',    13,     0x3C00, 9,      0x5000};

bool ScreenPrintable() {
  for (int r = 0; r < console::kScreenRows; ++r)
    for (int c = 0; c < console::kScreenCols; ++c) {
      const char32_t ch = console::GetScreenCell(r, c).ch;
      if (ch != 0 && (ch < 0x20 || (ch >= 0x7F && ch < 0xA0))) return false;
    }
  return true;
}

void CheckViewer(const std::vector<uint8_t>& moves, bool empty) {
  std::vector<uint16_t> keys;
  for (uint8_t move : moves) keys.push_back(kKeys[move % std::size(kKeys)]);
  keys.insert(keys.end(), 3, 27);  // one may close the help box; one leaves
  console::ClearScreen(0x07);
  console::ClearBeepLog();
  console::SetScriptedKeys(keys);
  bool printable = true;
  console::SetKeyWaitHook([&](size_t) { printable = printable && ScreenPrintable(); });
  int result = -1;
  try {
    result = viewer::ViewFile(kFile, "C:\\F");
  } catch (const console::ProgramExit&) {
    __builtin_trap();  // wanted a key after three Esc
  }
  console::SetKeyWaitHook({});
  if (result != (empty ? 3 : 0) || !printable) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 200000) return 0;
  const size_t count = std::min<size_t>(data[0] % 48, size - 1);
  const std::vector<uint8_t> moves(data + 1, data + 1 + count);
  const std::string contents(reinterpret_cast<const char*>(data + 1 + count), size - 1 - count);
  {
    std::ofstream out(fs::path(Directory()) / "F", std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  }
  const std::vector<Line> ref = SplitWhole(contents);
  CheckPager(moves, ref, contents.empty());
  CheckViewer(moves, contents.empty());
  return 0;
}

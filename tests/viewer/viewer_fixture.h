#pragma once
// Viewer tests: a temporary directory mapped as drive C:, the screen in memory,
// files written byte for byte, and a plain splitter of whole files to compare the
// viewer's lines with.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/keyboard_testing.h"
#include "console/process_testing.h"
#include "console/screen.h"
#include "host/files.h"
#include "host/testing.h"
#include "tests/harness/harness.h"
#include "viewer/pager.h"

namespace viewertest {

namespace fs = std::filesystem;

// Keys in the BIOS form that the scripted keyboard takes.
constexpr uint16_t kEsc = 27, kF1 = 0x3B00, kF2 = 0x3C00, kHome = 0x4700, kUp = 0x4800,
                   kPgUp = 0x4900, kLeft = 0x4B00, kRight = 0x4D00, kEnd = 0x4F00, kDown = 0x5000,
                   kPgDn = 0x5100, kCtrlLeft = 0x7300, kCtrlRight = 0x7400, kCtrlEnd = 0x7500,
                   kCtrlPgDn = 0x7600, kCtrlHome = 0x7700, kCtrlPgUp = 0x8400, kEnter = 13;

// A displayed line of a whole file.
struct Line {
  uint64_t start = 0;
  uint64_t length = 0;
  bool operator==(const Line&) const = default;
};

// The viewer's line rules applied to a whole file at once: CR, LF and CR LF end
// a line; a line reaching 256 bytes is cut at the multiple of 256 at or below the
// position reached; the end of the file closes the last line, even an empty one.
inline std::vector<Line> SplitWhole(const std::string& bytes) {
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

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() /
           ("zuk_viewer_" + std::to_string(rd()) + "_" + std::to_string(rd()));
    fs::create_directories(dir_);
    ASSERT_EQ(harness::MapDrives({"--subst", "C:", dir_.string()}), "");
    console::ConsoleStart(false);
    console::ClearScreen(0x07);
    console::ClearBeepLog();
  }

  void TearDown() override {
    console::SetKeyWaitHook({});
    host::InjectHostError(0);
    host::SetMemoryLimit(0);
    host::ResetDriveMap();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
  }
  std::string HostFile(const std::string& name) const { return (dir_ / name).string(); }
  static host::HostPath Path(const std::string& name) { return {2, {name}}; }

  // A pager on the file with its first chunk loaded, as the viewer opens it.
  std::unique_ptr<viewer::Pager> Open(const std::string& name) {
    auto p = std::make_unique<viewer::Pager>();
    EXPECT_EQ(viewer::OpenPager(*p, Path(name)), 0);
    viewer::LoadChunkAt(*p, 0);
    return p;
  }

  fs::path dir_;
};

// The line shown on text row `row` (0..22), as a file offset and length.
inline Line ShownLine(const viewer::Pager& p, int row) {
  const viewer::LineEntry& e =
      p.lineTable[static_cast<size_t>(p.topIndex) + static_cast<size_t>(row)];
  return {p.chunkStart + e.start, e.length};
}

}  // namespace viewertest

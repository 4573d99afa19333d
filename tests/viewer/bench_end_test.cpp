// Not a test: End on a file named by ZUK_VIEWER_BENCH_FILE, for
// bench/viewer_end.sh, which times it with /usr/bin/time. Disabled by default.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "console/keyboard.h"
#include "console/keyboard_testing.h"
#include "host/files.h"
#include "tests/harness/harness.h"
#include "viewer/pager.h"
#include "viewer/viewer.h"

namespace {

bool MapFileDirectory(std::string& name) {
  const char* file = std::getenv("ZUK_VIEWER_BENCH_FILE");
  if (file == nullptr) return false;
  const std::filesystem::path path = std::filesystem::absolute(file);
  name = path.filename().string();
  return harness::MapDrives({"--subst", "C:", path.parent_path().string()}).empty();
}

// GoBottom alone: ZUK_VIEWER_BENCH_MODE=pager, or pager-wide for --wide's large
// chunks and the 57-row page of a 60-row terminal; otherwise the whole viewer
// with End and Esc, progress bar and redraws included.
TEST(ViewerBench, DISABLED_EndOnBigFile) {
  std::string name;
  ASSERT_TRUE(MapFileDirectory(name)) << "set ZUK_VIEWER_BENCH_FILE";
  const host::HostPath path{2, {name}};
  const char* mode = std::getenv("ZUK_VIEWER_BENCH_MODE");
  if (mode != nullptr && (std::string(mode) == "pager" || std::string(mode) == "pager-wide")) {
    const bool wide = std::string(mode) == "pager-wide";
    auto p = std::make_unique<viewer::Pager>();
    if (wide) viewer::UseLargeChunks(*p);
    ASSERT_EQ(viewer::OpenPager(*p, path), 0);
    viewer::LoadChunkAt(*p, 0);
    if (wide) viewer::SetPageRows(*p, 57);
    viewer::GoBottom(*p);
    std::cout << "last page from line " << p->topLineNumber << ", " << p->chunkLoads
              << " chunk reads (" << p->chunkLoads * uint64_t(p->chunkSize) << " bytes)\n";
    return;
  }
  console::ConsoleStart(false);
  console::SetScriptedKeys({0x4F00, 27});
  ASSERT_EQ(viewer::ViewFile(path, "C:\\" + name), 0);
}

}  // namespace

#pragma once
// A temporary tree mapped as drive C:, the main screen in memory, and the tables
// filled straight from the tree, so that the sorts and groupings can be run and
// compared with the loops they must match.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/run_testing.h"
#include "console/keyboard.h"
#include "console/process_testing.h"
#include "console/screen.h"
#include "console/winkit.h"
#include "dups/alias_mode.h"
#include "host/dirs.h"
#include "host/testing.h"
#include "scan/run_flags.h"
#include "scan/tables.h"
#include "tests/harness/harness.h"
#include "ui/progress.h"
#include "ui/screen.h"

namespace dupstest {

class DupsTest : public ::testing::Test {
 public:
  void SetUp() override {
    app::StartAsANewProcess();
    ASSERT_EQ(harness::MapDrives({"--subst", "C:", tree.path()}), "");
    ASSERT_TRUE(harness::StartMainScreen(catalog));
    catalog.Run.CurrentDrive = 2;
    ASSERT_TRUE(scan::AllocatePool(catalog));
    scan::ResetTables(catalog);
  }
  void TearDown() override {
    host::SetFakeTicks(-1);
    app::StartAsANewProcess();
  }

  // Records every directory and file of the tree (names in byte order, each
  // directory before its contents) and builds the FileIndex.
  void Record() {
    scan::ResetTables(catalog);
    host::DirHandle root = host::OpenDriveRoot(2);
    uint64_t device = 0, inode = 0;
    ASSERT_TRUE(host::DirectoryIdentity(root, device, inode));
    RecordDirectory(root, scan::AddDirectory(catalog, 0, "C:", device), device);
    scan::BuildFileIndex(catalog);
  }

  // Records files with the given names (and sizes) without a tree behind them.
  static void RecordNames(scan::Catalog& catalog, const std::vector<std::string>& names,
                          const std::vector<uint64_t>& sizes = {}) {
    scan::ResetTables(catalog);
    const scan::Offset root = scan::AddDirectory(catalog, 0, "C:", 1);
    for (size_t k = 0; k < names.size(); ++k) {
      scan::FindBlock block;
      block.attributes = 0x20;
      block.size = k < sizes.size() ? sizes[k] : 0;
      block.inode = 1000 + k;
      block.name = names[k];
      scan::AddFile(catalog, root, block);
    }
    scan::BuildFileIndex(catalog);
  }

  static std::vector<std::string> IndexNames(const scan::Catalog& catalog) {
    std::vector<std::string> names;
    for (scan::Offset file : catalog.Tables.FileIndex) names.emplace_back(scan::FileName(file));
    return names;
  }
  static std::vector<uint32_t> IndexGroups(const scan::Catalog& catalog) {
    std::vector<uint32_t> groups;
    for (scan::Offset file : catalog.Tables.FileIndex) groups.push_back(scan::FileGroup(file));
    return groups;
  }
  static std::vector<uint32_t> ListedPositions(const scan::Catalog& catalog) {
    return {catalog.Tables.DuplicateList.begin(),
            catalog.Tables.DuplicateList.begin() + catalog.Tables.DuplicateCount};
  }
  static std::string WindowText(int window, int row, int col, int cells) {
    std::string text;
    for (int c = col; c < col + cells; ++c) {
      const char32_t ch = console::WinGetCell(window, row, c).ch;
      text += ch < 0x80 ? std::string(1, static_cast<char>(ch)) : std::string("?");
    }
    return text;
  }

  static std::string MessageText() { return WindowText(ui::Screen.MessageLine, 0, 0, 78); }

  // The run's catalog, new with each test.
  harness::ScreenCatalog catalog;
  harness::TempTree tree;

 private:
  void RecordDirectory(const host::DirHandle& dir, scan::Offset record, uint64_t device) {
    std::vector<host::HostEntry> entries;
    ASSERT_TRUE(host::ReadDirectory(dir, entries));
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const host::HostEntry& entry : entries) {
      if (entry.kind != host::EntryKind::File) continue;
      scan::FindBlock block{entry.attributes, entry.size,  entry.inode,  entry.mtimeNs,
                            entry.name,       entry.links, entry.ctimeNs};
      scan::AddFile(catalog, record, block);
    }
    for (const host::HostEntry& entry : entries) {
      if (entry.kind != host::EntryKind::Directory) continue;
      host::DirHandle sub = host::OpenSubdirectory(dir, entry.name);
      if (!sub.valid()) continue;
      RecordDirectory(sub, scan::AddDirectory(catalog, record, entry.name, device), device);
    }
  }
};

}  // namespace dupstest

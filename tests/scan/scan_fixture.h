#pragma once
// The main screen in memory, empty tables, and temporary trees mapped to drive
// letters with --subst, for the tables, walk, drive and statistics tests.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/run_testing.h"
#include "console/keyboard.h"
#include "console/keyboard_testing.h"
#include "console/screen.h"
#include "console/winkit.h"
#include "host/dirs.h"
#include "host/testing.h"
#include "scan/catalog.h"
#include "scan/drives.h"
#include "scan/mask.h"
#include "scan/run_flags.h"
#include "scan/tables.h"
#include "scan/walk.h"
#include "scan/walk_testing.h"
#include "tests/harness/harness.h"
#include "ui/drive_stats.h"
#include "ui/key_queue.h"
#include "ui/progress.h"
#include "ui/screen.h"

namespace scantest {

// Text of `len` cells of a window's buffer from (row, col).
inline std::string BufferText(int window, int row, int col, int len) {
  std::string text;
  for (int c = col; c < col + len; ++c) {
    const char32_t ch = console::WinGetCell(window, row, c).ch;
    text += ch < 0x80 ? static_cast<char>(ch) : '#';
  }
  return text;
}

inline std::string PanelText(int row, int col, int len) {
  return BufferText(ui::Screen.MainWindow, row, col, len);
}

class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::StartAsANewProcess();
    catalog.Run.AllowTerminal = false;
    ASSERT_TRUE(harness::StartMainScreen(catalog));
    ASSERT_TRUE(scan::AllocatePool(catalog));
    scan::ResetTables(catalog);
    ui::ProgressStart(harness::ScreenView().progress);
  }

  void TearDown() override {
    for (const std::string& point : mounts_) umount2(point.c_str(), MNT_DETACH);
    mounts_.clear();
    host::SetMemoryLimit(0);
    host::InjectHostError(0);
    console::SetKeyWaitHook({});
    app::StartAsANewProcess();
  }

  // Maps letters ("C:") to directories of the tree ("" = its root, made when
  // missing), builds the drive map and the drive table.
  void Map(const std::vector<std::pair<std::string, std::string>>& substs) {
    std::vector<std::string> args;
    for (const auto& [letter, rel] : substs) {
      if (!rel.empty()) tree.Dir(rel);
      args.insert(args.end(), {"--subst", letter, rel.empty() ? tree.path() : tree.Abs(rel)});
    }
    ASSERT_EQ(harness::MapDrives(args), "");
    scan::BuildDriveTable(catalog.Drives);
  }

  // Walks a drive as a processing pass does: log in, root record, walk.
  void WalkDrive(int drive) {
    catalog.Run.CurrentDrive = drive;
    ASSERT_EQ(scan::LogInDrive(catalog), 1);
    ui::ProgressStart(harness::ScreenView().progress);
    harness::ScreenView().progress.ProgressTotal = 1000000;
    uint64_t device = 0, inode = 0;
    {
      host::DirHandle root = host::OpenDriveRoot(drive);
      host::DirectoryIdentity(root, device, inode);
    }
    const std::string name = std::string(1, static_cast<char>('A' + drive)) + ":";
    const scan::Offset root = scan::AddDirectory(catalog, 0, name, device);
    ASSERT_NE(root, 0u);
    scan::WalkDirectory(catalog, root, "");
  }

  // Every record in the order it was added: "D C:\A\" or "F C:\A\x.txt".
  std::vector<std::string> Records() const {
    std::vector<std::string> records;
    for (scan::Offset at : scan::RecordOffsets()) {
      if (at == 0) continue;
      if (scan::IsDirectoryRecord(at))
        records.push_back("D " + scan::DirectoryPath(at));
      else
        records.push_back("F " + scan::FileFullPath(at));
    }
    return records;
  }

  // Mounts the tree's directory `rel` over itself, read-only, unmounted after
  // the test; "" when done, else why it cannot be.
  std::string MountReadOnlyOverItself(const std::string& rel) {
    if (geteuid() != 0) return "mounting needs root";
    const std::string at = tree.Abs(rel);
    if (mount(at.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0)
      return std::string("a bind mount is refused here: ") + std::strerror(errno);
    mounts_.push_back(at);
    if (mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
      return std::string("a read-only remount is refused here: ") + std::strerror(errno);
    return "";
  }

  // Mounts an empty tmpfs of `mib` MiB (4 KiB blocks) on the tree's directory
  // `rel`, unmounted after the test; "" when done, else why it cannot be.
  std::string MountSmallFileSystem(const std::string& rel, int mib) {
    if (geteuid() != 0) return "mounting a second file system needs root";
    tree.Dir(rel);
    const std::string options = "size=" + std::to_string(mib) + "m,nr_inodes=64";
    if (mount("zuktest", tree.Abs(rel).c_str(), "tmpfs", 0, options.c_str()) != 0)
      return std::string("mounting a tmpfs is refused here: ") + std::strerror(errno);
    mounts_.push_back(tree.Abs(rel));
    return "";
  }

  // The run's catalog, new with each test.
  harness::ScreenCatalog catalog;
  harness::TempTree tree;

 private:
  std::vector<std::string> mounts_;
};

}  // namespace scantest

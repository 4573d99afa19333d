#pragma once
// A scanned temporary tree mapped as drive C:, with the main screen in memory, for
// calling the file operations and the report writer directly. Keys the operations
// read are scripted; the screen can be looked at before each of them.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/run_state.h"
#include "app/run_testing.h"
#include "console/keyboard.h"
#include "console/keyboard_testing.h"
#include "console/winkit.h"
#include "dups/alias_mode.h"
#include "dups/name_mode.h"
#include "dups/shown_groups.h"
#include "fileops/reclaim_state.h"
#include "host/dirs.h"
#include "host/drives.h"
#include "report/report.h"
#include "scan/catalog.h"
#include "scan/drives.h"
#include "scan/run_flags.h"
#include "scan/tables.h"
#include "scan/walk.h"
#include "tests/harness/harness.h"
#include "ui/folder_view.h"
#include "ui/key_queue.h"
#include "ui/list_window.h"
#include "ui/screen.h"

namespace zuktest {

namespace fs = std::filesystem;

// Seconds since the epoch of a local calendar time (the DOS fields are local).
inline int64_t LocalSeconds(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&tm));
}

inline std::string Utf8(char32_t ch) {
  std::string text;
  if (ch < 0x80) {
    text += static_cast<char>(ch);
  } else if (ch < 0x800) {
    text += static_cast<char>(0xC0 | (ch >> 6));
    text += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | (ch >> 12));
    text += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (ch & 0x3F));
  }
  return text;
}

// One buffer row of a window, as text.
inline std::string WindowRow(int window, int row, int cols) {
  std::string text;
  for (int c = 0; c < cols; ++c) text += Utf8(console::WinGetCell(window, row, c).ch);
  return text;
}

inline std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

inline std::string MessageText() { return Trimmed(WindowRow(ui::Screen.MessageLine, 0, 78)); }
inline std::string ErrorBoxRow(int row) { return Trimmed(WindowRow(ui::Screen.ErrorBox, row, 60)); }

class Session {
  static inline Session* current = nullptr;

 public:
  // What a run keeps, new with each session: its catalog (reporting to the
  // screen), what the operations and the report writer keep, and the groups a
  // filter set aside.
  app::RunState run;
  scan::Catalog& catalog = run.catalog;
  fileops::ReclaimState& reclaim = run.reclaim;
  report::ReportState& reports = run.reports;
  dups::ShownGroups& shown = run.shown;
  ui::ListViewState& list = run.list;
  ui::FolderViewState& folders = run.folders;

  explicit Session(const harness::TempTree& tree, int mode = scan::NAME) {
    current = this;
    app::StartAsANewProcess();
    EXPECT_EQ(harness::MapDrives({"--subst", "C:", tree.path()}), "");
    EXPECT_TRUE(harness::StartMainScreen(catalog));
    catalog.Run.CurrentDrive = catalog.Run.StartDrive = host::GetCurrentDrive();
    catalog.Run.StartDirectoryParts = host::GetCurrentDirParts(catalog.Run.StartDrive);
    EXPECT_TRUE(scan::AllocatePool(catalog));
    scan::ResetTables(catalog);
    scan::BuildDriveTable(catalog.Drives);
    EXPECT_EQ(scan::LogInDrive(catalog), 1);
    Scan(mode);
  }
  ~Session() {
    console::SetKeyWaitHook({});
    console::SetScriptedKeys({});
    app::StartAsANewProcess();
    current = nullptr;
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Walks drive C: and groups the files as a processing pass does; `addMore`
  // may add records to the root directory after the walk.
  void Scan(int mode, const std::function<void(scan::Offset root)>& addMore = {}) {
    scan::ResetTables(catalog);
    uint64_t device = 0, inode = 0;
    {
      host::DirHandle root = host::OpenDriveRoot(catalog.Run.CurrentDrive);
      host::DirectoryIdentity(root, device, inode);
    }
    const scan::Offset root = scan::AddDirectory(catalog, 0, "C:", device);
    scan::WalkDirectory(catalog, root, "");
    if (addMore) addMore(root);
    scan::BuildFileIndex(catalog);
    catalog.Run.ScanMode = mode;
    if (mode == scan::ALIAS) {
      dups::SortBySize(catalog);
      dups::IdentifyByContents(catalog);
    } else {
      dups::IdentifyByName(catalog, dups::SortByName(catalog));
    }
    catalog.Run.RescanNeeded = 0;
    list = {};
    console::WinClear(ui::Screen.ListWindow);
    ui::RedrawList(catalog, list);
  }

  // Keys the next operation reads; `atKey` sees the screen before each one.
  void Keys(std::vector<uint16_t> keys, std::function<void(size_t)> atKey = {}) {
    console::SetKeyWaitHook(std::move(atKey));
    console::SetScriptedKeys(std::move(keys));
  }
  size_t KeysLeft() const { return console::ScriptedKeysLeft(); }

  // The session the test is in: the line helpers read its catalog.
  static Session& Current() {
    EXPECT_NE(current, nullptr) << "no session";
    return *current;
  }

  // Puts the cursor bar on a line, as the moves of the list window would.
  void Select(int line) {
    const int count = static_cast<int>(catalog.Tables.DuplicateCount);
    list.TopLine = std::max(0, std::min(line, count - 16));
    list.CursorRow = line - list.TopLine;
    list.CurrentLine = line;
  }

  static std::string PathOf(int line) {
    const scan::Catalog& catalog = Current().catalog;
    return scan::FileFullPath(catalog.Tables.ListedFile(line));
  }
  // Line of a listed file by its DOS path, -1 when not listed.
  static int LineOf(const std::string& dosPath) {
    const scan::Catalog& catalog = Current().catalog;
    for (uint32_t line = 0; line < catalog.Tables.DuplicateCount; ++line)
      if (PathOf(static_cast<int>(line)) == dosPath) return static_cast<int>(line);
    return -1;
  }
  static bool Tagged(int line) {
    const scan::Catalog& catalog = Current().catalog;
    return scan::FileTagged(catalog.Tables.ListedFile(line));
  }
  static uint32_t Group(int line) {
    const scan::Catalog& catalog = Current().catalog;
    return scan::FileGroup(catalog.Tables.ListedFile(line));
  }
  static std::vector<std::string> ListedPaths() {
    const scan::Catalog& catalog = Current().catalog;
    std::vector<std::string> paths;
    for (uint32_t line = 0; line < catalog.Tables.DuplicateCount; ++line)
      paths.push_back(PathOf(static_cast<int>(line)));
    return paths;
  }
};

// The tree's root as a glob matching just it: the whole host path is matched,
// and the tree lies below any TMPDIR.
inline std::string RootGlob(const harness::TempTree& tree) {
  std::string glob;
  for (char c : fs::canonical(tree.path()).string()) {
    if (c == '*' || c == '?' || c == '[' || c == '\\') glob += '\\';
    glob += c;
  }
  return glob;
}

// Tags the listed line of this DOS path, which is not tagged yet.
inline void Tag(const std::string& dosPath) {
  scan::Catalog& catalog = Session::Current().catalog;
  const int line = Session::LineOf(dosPath);
  ASSERT_GE(line, 0) << dosPath;
  ASSERT_FALSE(Session::Tagged(line)) << dosPath;
  scan::SetFileTagged(catalog.Tables.ListedFile(line), true);
  ++catalog.Tables.TaggedCount;
}

// The DOS paths of the tagged lines.
inline std::set<std::string> TaggedPaths() {
  std::set<std::string> paths;
  for (uint32_t line = 0; line < Session::Current().catalog.Tables.DuplicateCount; ++line)
    if (Session::Tagged(static_cast<int>(line)))
      paths.insert(Session::PathOf(static_cast<int>(line)));
  return paths;
}

}  // namespace zuktest

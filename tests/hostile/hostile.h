#pragma once
// Hostile trees: the whole program run on real directories built to trip it up,
// and the checks every such run must pass whatever the tree holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/screen.h"
#include "scan/tables.h"
#include "tests/harness/harness.h"
#include "tests/harness/sanitizer.h"

namespace hostile {

namespace fs = std::filesystem;

inline bool RunningAsRoot() { return geteuid() == 0; }

using harness::kAddressSanitizer;

// A screen cell the terminal could take as a command: C0 controls, DEL and C1.
inline bool RawControl(char32_t ch) {
  return (ch != 0 && ch < 0x20) || (ch >= 0x7F && ch < 0xA0) || (ch >= 0xD800 && ch < 0xE000) ||
         ch > 0x10FFFF;
}

// "" when every cell is safe to show, else where the first bad one stands.
inline std::string RawCellOnScreen() {
  for (int r = 0; r < console::kScreenRows; ++r)
    for (int c = 0; c < console::kScreenCols; ++c) {
      const char32_t ch = console::GetScreenCell(r, c).ch;
      if (RawControl(ch)) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", unsigned(ch));
        return "row " + std::to_string(r) + " col " + std::to_string(c) + " holds " + code;
      }
    }
  return "";
}

// Bytes of a program's plain output that only a name could have put there.
inline std::string ControlBytesIn(const std::string& out) {
  std::string found;
  for (unsigned char c : out)
    if ((c < 0x20 && c != '\n' && c != '\r') || c == 0x7F) found += std::to_string(c) + " ";
  return found;
}

// Everything an interactive run showed: the screen checked before every key,
// and the full path of every listed line seen on the way.
struct Session {
  harness::RunResult run;
  std::string rawCell;                    // first bad screen cell seen, "" when none
  std::vector<std::string> listed;        // the list as it stood before the last key
  std::multiset<std::string> listedOnce;  // same, as a multiset to catch doubles
  uint32_t duplicateCount = 0;
};

inline std::vector<std::string> ListedPaths(const scan::Catalog& catalog) {
  std::vector<std::string> paths;
  for (uint32_t line = 0; line < catalog.Tables.DuplicateCount; ++line)
    paths.push_back(scan::FileFullPath(catalog.Tables.ListedFile(line)));
  return paths;
}

// Runs the program on `args` with `keys`; `atKey` (optional) runs after the
// checks before each key.
inline Session Run(const std::vector<std::string>& args, const std::vector<uint16_t>& keys,
                   std::function<void(size_t)> atKey = {}) {
  Session s;
  s.run = harness::RunInProcess(args, keys, [&](size_t left) {
    if (s.rawCell.empty()) s.rawCell = RawCellOnScreen();
    s.listed = ListedPaths(harness::Running().catalog);
    s.duplicateCount = harness::Running().catalog.Tables.DuplicateCount;
    if (atKey) atKey(left);
  });
  s.listedOnce.insert(s.listed.begin(), s.listed.end());
  return s;
}

// Args mapping the tree as C: (the only drive scanned) and `out` as D:.
inline std::vector<std::string> Drives(const harness::TempTree& tree,
                                       const harness::TempTree* out = nullptr) {
  std::vector<std::string> args{"--subst", "C:", tree.path()};
  if (out) args.insert(args.end(), {"--subst", "D:", out->path()});
  return args;
}

// F5 (after F4 for ALIAS), then Down through `lines` lines so each becomes the
// current one and shows its path, then Esc.
inline std::vector<uint16_t> ScanAndWalkList(bool alias, int lines) {
  std::vector<uint16_t> keys;
  if (alias) keys.push_back(harness::kF4);
  keys.push_back(harness::kF5);
  for (int i = 0; i < lines; ++i) keys.push_back(harness::kDown);
  keys.push_back(harness::kEsc);
  return keys;
}

// The rows of a report: everything after the column heading's blank line, cut
// at CR LF. `strayBreaks` counts CR or LF bytes that are not part of a CR LF.
struct ReportRows {
  std::vector<std::string> rows;
  size_t strayBreaks = 0;
  bool endsInLineEnd = false;
};

inline ReportRows RowsOf(const std::string& report) {
  ReportRows r;
  const std::string heading = "Group\r\n\r\n";
  size_t at = report.find(heading);
  if (at == std::string::npos) return r;
  at += heading.size();
  r.endsInLineEnd = report.size() >= 2 && report.compare(report.size() - 2, 2, "\r\n") == 0;
  while (at < report.size()) {
    size_t end = report.find("\r\n", at);
    if (end == std::string::npos) end = report.size();
    std::string row = report.substr(at, end - at);
    for (char c : row)
      if (c == '\r' || c == '\n') ++r.strayBreaks;
    r.rows.push_back(row);
    at = end + 2;
  }
  return r;
}

// Sets a path's access time far back, so that any later read of it (or listing,
// for a directory) moves it forward again even on a relatime mount.
inline void AgeAccessTime(const std::string& path) {
  struct timespec times[2] = {{946684800, 0}, {0, UTIME_OMIT}};  // 2000-01-01
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

inline bool StillAged(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && st.st_atim.tv_sec == 946684800;
}

// True when this file system moves an aged access time on a read (not noatime).
inline bool AccessTimesWork(harness::TempTree& scratch) {
  const std::string probe = scratch.Abs("atime-probe");
  scratch.File("atime-probe", "probe");
  AgeAccessTime(probe);
  (void)scratch.Read("atime-probe");
  const bool works = !StillAged(probe);
  fs::remove(probe);
  return works;
}

// `dirs` directories of 230-byte names, each holding one file of a 240-byte
// name (the same in all): 6,000 of them need more than 20 MiB of address
// space to scan, however far the pool may grow.
inline void LongNamesTree(harness::TempTree& tree, int dirs) {
  const std::string file = std::string(240, 'S') + ".DAT";
  for (int i = 0; i < dirs; ++i)
    tree.File(std::string(230, 'D') + "_" + std::to_string(i) + "/" + file, "x");
}

// DOS form of a path below the tree's root: "C:\" + rel with "/" as "\".
inline std::string Dos(const std::string& rel, char drive = 'C') {
  std::string text{drive, ':', '\\'};
  for (char c : rel) text += c == '/' ? '\\' : c;
  return text;
}

inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// ZUK_BIN when ctest runs us, else the zuk built beside this test's folder.
inline std::string Binary() {
  if (const char* binary = std::getenv("ZUK_BIN")) return binary;
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "zuk").string();
}

// The binary's arguments as one quoted shell word list.
inline std::string ZukCommand(const std::vector<std::string>& args) {
  std::string command = Quote(Binary());
  for (const std::string& arg : args) command += " " + Quote(arg);
  return command;
}

struct ShellResult {
  int exitCode = -1;  // 128 + signal when a signal ended it
  bool timedOut = false;
  std::string out, err;
};

// Runs `command` under sh with no terminal, standard input from /dev/null,
// killed after `seconds` (a hang shows as timedOut, never as a stuck test).
inline ShellResult Shell(const std::string& command, int seconds = 60) {
  harness::TempTree scratch;
  const std::string script = "timeout -s KILL " + std::to_string(seconds) + " sh -c " +
                             Quote(command) + " < /dev/null > " + Quote(scratch.Abs("out")) +
                             " 2> " + Quote(scratch.Abs("err"));
  const int status = std::system(script.c_str());
  ShellResult r;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.timedOut = r.exitCode == 137;  // timeout's KILL
  r.out = scratch.Read("out");
  r.err = scratch.Read("err");
  return r;
}

// The path field of a report row: the row less its fixed 42-column tail (date,
// time, size and group of ordinary widths), trailing blanks dropped.
inline std::string PathOfRow(const std::string& row) {
  constexpr size_t kTail = 42;
  std::string path = row.size() > kTail ? row.substr(0, row.size() - kTail) : row;
  while (!path.empty() && path.back() == ' ') path.pop_back();
  return path;
}

inline std::multiset<std::string> ReportPaths(const std::string& report) {
  std::multiset<std::string> paths;
  for (const std::string& row : RowsOf(report).rows) paths.insert(PathOfRow(row));
  return paths;
}

// The binary run unattended on C: = `tree` in a mode ("/m=name" or "/m=alias"),
// its report written to D: = `out` as OUT.LOG (read back, then removed).
struct Unattended {
  ShellResult run;
  std::string report;
};

inline Unattended RunUnattended(const std::vector<std::string>& drives, harness::TempTree& out,
                                const std::string& mode, const std::string& prefix = "",
                                int seconds = 60) {
  std::vector<std::string> args = drives;
  args.insert(args.end(), {"--subst", "D:", out.path(), mode, "/l=D:\\OUT.LOG"});
  Unattended u;
  u.run = Shell(prefix + ZukCommand(args), seconds);
  u.report = out.Read("OUT.LOG");
  std::error_code ec;
  fs::remove(out.Abs("OUT.LOG"), ec);
  return u;
}

}  // namespace hostile

#pragma once
// Runs ZUK whole, in this process against the in-memory screen or as the real
// binary, against real temporary directory trees.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/run_state.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "scan/catalog.h"
#include "ui/engine_view.h"

namespace harness {

// Key codes as GetKey returns them.
constexpr uint16_t kF1 = 0x3B00, kF2 = 0x3C00, kF3 = 0x3D00, kF4 = 0x3E00, kF5 = 0x3F00,
                   kF6 = 0x4000, kF7 = 0x4100, kF8 = 0x4200, kF9 = 0x4300, kF10 = 0x4400,
                   kHome = 0x4700, kUp = 0x4800, kPgUp = 0x4900, kLeft = 0x4B00, kRight = 0x4D00,
                   kEnd = 0x4F00, kDown = 0x5000, kPgDn = 0x5100, kCtrlLeft = 0x7300,
                   kCtrlRight = 0x7400, kCtrlPgDn = 0x7600, kCtrlHome = 0x7700, kCtrlPgUp = 0x8400,
                   kEnter = 13, kEsc = 27, kBackspace = 8;

// Keys for a typed text.
std::vector<uint16_t> Text(const std::string& text);
std::vector<uint16_t> Keys(std::initializer_list<std::vector<uint16_t>> parts);

struct RunResult {
  int exitCode = -1;
  std::string out, err;
  std::vector<int> beeps;
};

// The whole program in this process: every piece of state reset first, the
// screen in memory, the keys scripted. `atKey` (optional) sees the screen before
// each key is taken, with the number of keys still left.
RunResult RunInProcess(const std::vector<std::string>& args, const std::vector<uint16_t>& keys,
                       std::function<void(size_t keysLeft)> atKey = {}, int adapter = 4);
// The state of the run RunInProcess is running (for its `atKey`).
app::RunState& Running();

// Called with the catalog of each RunInProcess run before the run starts: for
// the walk's test switches and injected faults. {} stops it.
void SetRunSetup(std::function<void(scan::Catalog&)> setup);

// A catalog that reports to the screen, as the program's run makes it.
class ScreenCatalog : public scan::Catalog {
 public:
  ScreenCatalog() { SetObserver(&view_); }

 private:
  ui::EngineView view_{*this};
};

// The in-memory terminal's size for the runs of RunInProcess from now on (80 x 25
// unless set); it matters to --wide runs.
void SetRunTerminalSize(int rows, int cols);

// Both start in the directory of the lowest --subst letter unless the test chose
// a working directory (`workingDir`, or a chdir before RunInProcess).
// The real binary (ZUK_BIN) in a subprocess, standard input fed from `input`.
RunResult RunBinary(const std::vector<std::string>& args, const std::string& input,
                    const std::string& workingDir = "");

// A temporary directory tree, removed (permissions restored first) at the end.
class TempTree {
 public:
  TempTree();
  // A tree below `parent` instead of the temporary directory (see ShortParent).
  explicit TempTree(const std::string& parent);
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;
  const std::string& path() const { return root_; }
  std::string Abs(const std::string& rel) const;
  // Creates parent directories as needed. mtime is seconds since the epoch (0 = now).
  void File(const std::string& rel, const std::string& contents, int64_t mtime = 0);
  void Dir(const std::string& rel);
  std::string Read(const std::string& rel) const;
  bool Exists(const std::string& rel) const;

 private:
  std::string root_;
};

// A parent for trees whose absolute paths must stay short whatever TMPDIR is (a
// socket's 108-byte address, a name typed into a 44-character field): /tmp
// where it is writable, else the temporary directory.
std::string ShortParent();

// A unix socket bound at `path` (the name stays after close): the descriptor, or
// -1 with errno set. It is bound by its name from inside its directory, so a
// long TMPDIR never makes the address too long for a socket (108 bytes).
int BindUnixSocket(const std::string& path);

// Maps drive letters as the command line would, e.g. {"--subst", "C:", dir, ...},
// and builds the drive map. "" on success, else the refusal.
std::string MapDrives(std::vector<std::string> substArgs);

// The main screen in memory, as start-up builds it, for the given adapter (1
// monochrome, 4 colour), which shows what the engine reports. False when the
// window unit refuses.
bool StartMainScreen(scan::Catalog& catalog, int adapter = 4);
// The engine view StartMainScreen made last (its progress window's state).
ui::EngineView& ScreenView();

// Screen access for assertions.
std::string Row(int row);
console::Cell At(int row, int col);
// Text of `len` cells from (row, col).
std::string Span(int row, int col, int len);

}  // namespace harness

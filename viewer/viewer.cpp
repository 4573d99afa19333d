#include "viewer/viewer.h"

#include <memory>
#include <new>

#include "host/files.h"
#include "ui/screen.h"
#include "viewer/display.h"

namespace viewer {

namespace {

// Gives the screen back however the viewing ends (also when the program is
// ended from inside the key wait).
struct ScreenGuard {
  Viewer& v;
  ~ScreenGuard() { GiveBackScreen(v); }
};

}  // namespace

int ViewFile(const host::HostPath& path, const std::string& displayPath) {
  std::unique_ptr<Viewer> owned(new (std::nothrow) Viewer);
  if (!owned) return 1;
  Viewer& v = *owned;
  v.displayPath = displayPath;
  SetTabWidth(v, 8);
  // The screen is saved first, before the file is opened; nothing draws until
  // the viewer takes it over.
  try {
    v.saved = console::SaveScreen();
  } catch (const std::bad_alloc&) {
    return 1;
  }
  if (ui::Screen.Wide) UseLargeChunks(v.pager);
  if (const int refused = OpenPager(v.pager, path); refused != 0) return refused;

  ScreenGuard guard{v};
  TakeOverScreen(v);
  LoadChunkAt(v.pager, 0);
  DrawText(v, 0, 0);
  DrawStatus(v);
  DrawPath(v);
  RunKeyLoop(v);
  GiveBackScreen(v);
  ClosePager(v.pager);
  return 0;
}

}  // namespace viewer

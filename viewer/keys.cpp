#include <utility>

#include "console/keyboard.h"
#include "console/process.h"
#include "console/screen.h"
#include "ui/messages.h"
#include "ui/screen.h"
#include "viewer/display.h"

namespace viewer {

namespace {

enum class After { Redraw, NoRedraw, Close };

After Moved(bool moved) { return moved ? After::Redraw : After::NoRedraw; }

// Only arms the repeat; the loop performs it. The key passed must be bound to a plain step, since
// one bound to Repeat would set the count anew on each pass.
After Repeat(Viewer& v, int key, int count, bool redrawEachStep) {
  v.repeatKey = key;
  v.repeatCount = count;
  v.redrawEachStep = redrawEachStep;
  return After::NoRedraw;
}

After Help(Viewer& v) {
  DrawHelpBox(v);
  ui::ReadKey();  // any key closes the box and is not acted on
  return After::Redraw;
}

After Top(Viewer& v) {
  GoTop(v.pager);
  return After::Redraw;
}

After Bottom(Viewer& v) {
  // End is not interrupted: no key is read until the last page is shown.
  BottomProgress progress;
  // The callbacks hold v by reference, which is fine because GoBottom calls them only before it
  // returns. The box appears only while no end mark is stored.
  progress.showBox = [&v] { DrawProgressBox(v); };
  progress.chunkStep = [&v] { DrawProgressBar(v); };
  GoBottom(v.pager, progress);
  return After::Redraw;
}

After Left(Viewer& v) {
  if (v.columnOffset <= 0) return After::NoRedraw;
  --v.columnOffset;
  return After::Redraw;
}

After Right(Viewer& v) {
  if (v.columnOffset >= kLastColumnOffset) return After::NoRedraw;
  ++v.columnOffset;
  return After::Redraw;
}

After ColumnOne(Viewer& v) {
  v.columnOffset = 0;
  return After::Redraw;
}

// From 8: no expansion, then 4, then 8 again.
After CycleTabs(Viewer& v) {
  // Only 4 and 8 survive the mask: 8 doubles to 16 and gives 0, the stored 2 gives 4, and 4 gives
  // 8.
  const int width = (v.tabWidth * 2) & 0x0C;
  if (width == 0) {
    v.viewModes |= kNoTabs;
    v.tabWidth = 2;  // then only the indicator and the next step use it
  } else {
    SetTabWidth(v, width);
    v.viewModes &= ~kNoTabs;
  }
  v.indicatorsDirty = true;
  return After::Redraw;
}

After FlipHigh(Viewer& v) {
  v.viewModes ^= kShowHigh;
  v.indicatorsDirty = true;
  return After::Redraw;
}

struct Binding {
  int key;
  After (*action)(Viewer&);
};

constexpr Binding kBindings[] = {
    {key::kEsc, [](Viewer&) { return After::Close; }},
    {key::kF1, Help},
    {key::kHome, Top},
    {key::kEnd, Bottom},
    {key::kUp, [](Viewer& v) { return Moved(LineUp(v.pager)); }},
    {key::kDown, [](Viewer& v) { return Moved(LineDown(v.pager)); }},
    {key::kPgUp, [](Viewer& v) { return Repeat(v, key::kUp, v.pager.textRows, false); }},
    {key::kPgDn, [](Viewer& v) { return Repeat(v, key::kDown, v.pager.textRows, false); }},
    {key::kCtrlPgUp, [](Viewer& v) { return Repeat(v, key::kUp, v.pager.textRows - 1, true); }},
    {key::kCtrlPgDn, [](Viewer& v) { return Repeat(v, key::kDown, v.pager.textRows - 1, true); }},
    {key::kLeft, Left},
    {key::kRight, Right},
    {key::kCtrlLeft, [](Viewer& v) { return Repeat(v, key::kLeft, 40, true); }},
    {key::kCtrlRight, [](Viewer& v) { return Repeat(v, key::kRight, 40, true); }},
    {key::kCtrlHome, ColumnOne},
    {'T', CycleTabs},
    {'t', CycleTabs},
    {'W', FlipHigh},
    {'w', FlipHigh},
};

After Act(Viewer& v, int key) {
  for (const Binding& b : kBindings) {
    if (b.key == key) return b.action(v);
  }
  console::Beep(2000);
  return After::NoRedraw;
}

// With --wide, the viewing follows a resize at once while it waits for a key,
// and no longer once the wait ends, however it ends.
class FollowResizes {
 public:
  explicit FollowResizes(Viewer& v) {
    console::ResizeHandler fit;
    if (ui::Screen.Wide) fit = [&v] { FitToTerminal(v); };
    console::SetResizeHandler(std::move(fit));
  }
  ~FollowResizes() { console::SetResizeHandler(nullptr); }
  FollowResizes(const FollowResizes&) = delete;
  FollowResizes& operator=(const FollowResizes&) = delete;
};

// A resize that came during a movement (End's walk) is drawn before the wait.
int WaitForKey(Viewer& v) {
  FitToTerminal(v);
  const FollowResizes follow(v);
  return ui::ReadKey();
}

}  // namespace

void RunKeyLoop(Viewer& v) {
  v.repeatKey = 0;
  v.repeatCount = 0;
  v.redrawEachStep = true;
  for (;;) {
    int key = 0;
    if (v.repeatKey != 0 && v.repeatCount != 0) {
      key = v.repeatKey;
      --v.repeatCount;
    } else {
      if (v.repeatKey != 0) {
        v.repeatKey = 0;
        if (!v.redrawEachStep) {
          Redraw(v);
          v.redrawEachStep = true;
        }
      }
      key = WaitForKey(v);
    }
    const After after = Act(v, key);
    if (after == After::Close) return;
    if (after == After::Redraw && (v.repeatKey == 0 || v.redrawEachStep)) {
      Redraw(v);
      // An animated movement shows every step: its pace is that of a redraw.
      if (v.repeatKey != 0) console::PresentScreen();
    }
  }
}

}  // namespace viewer

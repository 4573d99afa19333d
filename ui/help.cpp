/*
 * Runs the help window as a loop of its own: it opens at the first line, scrolls by key and
 * returns only on Esc, hiding the window again.
 */
#include "ui/help.h"

#include <algorithm>
#include <cstdint>

#include "console/keyboard.h"
#include "console/winkit.h"
#include "ui/help_text.h"
#include "ui/messages.h"
#include "ui/screen.h"

namespace ui {

namespace {

constexpr int kViewRows = 21;
using namespace console::key;

// The first line shown after a key; unknown keys leave it where it is.
int NextTop(uint16_t key, int top, int lastTop) {
  // Every result stays between 0 and lastTop, given a top already in that range.
  switch (key) {
    case kUp:
      return top > 0 ? top - 1 : top;
    case kDown:
      return top < lastTop ? top + 1 : top;
    case kPgUp:
      return std::max(top - kViewRows, 0);
    case kPgDn:
      return std::min(top + kViewRows, lastTop);
    case kHome:
      return 0;
    case kEnd:
      return lastTop;
    default:
      return top;
  }
}

}  // namespace

void ShowHelp() {
  const int lines = Screen.HelpLineCount > 0 ? Screen.HelpLineCount : HelpLineCount();
  // The last top leaves a full page: 50 lines and 21 rows give 29, and a text shorter than the
  // page gives 0, so it cannot scroll.
  const int lastTop = std::max(lines - kViewRows, 0);
  int top = 0;
  console::WinScrollTo(Screen.HelpWindow, 0, 0);
  console::WinShow(Screen.HelpWindow, 1);
  for (uint16_t key = GetKey(); key != kEsc; key = GetKey()) {
    const int next = NextTop(key, top, lastTop);
    // A key that moves nothing, at either end or unknown, causes no scroll call.
    if (next == top) continue;
    top = next;
    console::WinScrollTo(Screen.HelpWindow, top, 0);
  }
  console::WinShow(Screen.HelpWindow, 0);
}

}  // namespace ui

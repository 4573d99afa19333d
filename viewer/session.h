#pragma once
// One viewing: the pager, the display modes and the key loop's repeat state.
#include <cstdint>
#include <string>

#include "console/keyboard.h"
#include "console/screen.h"
#include "viewer/pager.h"

namespace viewer {

// ViewModes bits.
constexpr int kShowHigh = 2;  // bytes of 128 and above shown as they are
constexpr int kNoTabs = 4;    // tabs shown as a character, not expanded

constexpr int kLastColumnOffset = 1967;

// Keys as ui::ReadKey gives them.
namespace key = console::dialog_key;

struct Viewer {
  Pager pager;
  std::string displayPath;
  int columnOffset = 0;
  int viewModes = kShowHigh;
  int tabWidth = 8;
  bool indicatorsDirty = true;
  int repeatKey = 0;
  int repeatCount = 0;
  bool redrawEachStep = true;
  int barLength = -1;  // End's progress bar as last drawn
  // The screen the viewer draws on: 80 x 25, or the whole terminal with --wide;
  // the boxes stand centred by (top, left).
  int rows = console::kScreenRows, cols = console::kScreenCols;
  int top = 0, left = 0;
  console::ScreenImage saved;
  uint8_t savedConsoleAttr = 0x07;
  bool screenTaken = false;
};

// Runs until Esc; the screen is the viewer's throughout.
void RunKeyLoop(Viewer& v);

}  // namespace viewer

#include "ui/messages.h"

#include <cstdint>
#include <string>

#include "console/keyboard.h"
#include "console/process.h"
#include "console/screen.h"
#include "console/winkit.h"
#include "ui/key_queue.h"
#include "ui/screen.h"
#include "ui/unattended.h"

namespace ui {
namespace {

constexpr int kErrorCells = 60;
constexpr const char* kWaitingFor = "a key";

// Start column of a centred text: the difference is taken as an unsigned 16-bit
// value and halved by a shift, so an odd remainder leans left. A text wider than
// the window is cut to its width (ending in the visible mark) and starts at 0, so
// a long message is still read instead of leaving the line blank.
void WriteCentred(int window, int row, int width, int color, std::string_view text) {
  const int cells = console::TextCells(text);
  if (cells > width) {
    console::WinPutText(window, row, 0, color, console::FitText(text, width));
    return;
  }
  const int col = static_cast<uint16_t>(width - cells) >> 1;
  console::WinPutText(window, row, col, color, text);
}

}  // namespace

void ShowMessage(std::string_view text) {
  // The loop blanks the line before every key: a line that holds the text
  // already is only brought to the top again.
  if (text == Screen.MessageText && console::WinVisible(Screen.MessageLine)) {
    console::WinShow(Screen.MessageLine, 1);
    return;
  }
  Screen.MessageText = text;
  console::WinClear(Screen.MessageLine);
  WriteCentred(Screen.MessageLine, 0, Screen.layout.cols - 2, 5, text);
  console::WinShow(Screen.MessageLine, 1);
}

void ShowError(const scan::RunFlags& run, std::string_view text, int unattendedCode) {
  if (ui::UnattendedScriptRunning(run)) {
    console::Beep(2000);
    ui::EndUnattendedRun(unattendedCode, text);
  }
  ShowError(text);
}

void ShowError(std::string_view text) {
  console::Beep(2000);
  // Without a terminal nobody sees the box (cron, a pipe): the error is told on
  // standard error as well.
  if (!console::HaveTerminal()) {
    const size_t first = text.find_first_not_of(' ');
    if (first != std::string_view::npos)
      console::StdErr("zuk: " + std::string(text.substr(first)) + "\n");
  }
  console::WinClear(Screen.ErrorBox);
  WriteCentred(Screen.ErrorBox, 2, kErrorCells, 14, text);
  console::WinShow(Screen.ErrorBox, 1);
  GetKey();
  console::WinShow(Screen.ErrorBox, 0);
}

uint16_t GetKey() {
  uint16_t key = 0;
  if (ui::TakeQueuedKey(key)) return key;
  return console::CommandKey(console::ReadBiosKey(kWaitingFor));
}

int KeyWaiting() { return console::KeyWaiting() ? 1 : 0; }

uint16_t ReadKeyboardDirect() { return console::ReadBiosKey(kWaitingFor); }

int ReadKey() { return console::DialogKey(console::ReadBiosKey(kWaitingFor)); }

}  // namespace ui

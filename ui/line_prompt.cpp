#include "ui/line_prompt.h"

#include <cstdint>

#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "platform/winkit.h"
#include "ui/messages.h"
#include "ui/screen.h"

namespace ui {
namespace {

// Bytes a typed line may hold: a glob longer than any path is no use.
constexpr size_t kMaxTyped = 4096;
constexpr int kMessageColor = 5;

// The label and the typed text from the line's second cell; a text too long
// for the line shows its end behind the mark.
void ShowTyped(std::string_view label, const std::string& typed) {
  const int width = Screen.layout.cols - 2;
  const int room = width - 2 - platform::TextCells(label) - 1;
  std::string shown(label);
  shown += platform::TextCells(typed) <= room ? typed : platform::FitTextTail(typed, room);
  shown += '_';
  platform::WinClear(Screen.MessageLine);
  platform::WinPutText(Screen.MessageLine, 0, 1, kMessageColor, shown);
  platform::WinShow(Screen.MessageLine, 1);
  // The next message rewrites the line rather than taking it for its own text.
  Screen.MessageText = shown;
}

}  // namespace

std::optional<std::string> PromptLine(std::string_view label) {
  std::string typed;
  for (;;) {
    ShowTyped(label, typed);
    const uint16_t key = GetKey();
    if (key == platform::key::kEsc) return std::nullopt;
    if (key == platform::key::kEnter) return typed;
    if (key == platform::key::kBackspace) {
      if (!typed.empty()) typed.pop_back();
      continue;
    }
    if (key < 32 || key > 126 || typed.size() >= kMaxTyped) {
      platform::Beep(2000);
      continue;
    }
    typed += static_cast<char>(key);
  }
}

}  // namespace ui

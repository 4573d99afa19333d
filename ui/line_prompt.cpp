#include "ui/line_prompt.h"

#include <cstdint>

#include "console/keyboard.h"
#include "console/process.h"
#include "console/screen.h"
#include "console/winkit.h"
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
  const int room = width - 2 - console::TextCells(label) - 1;
  std::string shown(label);
  shown += console::TextCells(typed) <= room ? typed : console::FitTextTail(typed, room);
  shown += '_';
  console::WinClear(Screen.MessageLine);
  console::WinPutText(Screen.MessageLine, 0, 1, kMessageColor, shown);
  console::WinShow(Screen.MessageLine, 1);
  // The next message rewrites the line rather than taking it for its own text.
  Screen.MessageText = shown;
}

}  // namespace

std::optional<std::string> PromptLine(std::string_view label) {
  std::string typed;
  for (;;) {
    ShowTyped(label, typed);
    const uint16_t key = GetKey();
    if (key == console::key::kEsc) return std::nullopt;
    if (key == console::key::kEnter) return typed;
    if (key == console::key::kBackspace) {
      if (!typed.empty()) typed.pop_back();
      continue;
    }
    if (key < 32 || key > 126 || typed.size() >= kMaxTyped) {
      console::Beep(2000);
      continue;
    }
    typed += static_cast<char>(key);
  }
}

}  // namespace ui

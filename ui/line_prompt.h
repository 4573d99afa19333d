#pragma once
// A line of text typed on the message line.
#include <optional>
#include <string>
#include <string_view>

namespace ui {

// Shows `label` on the message line and reads the text after it, "_" marking
// where the next character goes: printable ASCII, Backspace takes the last one
// back, Enter gives the text (possibly empty) and Esc nullopt. Other keys beep.
std::optional<std::string> PromptLine(std::string_view label);

}  // namespace ui

#pragma once
#include <span>
#include <string>
#include <string_view>

namespace ui {

// The on-line help, one line per help window row.
std::span<const std::string_view> HelpText();
// The help window's bottom title.
extern const std::string HelpKeyLine;

}  // namespace ui

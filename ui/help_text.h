#pragma once
#include <string>
#include <vector>

namespace ui {

// The on-line help, one line per help window row, built for the window that
// shows it.
std::vector<std::string> HelpText();
// How many lines HelpText has.
int HelpLineCount();
// The help window's bottom title.
std::string HelpKeyLine();

}  // namespace ui

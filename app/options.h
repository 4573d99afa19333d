#pragma once
#include <string_view>

namespace app {

void ParseOptions(int argc, char** argv);
[[noreturn]] void ShowUsage(std::string_view message);
// The exit banner " ZUK v1.50 " in bright white on blue, centred on the line.
void PrintBanner();
// The usage screen followed by the host's own options (--help).
void PrintHelp();

}  // namespace app

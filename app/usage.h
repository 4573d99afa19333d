#pragma once
// What the program says of its command line: the usage screen, the help, and
// the stderr line that names a bad argument.
#include <string_view>

namespace app {

// The usage screen with `message` below it (none when empty), the stderr line
// naming `argument`, and exit code 1.
[[noreturn]] void ShowUsage(std::string_view argument, std::string_view message);
// One stderr line for a command-line problem, naming the argument when there is
// one; an empty message says it is no option at all.
void ArgumentProblem(std::string_view argument, std::string_view message);
// The usage screen followed by the host's own options (--help).
void PrintHelp();

}  // namespace app

#pragma once
#include <string>
#include <string_view>

namespace app {

void ParseOptions(int argc, char** argv);
[[noreturn]] void ShowUsage(std::string_view message);
// The exit banner " ZUK v1.50 " in bright white on blue, centred on the line.
void PrintBanner();
// The usage screen followed by the host's own options (--help).
void PrintHelp();

// Speed options, taken out of the argument vector before the DOS-style ones:
//   --jobs=N        at most N threads (1 to 256) read directories and contents
//   --cache[=FILE]  keep content hashes between runs (default file under
//                   $XDG_CACHE_HOME/zuk/)
// False with the error text, which names the option, for a bad value.
bool TakeSpeedOptions(int& argc, char** argv, std::string& error);

}  // namespace app

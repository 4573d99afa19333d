#pragma once
#include <string>
#include <string_view>

namespace app {

void ParseOptions(int argc, char** argv);
// Takes "--overwrite" and "--append" (the answer to an existing report's question,
// given in advance for an unattended run) out of argv. False with a message when
// both are given.
bool TakeReportOptions(int& argc, char** argv, std::string& error);
void ResetReportOptions();
[[noreturn]] void ShowUsage(std::string_view message);
// The exit banner " ZUK v1.50 " in bright white on blue, centred on the line.
void PrintBanner();
// The usage screen followed by the host's own options (--help).
void PrintHelp();

}  // namespace app

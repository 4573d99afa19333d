#pragma once
#include <string_view>

namespace app {

void ParseOptions(int argc, char** argv);
[[noreturn]] void ShowUsage(std::string_view message);

}  // namespace app

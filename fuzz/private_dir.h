#pragma once
// A directory of the fuzzing process's own: made with mkdtemp so that two
// fuzzers (or two jobs of one) never share or remove each other's trees, and
// removed when the process ends.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fuzzing {

inline std::string PrivateDirectory(const std::string& prefix) {
  static std::vector<std::string> made;
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  if (made.empty())
    std::atexit([] {
      std::error_code ec;
      for (const std::string& dir : made) std::filesystem::remove_all(dir, ec);
    });
  made.push_back(pattern);
  return pattern;
}

// A private directory made the working directory, emptied on every call: report
// names typed as relative names are written there, never where the fuzzer was
// started, and never pile up.
inline void WorkInPrivateDirectory(const std::string& prefix) {
  static const std::string dir = [&] {
    std::string made = PrivateDirectory(prefix);
    if (chdir(made.c_str()) != 0) std::abort();
    return made;
  }();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    std::filesystem::remove_all(entry.path(), ec);
}

}  // namespace fuzzing

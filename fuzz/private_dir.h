#pragma once
// A directory of the fuzzing process's own: made with mkdtemp so that two
// fuzzers (or two jobs of one) never share or remove each other's trees, and
// removed when the process ends.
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

}  // namespace fuzzing

// The command line: arguments split at NUL bytes, on a small mapped tree. Every
// run ends with an exit code and never touches anything outside the tree.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/run.h"
#include "app/run_testing.h"
#include "console/keyboard.h"
#include "console/keyboard_testing.h"
#include "console/process_testing.h"
#include "fuzz/private_dir.h"
#include "scan/run_flags.h"

namespace {
std::string Tree() {
  static std::string root = [] {
    const std::string dir = fuzzing::PrivateDirectory("zuk-fuzz-options");
    std::filesystem::create_directories(dir + "/SUB");
    return dir;
  }();
  return root;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args{"zuk", "--subst", "C:", Tree()};
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  args.push_back(current);
  if (args.size() > 40) return 0;
  const std::vector<std::string> given = args;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(args.size());
  // Reading the line has no effect: twice, the same value.
  if (!(app::ParseCommandLine(argc, argv.data()) == app::ParseCommandLine(argc, argv.data())))
    __builtin_trap();
  fuzzing::WorkInPrivateDirectory("zuk-fuzz-options-cwd");
  app::StartAsANewProcess();
  console::CaptureOutput(true);
  // Only Esc keys: an unattended run ends, an interactive one leaves at once.
  console::SetScriptedKeys(std::vector<uint16_t>(8, 27));
  app::RunState run;
  run.catalog.Run.AllowTerminal = false;
  int code = app::RunZuk(run, argc, argv.data());
  // The run reads its arguments and leaves them as they were.
  if (args != given) __builtin_trap();
  console::TakeCapturedStdOut();
  console::TakeCapturedStdErr();
  // Every documented exit code is an answer (4: a report refused, as /l= naming a
  // directory is); anything else is a fault.
  if (code < 0 || code > 6) __builtin_trap();
  std::filesystem::remove_all(Tree() + "/ZUKLIST.LOG");
  return 0;
}

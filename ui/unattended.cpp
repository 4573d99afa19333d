#include "ui/unattended.h"

#include <string>

#include "console/process.h"
#include "scan/run_flags.h"
#include "ui/key_queue.h"

namespace ui {
namespace {
ExitScreen exitScreen = nullptr;
}  // namespace

bool UnattendedScriptRunning(const scan::RunFlags& run) {
  return run.UnattendedRun != 0 && QueuedKeyCount() > 0;
}

void EndUnattendedRun(int code, std::string_view problem) {
  EmptyKeyQueue();
  const size_t first = problem.find_first_not_of(' ');
  if (first != std::string_view::npos)
    console::StdErr("zuk: " + std::string(problem.substr(first)) + "\n");
  if (exitScreen != nullptr) exitScreen();
  console::EndProgram(code);
}

void SetUnattendedExitScreen(ExitScreen screen) { exitScreen = screen; }

}  // namespace ui

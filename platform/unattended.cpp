/*
 * Tells whether queued keys still drive an unattended run, and ends such a run: it empties the
 * queue, reports the problem, shows the exit screen if one is set, then calls EndProgram.
 */
#include "platform/unattended.h"

#include <string>

#include "platform/key_queue.h"
#include "platform/state.h"
#include "platform/system.h"

namespace platform {
namespace {
ExitScreen exitScreen = nullptr;
}  // namespace

bool UnattendedScriptRunning() { return platform::Run.UnattendedRun != 0 && QueuedKeyCount() > 0; }

void EndUnattendedRun(int code, std::string_view problem) {
  EmptyKeyQueue();
  // An empty or all-blank problem prints nothing.
  const size_t first = problem.find_first_not_of(' ');
  if (first != std::string_view::npos)
    platform::StdErr("zuk: " + std::string(problem.substr(first)) + "\n");
  if (exitScreen != nullptr) exitScreen();
  platform::EndProgram(code);
}

void SetUnattendedExitScreen(ExitScreen screen) { exitScreen = screen; }

}  // namespace platform

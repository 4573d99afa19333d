/*
 * Detects an unattended run with keys still queued, and ends one in fixed order: keys, message,
 * screen, process.
 */
#include "ui/unattended.h"

#include <string>

#include "console/process.h"
#include "scan/run_flags.h"
#include "ui/exit_screen.h"
#include "ui/key_queue.h"

namespace ui {

bool UnattendedScriptRunning(const scan::RunFlags& run) {
  return run.UnattendedRun != 0 && QueuedKeyCount() > 0;
}

void EndUnattendedRun(int code, std::string_view problem) {
  EmptyKeyQueue();
  // Leading blanks are cut; an empty or all-blank problem gives npos and prints nothing.
  const size_t first = problem.find_first_not_of(' ');
  if (first != std::string_view::npos)
    console::StdErr("zuk: " + std::string(problem.substr(first)) + "\n");
  GiveBackScreen();
  console::EndProgram(code);
}

}  // namespace ui

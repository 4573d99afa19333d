/*
 * Puts the process-wide state back layer by layer: pending keys and the job limit first, then the
 * terminal is stopped before the window, host and console services are reset.
 */
#include "app/run_testing.h"

#include "console/keyboard.h"
#include "console/process.h"
#include "console/winkit.h"
#include "host/cpus.h"
#include "host/system.h"
#include "ui/key_queue.h"
#include "ui/screen.h"

namespace app {

void StartAsANewProcess() {
  ui::EmptyKeyQueue();
  host::SetJobLimit(0);
  console::ConsoleStop();
  console::WinUnitReset();
  host::ResetHostServices();
  console::ResetConsoleServices();
  ui::ResetScreenState();
  console::RequestStdOut(false);
}

}  // namespace app

#pragma once
// The end of an unattended run whose queued keys can no longer do what the
// command line asked: nobody is there to answer a refusal.
#include <string_view>

#include "scan/catalog.h"

namespace ui {

// Exit codes of the program beyond the usual 0 to 3.
constexpr int kExitReportRefused = 4;  // the report refused, or not opened or written
constexpr int kExitNoDrive = 5;        // no drive selected, or a selected one not available
constexpr int kExitNoMemory = 6;       // too little memory to finish the scan

// True while the keys of an unattended run are still queued.
bool UnattendedScriptRunning(const scan::RunFlags& run);
// Ends such a run with `code`: the rest of the queued keys are dropped, never read
// as commands, `problem` (when not empty) is one line on standard error, and the
// screen is given back as at a normal exit.
[[noreturn]] void EndUnattendedRun(int code, std::string_view problem);

}  // namespace ui

#pragma once
#include <string>
#include <string_view>

#include "fileops/reclaim_settings.h"
#include "report/report.h"

namespace app {

// The DOS-style options; /l=FILE with --overwrite or --append sets what the
// run's report does with an existing file.
void ParseOptions(int argc, char** argv, report::ReportState& reports);
// With --drives: the /X= options beside it are checked as a run would check
// their form (the usage screen and exit 1 for a bad one); nothing is scanned.
void CheckOptionsBesideDrives(int argc, char** argv);
// Takes "--overwrite" and "--append" (the answer to an existing report's question,
// given in advance for an unattended run) out of argv. False with a message when
// both are given.
bool TakeReportOptions(int& argc, char** argv, std::string& error);
void ResetReportOptions();
[[noreturn]] void ShowUsage(std::string_view message);
// The exit banner " ZUK v1.50 " in bright white on blue, centred on the line.
void PrintBanner();
// Takes --trash, --protect=DIR and --link=KIND out of the argument vector (argv
// compacted, argc updated). A bad value: false with a message naming it.
bool TakeReclaimOptions(int& argc, char** argv, fileops::ReclaimSettings& reclaim,
                        std::string& error);
// The usage screen followed by the host's own options (--help).
void PrintHelp();

// Takes --exclude, --min-size, --max-size and --report-format (also with their
// value as the next argument; the names in any case) out of the argument vector,
// compacting it; the format goes to `reports`. False with a message naming the
// option on a bad value.
bool TakeFilterAndFormatOptions(int& argc, char** argv, report::ReportState& reports,
                                std::string& error);
// Takes --wide out of the argument vector: with it, or with ZUK_WIDE=1 in the
// environment, the main screen and the viewer take the whole terminal.
bool TakeScreenOptions(int& argc, char** argv);
// Speed options, taken out of the argument vector before the DOS-style ones:
//   --jobs=N        at most N threads (1 to 256) read directories and contents
//   --cache[=FILE]  keep content hashes between runs (default file under
//                   $XDG_CACHE_HOME/zuk/)
// False with the error text, which names the option, for a bad value.
bool TakeSpeedOptions(int& argc, char** argv, std::string& error);

}  // namespace app

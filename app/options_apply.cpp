#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/drive_map.h"
#include "app/options.h"
#include "app/options_testing.h"
#include "app/report_option.h"
#include "app/review.h"
#include "app/usage.h"
#include "console/keyboard.h"
#include "console/process.h"
#include "console/screen.h"
#include "dups/group_order.h"
#include "dups/hash_cache.h"
#include "fileops/reclaim_settings.h"
#include "host/cpus.h"
#include "host/drives.h"
#include "host/system.h"
#include "report/report_machine.h"
#include "scan/drives.h"
#include "scan/filters.h"
#include "scan/mask.h"
#include "scan/protected_dirs.h"
#include "ui/key_queue.h"
#include "ui/screen.h"

namespace app {
namespace {

constexpr const char* kVersionText = "zuk 1.50\n";

// A long option's problem: one stderr line, its control bytes shown as <HH>
// (the line repeats what the user typed), and exit code 1.
int LongOptionProblem(std::string_view message) {
  std::string line = "zuk: ";
  console::AppendEscapedControls(line, message);
  console::StdErr(line + "\n");
  return 1;
}

bool ProblemOf(const Options& options, Stage stage) {
  return options.problem && options.problem->stage == stage;
}

// The cache file is looked at once every speed option is read.
bool ApplySpeed(const Options& options, dups::HashCacheSource& hashCaches, std::string& error) {
  if (options.jobs != 0) host::SetJobLimit(options.jobs);
  if (options.cache) hashCaches.Enable(*options.cache);
  // Another program's file is named before anything is scanned, and left as it is.
  std::string why;
  if (hashCaches.CheckFile(why)) return true;
  error = "--cache: " + why;
  return false;
}

void ApplyScreen(const Options& options) {
  const char* env = std::getenv("ZUK_WIDE");
  ui::Screen.Wide = options.wide || (env != nullptr && std::string_view(env) == "1");
}

// After the drive map: a protected directory may be given as an X:\ path. The
// directories given before a problem of this stage are checked first, as they
// come first on the line.
bool ApplyReclaim(scan::Catalog& catalog, const Options& options, fileops::ReclaimSettings& reclaim,
                  std::string& error) {
  reclaim.trash = options.trash;
  reclaim.reflink = options.link == LinkKind::Reflink;
  reclaim.dedupe = options.link == LinkKind::Dedupe;
  for (const std::string& dir : options.protect)
    if (!scan::AddProtectedDirectory(catalog.protectedDirs, dir, error)) return false;
  if (!ProblemOf(options, Stage::Reclaim)) return true;
  error = options.problem->message;
  return false;
}

[[noreturn]] void ReportDosProblem(const Problem& problem) {
  if (problem.usage) ShowUsage(problem.argument, problem.message);
  ArgumentProblem(problem.argument, problem.message);
  console::EndProgram(1);
}

// The answer to --help, --version or --drives, on standard output even without
// a terminal. A bad option beside --drives is the command-line error it is in
// any run.
int AnswerRequest(const Options& options, RunState& run) {
  if (options.request == Request::Drives) {
    host::BuildDriveMap();
    std::string error;
    if (!ApplyReclaim(run.catalog, options, run.reclaim.settings, error))
      return LongOptionProblem(error);
    if (options.problem) ReportDosProblem(*options.problem);
  }
  console::RequestStdOut(true);
  if (options.request == Request::Help) PrintHelp();
  if (options.request == Request::Version) console::StdOut(kVersionText);
  if (options.request == Request::Drives) PrintDriveMap();
  console::RequestStdOut(false);
  return 0;
}

// The /X= options, once the drive table exists; an unattended run then makes
// sure of what it needs.
void ApplyDosOptions(scan::Catalog& catalog, const Options& options, report::ReportState& reports) {
  console::InstallBreakHandlers();
  host::DiskErrorFlag = 0;
  scan::BuildDriveTable(catalog.Drives);
  if (options.problem) ReportDosProblem(*options.problem);
  if (options.driveList) scan::SelectDrivesFromList(catalog.Drives, *options.driveList);
  if (options.alias) ui::QueueKey(console::key::kF4);
  if (options.mask) scan::SetScanMask(catalog.Mask, *options.mask);
  if (options.output)
    PrepareUnattendedRun(catalog, *options.output, options.answer, options.driveArgument, reports);
}

}  // namespace

bool ApplySubstitutions(const Options& options, std::string& error) {
  std::vector<std::pair<int, std::string>> roots;
  for (const Substitution& given : options.substitutions) {
    host::DriveDirectory dir = host::CheckDriveDirectory(given.directory);
    if (dir.root.empty()) {
      error =
          "--subst " + std::string(1, static_cast<char>('A' + given.drive)) + ": " + dir.problem;
      return false;
    }
    roots.emplace_back(given.drive, std::move(dir.root));
  }
  host::SetSubstitutedDrives(std::move(roots));
  return true;
}

void ApplyScanFilters(scan::Catalog& catalog, const Options& options,
                      report::ReportState& reports) {
  for (const std::string& glob : options.excludes) {
    std::string checked;  // the parse refused a glob that leaves nothing to match
    scan::AddExclude(catalog.filters, glob, checked);
  }
  scan::SetSizeRange(catalog.filters, options.minSize.value_or(0),
                     options.maxSize.value_or(UINT64_MAX));
  report::SetFormat(reports, options.reportFormat.value_or(report::Format::Text));
}

// The stages in their order; in each, what can only be checked now (a
// directory, a file) before the problem the parse found there.
std::optional<int> ApplyOptions(const Options& options, RunState& run) {
  std::string error;
  if (!ApplySubstitutions(options, error)) return LongOptionProblem(error);
  for (const Stage stage : {Stage::Subst, Stage::Filters, Stage::Answer, Stage::Speed})
    if (ProblemOf(options, stage)) return LongOptionProblem(options.problem->message);
  ApplyScanFilters(run.catalog, options, run.reports);
  run.order.Choose(options.order.value_or(dups::GroupOrder::Size));
  if (!ApplySpeed(options, run.hashCaches, error)) return LongOptionProblem(error);
  ApplyScreen(options);
  if (ProblemOf(options, Stage::Open)) return LongOptionProblem(options.problem->message);
  if (options.request != Request::None) return AnswerRequest(options, run);
  host::BuildDriveMap();
  if (!ApplyReclaim(run.catalog, options, run.reclaim.settings, error))
    return LongOptionProblem(error);
  // A report to review is read whole before the screen is set up: a damaged one
  // is an error like a bad option.
  if (options.open && !LoadReview(run.review, *options.open, error))
    return LongOptionProblem(error);
  ApplyDosOptions(run.catalog, options, run.reports);
  return std::nullopt;
}

}  // namespace app

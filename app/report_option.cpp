#include "app/report_option.h"

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "app/run.h"
#include "app/usage.h"
#include "console/keyboard.h"
#include "console/process.h"
#include "host/drives.h"
#include "host/limits.h"
#include "host/paths.h"
#include "host/system.h"
#include "report/report_machine.h"
#include "scan/drives.h"
#include "scan/run_flags.h"
#include "ui/key_queue.h"
#include "ui/unattended.h"

namespace app {
namespace {

using console::key::kCtrlC, console::key::kEnter, console::key::kEsc, console::key::kF5,
    console::key::kF9;
// The report dialog takes at most this many characters of a name.
constexpr size_t kMaxOutputName = 44;

[[noreturn]] void PathTooLong(const std::string& argument, size_t length) {
  ShowUsage(argument, "Bad output filename: the path has " + std::to_string(length) +
                          " characters; the host allows at most " +
                          std::to_string(host::kHostPathMax) + ".");
}

// The name becomes keystrokes for the report dialog, which takes printable
// characters only, at most 44 of them for a DOS name and as many as the host
// allows for a host path: anything else would end up writing a different file
// than the one named.
void CheckOutputNameTypable(const Output& output) {
  const std::string& name = output.typed;
  const bool host = host::TypedNameIsHostPath(name);
  if (host && name.size() > host::kHostPathMax) PathTooLong(output.argument, name.size());
  if (!host && name.size() > kMaxOutputName) ShowUsage(output.argument, "Bad output filename.");
  for (unsigned char c : name)
    if (c < 0x20 || c >= 0x7F) ShowUsage(output.argument, "Bad output filename.");
}

void PrintAttributeRefusal(const Output& output, uint8_t attributes) {
  std::string line = output.name + " is a";
  if (attributes & 0x01) line += " Read-only";
  if (attributes & 0x02) line += " Hidden";
  if (attributes & 0x04) line += " System";
  line += (attributes & 0x10) ? " Directory" : " File";
  line += ".\n";
  console::StdOut(line);
  ArgumentProblem(output.argument, line.substr(0, line.size() - 1));
  console::EndProgram(1);
}

uint16_t AskAppendOrOverwrite(const Output& output, char answer) {
  if (answer != 0) return static_cast<uint16_t>(answer);
  const std::string& name = output.name;
  console::StdOut(name +
                  " already exists.\nEnter 'A' or 'W' to append to or write over the file. ");
  // Someone typing at a terminal while standard output goes elsewhere still
  // needs to see what is asked.
  if (!console::StdOutIsTerminal() && console::StdInIsTerminal())
    console::StdErr("zuk: " + name +
                    " already exists: enter A to append to it, W to write over it\n");
  const std::string question = "the answer A (append) or W (write over) for the existing report " +
                               name + " (--append or --overwrite give it in advance)";
  for (;;) {
    uint16_t key = console::ReadPlainKey(question.c_str());
    unsigned ch = key & 0xFF;
    if (key == 0 || ch == kEsc || ch == kCtrlC) ShowUsage(output.argument, "User aborted.");
    if (ch == 0 || ch >= 128) continue;
    ch = static_cast<unsigned>(std::toupper(static_cast<int>(ch)));
    if (ch == 'A' || ch == 'W') {
      console::StdOut("\n");
      return static_cast<uint16_t>(ch);
    }
  }
}

// An empty name names the dialog's default, which asks about an existing one
// itself: an answer given in advance is queued for that question.
void AnswerForTheDefault(char answer) {
  if (answer == 0) return;
  const host::TypedPath path = host::ResolveTypedPath("ZUKLIST.LOG", true);
  if (path.host.empty()) return;
  const auto entry = host::FindUserEntry(path.host);
  if (entry && !entry->link && !(entry->attributes & 0x17))
    ui::QueueKey(static_cast<uint16_t>(answer));
}

void CheckExistingOutput(const Output& output, char answer) {
  host::DiskErrorFlag = 0;
  const host::TypedPath path = host::ResolveTypedPath(output.typed, true);
  // A name the host cannot tell apart is refused by the report dialog itself.
  if (path.host.empty() && !path.problem.empty()) return;
  if (path.host.empty()) ShowUsage(output.argument, "Bad output filename.");
  // A relative name from a deep working directory can pass the host's length.
  if (path.host.size() > host::kHostPathMax) PathTooLong(output.argument, path.host.size());
  const std::optional<std::string> hostPath = path.host;
  auto entry = host::FindUserEntry(*hostPath);
  // A link is refused when the report is opened, without a question first.
  if (entry && entry->link) return;
  if (entry) {
    if (host::DiskErrorFlag) ShowUsage(output.argument, "Bad output filename.");
    if (entry->attributes & 0x17) PrintAttributeRefusal(output, entry->attributes);
    if (!host::CanOpenForReading(*hostPath) || host::DiskErrorFlag)
      ShowUsage(output.argument, "Bad output filename.");
    ui::QueueKey(AskAppendOrOverwrite(output, answer));
  } else {
    if (host::DiskErrorFlag) ShowUsage(output.argument, "Bad output filename.");
    bool opened = host::CanOpenForReading(*hostPath);
    if (host::DiskErrorFlag) ShowUsage(output.argument, "Bad output filename.");
    if (opened)
      ShowUsage(output.argument,
                "DOS problem... DOS can't find the output file, but ZUK can open it.");
  }
}

// The dialog shows its keys upper case and finds or creates the file in the
// typed case.
void CheckOutputFile(const Output& output, char answer) {
  ui::QueueKey(kF5);
  ui::QueueKey(kF9);
  for (unsigned char c : output.typed) ui::QueueKey(c);
  if (!output.name.empty() && output.name.back() == ':')
    ShowUsage(output.argument, "Bad output filename.");
  CheckOutputNameTypable(output);
  ui::QueueKey(kEnter);

  if (output.name.empty())
    AnswerForTheDefault(answer);
  else
    CheckExistingOutput(output, answer);
  for (int i = 0; i < 3; ++i) ui::QueueKey(kEsc);
}

// The handles an unattended run holds to its end are taken now: without them
// it could not finish, so it ends here as a shortage during the scan ends it.
void HoldHandlesForTheRun(const scan::Catalog& catalog) {
  std::vector<int> drives{host::GetCurrentDrive()};
  for (int drive = 0; drive < host::kDriveCount; ++drive)
    if (catalog.Drives.DriveTable[drive] & scan::kDriveSelected) drives.push_back(drive);
  if (!host::HoldHandlesForUnattendedRun(drives)) EndShortRun(scan::Shortage::FileHandles);
}

// An unattended run scans every drive it was given or fails: none is skipped.
void CheckSelectedDrives(const scan::Catalog& catalog, const std::string& driveArgument) {
  for (int drive = 0; drive < host::kDriveCount; ++drive) {
    const uint16_t entry = catalog.Drives.DriveTable[drive];
    if (!(entry & scan::kDriveSelected) || (entry & scan::kDriveAvailable)) continue;
    ArgumentProblem(driveArgument,
                    std::string("drive ") + char('A' + drive) + ": is not available");
    console::EndProgram(ui::kExitNoDrive);
  }
}

}  // namespace

void PrepareUnattendedRun(scan::Catalog& catalog, const Output& output, char answer,
                          const std::string& driveArgument, report::ReportState& reports) {
  catalog.Run.UnattendedRun = 1;
  reports.WriteEmptyReport = answer != 0;
  CheckSelectedDrives(catalog, driveArgument);
  HoldHandlesForTheRun(catalog);
  CheckOutputFile(output, answer);
}

}  // namespace app

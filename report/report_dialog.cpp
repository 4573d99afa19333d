#include <optional>
#include <string>

#include "console/keyboard.h"
#include "console/process.h"
#include "console/screen.h"
#include "console/winkit.h"
#include "host/drives.h"
#include "host/errors.h"
#include "host/limits.h"
#include "host/output.h"
#include "host/paths.h"
#include "host/system.h"
#include "report/report.h"
#include "report/report_machine.h"
#include "scan/drives.h"
#include "scan/run_flags.h"
#include "scan/tables.h"
#include "ui/messages.h"
#include "ui/screen.h"
#include "ui/unattended.h"

namespace report {
namespace {

constexpr size_t kMaxTyped = 44;
constexpr int kNameColumn = 16;
constexpr const char* kDefaultName = "ZUKLIST.LOG";
constexpr uint8_t kRefusedAttributes = 0x17;  // read-only, hidden, system, directory

enum class Answer { Append, Write, Reenter };

void PutText(int window, int row, int col, std::string_view text) {
  console::WinPutText(window, row, col, -1, text);
}

void ShowNamePrompt() {
  console::WinClear(ui::Screen.ReportFileWindow);
  PutText(ui::Screen.ReportFileWindow, 0, 1, "Enter drive, path and list file name.");
  PutText(ui::Screen.ReportFileWindow, 1, 1, "<ZUKLIST.LOG>:");
  PutText(ui::Screen.ReportFileWindow, 2, 1,
          "ESC to abort function, or ENTER to use default file.");
}

// Keystrokes typed ahead of a refused key are dropped; queued keys stay.
void RefuseKey() {
  console::Beep(2000);
  while (ui::KeyWaiting()) ui::ReadKeyboardDirect();
}

int NameColumn(const std::string& name) { return kNameColumn + static_cast<int>(name.size()); }

// A DOS name has the field's 44 characters; a host path as many as the host
// allows.
size_t MaxTyped(const std::string& typed) {
  return host::TypedNameIsHostPath(typed) ? host::kHostPathMax : kMaxTyped;
}

// A name longer than the field shows its end: a mark, the last characters and
// the "_" in the field's last cell.
void ShowNameTail(const std::string& name) {
  PutText(ui::Screen.ReportFileWindow, 1, kNameColumn,
          console::FitTextTail(name, static_cast<int>(kMaxTyped) - 1) + "_");
}

// A name as the dialog shows it (upper case) and as it was typed.
struct TypedName {
  std::string shown, typed;
};

// The typed name (possibly empty), or nullopt when the user pressed Esc.
std::optional<TypedName> EditName() {
  std::string name, typed;
  for (;;) {
    if (name.size() > kMaxTyped)
      ShowNameTail(name);
    else
      console::WinPutCell(ui::Screen.ReportFileWindow, 1, NameColumn(name), -1, U'_');
    const uint16_t key = ui::GetKey();
    if (key == console::key::kEsc) return std::nullopt;
    if (key == console::key::kEnter) return TypedName{name, typed};
    if (key == console::key::kBackspace) {
      if (name.empty()) continue;
      name.pop_back();
      typed.pop_back();
      // Back to the field's width: the whole name shows again.
      if (name.size() == kMaxTyped) PutText(ui::Screen.ReportFileWindow, 1, kNameColumn, name);
      if (name.size() < kMaxTyped) PutText(ui::Screen.ReportFileWindow, 1, NameColumn(name), "_ ");
      continue;
    }
    // Control codes would end up as bytes of a host file name: refused like
    // function keys.
    if (key >= 128 || key < 32 || name.size() >= MaxTyped(typed)) {
      RefuseKey();
      continue;
    }
    char ch = static_cast<char>(key);
    typed += ch;
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (name.size() < kMaxTyped)
      console::WinPutCell(ui::Screen.ReportFileWindow, 1, NameColumn(name), -1,
                          static_cast<char32_t>(ch));
    name += ch;
  }
}

// An unattended run ends at a refusal: its next queued key is no answer.
void ShowBoxAndWait(const scan::Catalog& catalog) {
  if (ui::UnattendedScriptRunning(catalog.Run)) ui::EndUnattendedRun(ui::kExitReportRefused, "");
  console::WinShow(ui::Screen.ErrorBox, 1);
  ui::GetKey();
  console::WinShow(ui::Screen.ErrorBox, 0);
}

void RefuseEntry(const scan::Catalog& catalog, ReportState& reports, const std::string& name,
                 uint8_t attributes) {
  ++reports.ReportFailures;
  if (!console::HaveTerminal())
    console::StdErr("zuk: Permission to use given file denied: " + name + "\n");
  console::WinClear(ui::Screen.ErrorBox);
  PutText(ui::Screen.ErrorBox, 1, 2, "Permission to use given file denied.");
  PutText(ui::Screen.ErrorBox, 2, 2, name);
  const char* reason = (attributes & 0x10)   ? "Above file is a directory."
                       : (attributes & 0x01) ? "Above file is marked READ ONLY."
                                             : "Above file is a HIDDEN or SYSTEM file.";
  PutText(ui::Screen.ErrorBox, 3, 2, reason);
  ShowBoxAndWait(catalog);
}

// Without a terminal nobody sees the box: an unattended run also says it on
// standard error.
void TellUnattendedUser(std::string_view firstLine, const std::string& name,
                        const std::string& reason) {
  if (console::HaveTerminal()) return;
  std::string line =
      "zuk: " + std::string(firstLine.substr(firstLine.find_first_not_of(' '))) + " " + name;
  if (!reason.empty()) line += " (" + reason + ")";
  console::StdErr(line + "\n");
}

// The box shows the reason of a failed write; the reason a name was refused
// goes to standard error only, below the box's own two lines.
void ReportFailure(const scan::Catalog& catalog, ReportState& reports, std::string_view firstLine,
                   const std::string& name, const std::string& reason, bool reasonInBox = true) {
  ++reports.ReportFailures;
  TellUnattendedUser(firstLine, name, reason);
  if (!reasonInBox && !reason.empty() && console::HaveTerminal())
    console::StdErr("zuk: " + reason + "\n");
  console::WinClear(ui::Screen.ErrorBox);
  PutText(ui::Screen.ErrorBox, 1, 0, firstLine);
  PutText(ui::Screen.ErrorBox, 2, 2, name);
  if (reasonInBox && !reason.empty())
    PutText(ui::Screen.ErrorBox, 3, 2, console::FitText(reason, 57));
  ShowBoxAndWait(catalog);
}

Answer AskAboutExisting(const std::string& name) {
  console::WinClear(ui::Screen.ReportFileWindow);
  PutText(ui::Screen.ReportFileWindow, 0, 1,
          "Given file already exists.  Enter A, W, or R to Append to");
  PutText(ui::Screen.ReportFileWindow, 1, 1,
          "the file, Write over the file, or Re-enter the file name.");
  PutText(ui::Screen.ReportFileWindow, 2, 1, name);
  for (;;) {
    const uint16_t key = ui::GetKey();
    if (key >= 128) {
      console::Beep(2000);
      continue;
    }
    switch (key) {
      case 'A':
      case 'a':
        return Answer::Append;
      case 'W':
      case 'w':
        return Answer::Write;
      case 'R':
      case 'r':
        return Answer::Reenter;
      default:
        break;
    }
  }
}

// The host's reason without the path it names, to fit the error box.
std::string ShortReason(const std::string& error) {
  const size_t colon = error.rfind(": ");
  return colon == std::string::npos ? error : error.substr(colon + 2);
}

constexpr const char* kUnableToOpen = "  Unable to open the given file:";

// Opens the report named `name` (`typed` in the case it was typed); false when
// the name must be asked again.
bool OpenReport(const scan::Catalog& catalog, ReportState& reports, const std::string& name,
                const std::string& typed, host::OutputFile& out, bool& append) {
  append = false;
  host::DiskErrorFlag = 0;
  // Started outside every drive, typed names and the default alike go to the
  // working directory, never into a scanned tree where the next scan finds them.
  const host::TypedPath path = host::ResolveTypedPath(typed, true);
  if (!path.problem.empty()) {
    ReportFailure(catalog, reports, kUnableToOpen, name, path.problem, false);
    return false;
  }
  // A relative name from a deep working directory can pass the host's length.
  if (path.host.size() > host::kHostPathMax) {
    ReportFailure(catalog, reports, kUnableToOpen, name,
                  "the path has " + std::to_string(path.host.size()) +
                      " characters; the host allows at most " + std::to_string(host::kHostPathMax),
                  false);
    return false;
  }
  const std::optional<std::string> hostPath =
      path.host.empty() ? std::nullopt : std::optional<std::string>(path.host);
  if (hostPath) {
    if (const std::optional<host::FoundEntry> entry = host::FindUserEntry(*hostPath)) {
      if (entry->link) {
        ReportFailure(catalog, reports, kUnableToOpen, name,
                      *hostPath + " is a symbolic link; a report is never written through one",
                      false);
        return false;
      }
      if (entry->attributes & kRefusedAttributes) {
        RefuseEntry(catalog, reports, name, entry->attributes);
        return false;
      }
      const Answer answer = AskAboutExisting(name);
      if (answer == Answer::Reenter) return false;
      append = answer == Answer::Append;
    }
  }
  std::string error;
  // The descriptor an unattended run kept for its report becomes the report's.
  host::ReleaseReportHandle();
  if (!hostPath || host::DiskErrorFlag || !out.Open(*hostPath, append, error)) {
    if (ui::UnattendedScriptRunning(catalog.Run) && host::IsHandleShortage(host::LastHostError()))
      ui::EndUnattendedRun(ui::kExitNoMemory,
                           "too few file handles to write the report (see ulimit -n); "
                           "no report written");
    ReportFailure(catalog, reports, kUnableToOpen, name, ShortReason(error), false);
    return false;
  }
  return true;
}

// Writes the whole report; on failure the old file stays as it was.
bool WriteOpenReport(const scan::Catalog& catalog, Format format, host::OutputFile& out,
                     const std::string& name, bool append, std::string& error) {
  const ReportSink sink = [&out](std::string_view piece) { return out.Write(piece); };
  const bool written =
      format != Format::Text
          ? WriteMachineReport(catalog, format, sink, append && out.AppendsToData())
          : (!append || out.Write("\f")) && WriteReportHeader(catalog, sink, name) &&
                WriteReportRows(catalog, sink);
  // After a failed write the commit only rolls back and tells why.
  if (out.Commit(error) && written) return true;
  error = ShortReason(error);
  return false;
}

void LogInToStartDrive(scan::Catalog& catalog) {
  catalog.Run.CurrentDrive = catalog.Run.StartDrive;
  // Unattended, the log-in's boxes would take the queued name's characters as their
  // keys and a report of another name would be written: the run ends instead.
  if (ui::UnattendedScriptRunning(catalog.Run) &&
      !host::DriveDirectoryPresent(catalog.Run.StartDrive))
    ui::EndUnattendedRun(
        ui::kExitReportRefused,
        std::string(1, static_cast<char>('A' + catalog.Run.StartDrive)) +
            ": is not available: the start drive's directory cannot be read; no report written");
  if (scan::LogInDrive(catalog)) {
    host::SetCurrentDirParts(catalog.Run.StartDrive, catalog.Run.StartDirectoryParts);
    return;
  }
  ui::ShowError(catalog.Run, "Use caution in selecting an output path", ui::kExitReportRefused);
}

// One pass of the dialog: true when finished (written or aborted).
bool AskAndWrite(const scan::Catalog& catalog, ReportState& reports) {
  ShowNamePrompt();
  const std::optional<TypedName> typed = EditName();
  if (!typed) return true;
  const bool typedByUser = !typed->shown.empty();
  const std::string name = typedByUser ? typed->shown : kDefaultName;
  host::OutputFile out;
  bool append = false;
  if (!OpenReport(catalog, reports, name, typedByUser ? typed->typed : name, out, append))
    return false;
  console::WinShow(ui::Screen.ReportFileWindow, 0);
  ui::ShowMessage("List of duplicate files being written.");
  std::string error;
  const bool written = WriteOpenReport(catalog, reports.format, out, name, append, error);
  ui::ShowMessage("");
  if (written) return true;
  ReportFailure(catalog, reports, "  Unable to write the given file:", name, error);
  console::WinShow(ui::Screen.ReportFileWindow, 1);
  return false;
}

}  // namespace

void WriteReport(scan::Catalog& catalog, ReportState& reports) {
  if (catalog.Tables.DuplicateCount == 0) {
    // Nothing to report is a successful night. An old report stays as it was,
    // unless the run said what to do with it: then the night's report, with no
    // rows, takes its place or is added to it, so it never lists files already
    // gone.
    if (!ui::UnattendedScriptRunning(catalog.Run)) {
      ui::ShowError(ui::kEmptyListText);
      return;
    }
    if (!reports.WriteEmptyReport)
      ui::EndUnattendedRun(0, "No duplicate files found: no report written.");
  }
  console::WinShow(ui::Screen.ReportFileWindow, 1);
  LogInToStartDrive(catalog);
  while (!AskAndWrite(catalog, reports)) {
  }
  console::WinShow(ui::Screen.ReportFileWindow, 0);
}

}  // namespace report

#include "app/options.h"

#include <cctype>
#include <string>

#include "app/key_queue.h"
#include "app/state.h"
#include "platform/host.h"
#include "app/unattended.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "scan/drives.h"
#include "scan/mask.h"

namespace app {
namespace {

constexpr uint16_t kF4 = 0x3E00, kF5 = 0x3F00, kF9 = 0x4300;
constexpr uint16_t kEnter = 13, kEsc = 27, kCtrlC = 3;
// The report dialog takes at most this many characters of a name.
constexpr size_t kMaxOutputName = 44;

constexpr const char* kUsageLines[] = {
    "\n\n",
    "Usage: ZUK [options]\n",
    "Options are:\n\n",
    "  /d=  - Drive letter list. Defaults to current.\n",
    "         Example : ZUK /d=cd\n\n",
    "  /m=  - Scan mode. Defaults to Name.\n",
    "         Exapmle : ZUK /d=cd /m=alias\n\n",
    "  /f=  - Filename mask. Defaults to *.*\n",
    "         Example : ZUK /d=cd /m=alias /f=read*.*\n\n",
    "  /l=  - Output filename. If none, remain in program.\n",
    "         Example : ZUK /d=cd /m=alias /f=read*.* /l=dupes.dup\n\n",
    "         If this option is used, ZUK will scan the disk(s), write the list\n",
    "         and return to DOS.\n\n",
};

// The argument being checked, as given: command-line errors name it.
std::string argumentInUse;
// The answer to the existing-report question given in advance: 'A', 'W' or 0.
uint16_t existingAnswer = 0;
std::string existingAnswerOption;

// One stderr line for a command-line problem, naming the argument.
void ArgumentProblem(std::string_view message) {
  std::string line = "zuk: ";
  if (!argumentInUse.empty()) {
    line += "'";
    platform::AppendEscapedControls(line, argumentInUse);
    line += "': ";
  }
  line += message.empty() ? "not an option of ZUK (see zuk --help)" : message;
  platform::StdErr(line + "\n");
}

void UpperCaseInPlace(char* text) {
  for (char* p = text; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x80) *p = static_cast<char>(std::toupper(c));
  }
}

std::string SyntaxError(char letter) {
  return std::string("Syntax error in '/") +
         static_cast<char>(std::tolower(static_cast<unsigned char>(letter))) + "=' option.";
}

void PrintUsageBody() {
  PrintBanner();
  for (const char* line : kUsageLines) platform::StdOut(line);
}

// The name becomes keystrokes for the report dialog, which takes printable
// characters only and at most 44 of them: anything else would end up writing a
// different file than the one named.
bool OutputNameTypable(const std::string& name) {
  if (name.size() > kMaxOutputName) return false;
  for (unsigned char c : name)
    if (c < 0x20 || c >= 0x7F) return false;
  return true;
}

void PrintAttributeRefusal(const std::string& name, uint8_t attributes) {
  std::string line = name + " is a";
  if (attributes & 0x01) line += " Read-only";
  if (attributes & 0x02) line += " Hidden";
  if (attributes & 0x04) line += " System";
  line += (attributes & 0x10) ? " Directory" : " File";
  line += ".\n";
  platform::StdOut(line);
  ArgumentProblem(line.substr(0, line.size() - 1));
  platform::EndProgram(1);
}

uint16_t AskAppendOrOverwrite(const std::string& name) {
  if (existingAnswer != 0) return existingAnswer;
  platform::StdOut(name + " already exists.\nEnter 'A' or 'W' to append to or write over the file. ");
  // Someone typing at a terminal while standard output goes elsewhere still
  // needs to see what is asked.
  if (!platform::StdOutIsTerminal() && platform::StdInIsTerminal())
    platform::StdErr("zuk: " + name + " already exists: enter A to append to it, W to write over it\n");
  const std::string question = "the answer A (append) or W (write over) for the existing report " +
                               name + " (--append or --overwrite give it in advance)";
  for (;;) {
    uint16_t key = platform::ReadPlainKey(question.c_str());
    unsigned ch = key & 0xFF;
    if (key == 0 || ch == kEsc || ch == kCtrlC) ShowUsage("User aborted.");
    if (ch == 0 || ch >= 128) continue;
    ch = static_cast<unsigned>(std::toupper(static_cast<int>(ch)));
    if (ch == 'A' || ch == 'W') {
      platform::StdOut("\n");
      return static_cast<uint16_t>(ch);
    }
  }
}

void CheckExistingOutput(const std::string& name, const std::string& typed);

// An empty name names the dialog's default, which asks about an existing one
// itself: an answer given in advance is queued for that question.
void AnswerForTheDefault() {
  if (existingAnswer == 0) return;
  const platform::TypedPath path = platform::ResolveTypedPath("ZUKLIST.LOG", false);
  if (path.host.empty()) return;
  const auto entry = platform::FindUserEntry(path.host);
  if (entry && !entry->link && !(entry->attributes & 0x17)) QueueKey(existingAnswer);
}

// `name` is the upper-case form the messages show, `typed` the name as given: the
// dialog shows its keys upper case and finds or creates the file in the typed case.
void CheckOutputFile(const std::string& name, const std::string& typed) {
  QueueKey(kF5);
  QueueKey(kF9);
  for (unsigned char c : typed) QueueKey(c);
  if (!name.empty() && name.back() == ':') ShowUsage("Bad output filename.");
  if (!OutputNameTypable(typed)) ShowUsage("Bad output filename.");
  QueueKey(kEnter);

  if (name.empty())
    AnswerForTheDefault();
  else
    CheckExistingOutput(name, typed);
  for (int i = 0; i < 3; ++i) QueueKey(kEsc);
}

void CheckExistingOutput(const std::string& name, const std::string& typed) {
  platform::DiskErrorFlag = 0;
  const platform::TypedPath path = platform::ResolveTypedPath(typed, true);
  // A name the host cannot tell apart is refused by the report dialog itself.
  if (path.host.empty() && !path.problem.empty()) return;
  if (path.host.empty()) ShowUsage("Bad output filename.");
  const std::optional<std::string> hostPath = path.host;
  auto entry = platform::FindUserEntry(*hostPath);
  // A link is refused when the report is opened, without a question first.
  if (entry && entry->link) return;
  if (entry) {
    if (platform::DiskErrorFlag) ShowUsage("Bad output filename.");
    if (entry->attributes & 0x17) PrintAttributeRefusal(name, entry->attributes);
    if (!platform::CanOpenForReading(*hostPath) || platform::DiskErrorFlag)
      ShowUsage("Bad output filename.");
    QueueKey(AskAppendOrOverwrite(name));
  } else {
    if (platform::DiskErrorFlag) ShowUsage("Bad output filename.");
    bool opened = platform::CanOpenForReading(*hostPath);
    if (platform::DiskErrorFlag) ShowUsage("Bad output filename.");
    if (opened) ShowUsage("DOS problem... DOS can't find the output file, but ZUK can open it.");
  }
}

// An unattended run scans every drive it was given or fails: none is skipped.
void CheckSelectedDrives(const std::string& driveArgument) {
  for (int drive = 0; drive < platform::kDriveCount; ++drive) {
    const uint16_t entry = scan::DriveTable[drive];
    if (!(entry & scan::kDriveSelected) || (entry & scan::kDriveAvailable)) continue;
    argumentInUse = driveArgument;
    ArgumentProblem(std::string("drive ") + char('A' + drive) + ": is not available");
    platform::EndProgram(kExitNoDrive);
  }
}

}  // namespace

void PrintBanner() {
  // The banner's format text " ZUK v%d.%d " is 12 characters: centred from column 35.
  const std::string format = " ZUK v%d.%d ";
  int column = (80 - static_cast<int>(format.size())) / 2 + 1;
  int at = platform::StdOutColumn();
  if (at != 1) {
    platform::StdOut("\n");
    at = 1;
  }
  platform::StdOut(std::string(column - at, ' '));
  platform::StdOut(" ZUK v1.50 ", 0x1F);
}

void ShowUsage(std::string_view message) {
  platform::StdOut("\n");
  PrintUsageBody();
  if (!message.empty()) {
    platform::StdOut(message, 0x0F);
    platform::StdOut("\n");
  }
  ArgumentProblem(message);
  platform::EndProgram(1);
}

void PrintHelp() {
  platform::StdOut("\n");
  PrintUsageBody();
  platform::StdOut(
      "  --subst X: DIR  - Map drive letter X (C to Z) to the directory DIR.\n"
      "         May be repeated. When given, only the mapped drives exist.\n"
      "         Example : zuk --subst C: ~/photos --subst D: /mnt/backup /d=cd\n"
      "         Without it, C: is the root file system and D: onwards the other\n"
      "         mounted file systems, in mount-table order.\n\n"
      "  --overwrite, --append  - With /l=, the answer W or A for an existing report,\n"
      "         given in advance (cron). Without them and without a terminal, an\n"
      "         existing report ends the run with exit code 3.\n"
      "         A name typed with /l= or at F9 finds existing names in any case; a\n"
      "         new file gets the case typed. /l=/path is a host path. Started outside\n"
      "         every drive, /l=NAME is written to the working directory. A symbolic\n"
      "         link is never written through.\n\n"
      "  -h, --help - This screen.\n"
      "  --version  - The version of ZUK.\n\n"
      "Exit codes:\n"
      "  0  scan completed and report written, or nothing to report (unattended:\n"
      "     one line on stderr says so, an old report is left untouched); Esc\n"
      "  1  command-line error (the argument is named), or no screen\n"
      "  2  start-up failed after the screen was set up (disk unreadable, no memory)\n"
      "  3  a key was needed and none can come (no terminal, standard input ended)\n"
      "  4  the report was refused (symbolic link, bad name) or not opened or written\n"
      "  5  unattended: no drive selected, or a selected drive is not available\n"
      "  6  unattended: too little memory (or file handles) to finish the scan\n\n");
}

void ParseOptions(int argc, char** argv) {
  platform::InstallBreakHandlers();
  platform::DiskErrorFlag = 0;
  scan::BuildDriveTable();

  bool seen[26] = {};
  std::string outputName, typedOutput, outputArgument, driveArgument;
  bool haveOutput = false;
  for (int i = 1; i < argc; ++i) {
    char* arg = argv[i];
    argumentInUse = arg;
    UpperCaseInPlace(arg);
    if (arg[0] != '/') ShowUsage("");
    char letter = arg[1];
    if (letter != 'D' && letter != 'M' && letter != 'F' && letter != 'L') ShowUsage("");
    if (arg[2] != '=') ShowUsage(SyntaxError(letter));
    if (seen[letter - 'A']) continue;
    seen[letter - 'A'] = true;
    std::string value(arg + 3);
    switch (letter) {
      case 'D':
        driveArgument = argumentInUse;
        scan::SelectDrivesFromList(value);
        break;
      case 'M':
        if (value == "ALIAS")
          QueueKey(kF4);
        else if (value != "NAME")
          ShowUsage(SyntaxError('M'));
        break;
      case 'F':
        if (!scan::SetScanMask(value)) ShowUsage("Bad filename mask in '/f=' option.");
        break;
      case 'L':
        outputName = value;
        typedOutput = argumentInUse.substr(3);
        outputArgument = argumentInUse;
        haveOutput = true;
        break;
    }
  }
  argumentInUse.clear();
  if (existingAnswer != 0 && !haveOutput) {
    argumentInUse = existingAnswerOption;
    ArgumentProblem("answers the question of an unattended run: give /l=FILE with it");
    platform::EndProgram(1);
  }
  if (haveOutput) {
    UnattendedRun = 1;
    CheckSelectedDrives(driveArgument);
    argumentInUse = outputArgument;
    CheckOutputFile(outputName, typedOutput);
    argumentInUse.clear();
  }
}

bool TakeReportOptions(int& argc, char** argv, std::string& error) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const uint16_t answer = arg == "--overwrite" ? 'W' : arg == "--append" ? 'A' : 0;
    if (answer == 0) {
      argv[kept++] = argv[i];
      continue;
    }
    if (existingAnswer != 0 && existingAnswer != answer) {
      error = "'" + std::string(arg) + "': --append and --overwrite: give only one of them";
      return false;
    }
    existingAnswer = answer;
    existingAnswerOption = arg;
  }
  if (kept < argc) argv[kept] = nullptr;
  argc = kept;
  return true;
}

void ResetReportOptions() {
  existingAnswer = 0;
  existingAnswerOption.clear();
  argumentInUse.clear();
}

}  // namespace app

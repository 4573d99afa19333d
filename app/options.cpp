#include "app/options.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/run.h"
#include "console/keyboard.h"
#include "console/process.h"
#include "console/screen.h"
#include "dups/group_order.h"
#include "dups/hash_cache.h"
#include "fileops/reclaim_settings.h"
#include "host/cpus.h"
#include "host/drives.h"
#include "host/limits.h"
#include "host/paths.h"
#include "host/system.h"
#include "report/report_machine.h"
#include "scan/drives.h"
#include "scan/filters.h"
#include "scan/mask.h"
#include "scan/protected_dirs.h"
#include "scan/run_flags.h"
#include "scan/tables.h"
#include "ui/key_queue.h"
#include "ui/screen.h"
#include "ui/unattended.h"

namespace app {
namespace {

using console::key::kCtrlC, console::key::kEnter, console::key::kEsc, console::key::kF4,
    console::key::kF5, console::key::kF9;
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
    console::AppendEscapedControls(line, argumentInUse);
    line += "': ";
  }
  line += message.empty() ? "not an option of ZUK (see zuk --help)" : message;
  console::StdErr(line + "\n");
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
  for (const char* line : kUsageLines) console::StdOut(line);
}

[[noreturn]] void PathTooLong(size_t length) {
  ShowUsage("Bad output filename: the path has " + std::to_string(length) +
            " characters; the host allows at most " + std::to_string(host::kHostPathMax) + ".");
}

// The name becomes keystrokes for the report dialog, which takes printable
// characters only, at most 44 of them for a DOS name and as many as the host
// allows for a host path: anything else would end up writing a different file
// than the one named.
void CheckOutputNameTypable(const std::string& name) {
  const bool host = host::TypedNameIsHostPath(name);
  if (host && name.size() > host::kHostPathMax) PathTooLong(name.size());
  if (!host && name.size() > kMaxOutputName) ShowUsage("Bad output filename.");
  for (unsigned char c : name)
    if (c < 0x20 || c >= 0x7F) ShowUsage("Bad output filename.");
}

void PrintAttributeRefusal(const std::string& name, uint8_t attributes) {
  std::string line = name + " is a";
  if (attributes & 0x01) line += " Read-only";
  if (attributes & 0x02) line += " Hidden";
  if (attributes & 0x04) line += " System";
  line += (attributes & 0x10) ? " Directory" : " File";
  line += ".\n";
  console::StdOut(line);
  ArgumentProblem(line.substr(0, line.size() - 1));
  console::EndProgram(1);
}

uint16_t AskAppendOrOverwrite(const std::string& name) {
  if (existingAnswer != 0) return existingAnswer;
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
    if (key == 0 || ch == kEsc || ch == kCtrlC) ShowUsage("User aborted.");
    if (ch == 0 || ch >= 128) continue;
    ch = static_cast<unsigned>(std::toupper(static_cast<int>(ch)));
    if (ch == 'A' || ch == 'W') {
      console::StdOut("\n");
      return static_cast<uint16_t>(ch);
    }
  }
}

void CheckExistingOutput(const std::string& name, const std::string& typed);

// An empty name names the dialog's default, which asks about an existing one
// itself: an answer given in advance is queued for that question.
void AnswerForTheDefault() {
  if (existingAnswer == 0) return;
  const host::TypedPath path = host::ResolveTypedPath("ZUKLIST.LOG", true);
  if (path.host.empty()) return;
  const auto entry = host::FindUserEntry(path.host);
  if (entry && !entry->link && !(entry->attributes & 0x17)) ui::QueueKey(existingAnswer);
}

// `name` is the upper-case form the messages show, `typed` the name as given: the
// dialog shows its keys upper case and finds or creates the file in the typed case.
void CheckOutputFile(const std::string& name, const std::string& typed) {
  ui::QueueKey(kF5);
  ui::QueueKey(kF9);
  for (unsigned char c : typed) ui::QueueKey(c);
  if (!name.empty() && name.back() == ':') ShowUsage("Bad output filename.");
  CheckOutputNameTypable(typed);
  ui::QueueKey(kEnter);

  if (name.empty())
    AnswerForTheDefault();
  else
    CheckExistingOutput(name, typed);
  for (int i = 0; i < 3; ++i) ui::QueueKey(kEsc);
}

void CheckExistingOutput(const std::string& name, const std::string& typed) {
  host::DiskErrorFlag = 0;
  const host::TypedPath path = host::ResolveTypedPath(typed, true);
  // A name the host cannot tell apart is refused by the report dialog itself.
  if (path.host.empty() && !path.problem.empty()) return;
  if (path.host.empty()) ShowUsage("Bad output filename.");
  // A relative name from a deep working directory can pass the host's length.
  if (path.host.size() > host::kHostPathMax) PathTooLong(path.host.size());
  const std::optional<std::string> hostPath = path.host;
  auto entry = host::FindUserEntry(*hostPath);
  // A link is refused when the report is opened, without a question first.
  if (entry && entry->link) return;
  if (entry) {
    if (host::DiskErrorFlag) ShowUsage("Bad output filename.");
    if (entry->attributes & 0x17) PrintAttributeRefusal(name, entry->attributes);
    if (!host::CanOpenForReading(*hostPath) || host::DiskErrorFlag)
      ShowUsage("Bad output filename.");
    ui::QueueKey(AskAppendOrOverwrite(name));
  } else {
    if (host::DiskErrorFlag) ShowUsage("Bad output filename.");
    bool opened = host::CanOpenForReading(*hostPath);
    if (host::DiskErrorFlag) ShowUsage("Bad output filename.");
    if (opened) ShowUsage("DOS problem... DOS can't find the output file, but ZUK can open it.");
  }
}

// The handles an unattended run holds to its end are taken now: without them
// it could not finish, so it ends here as a shortage during the scan ends it.
void HoldHandlesForTheRun() {
  std::vector<int> drives{host::GetCurrentDrive()};
  for (int drive = 0; drive < host::kDriveCount; ++drive)
    if (scan::Drives.DriveTable[drive] & scan::kDriveSelected) drives.push_back(drive);
  if (!host::HoldHandlesForUnattendedRun(drives)) EndShortRun(scan::Shortage::FileHandles);
}

// An unattended run scans every drive it was given or fails: none is skipped.
void CheckSelectedDrives(const std::string& driveArgument) {
  for (int drive = 0; drive < host::kDriveCount; ++drive) {
    const uint16_t entry = scan::Drives.DriveTable[drive];
    if (!(entry & scan::kDriveSelected) || (entry & scan::kDriveAvailable)) continue;
    argumentInUse = driveArgument;
    ArgumentProblem(std::string("drive ") + char('A' + drive) + ": is not available");
    console::EndProgram(ui::kExitNoDrive);
  }
}

}  // namespace

void PrintBanner() {
  // The banner's format text " ZUK v%d.%d " is 12 characters: centred from column 35.
  const std::string format = " ZUK v%d.%d ";
  int column = (80 - static_cast<int>(format.size())) / 2 + 1;
  int at = console::StdOutColumn();
  if (at != 1) {
    console::StdOut("\n");
    at = 1;
  }
  console::StdOut(std::string(column - at, ' '));
  console::StdOut(" ZUK v1.50 ", 0x1F);
}

void ShowUsage(std::string_view message) {
  console::StdOut("\n");
  PrintUsageBody();
  if (!message.empty()) {
    console::StdOut(message, 0x0F);
    console::StdOut("\n");
  }
  ArgumentProblem(message);
  console::EndProgram(1);
}

void PrintHelp() {
  console::StdOut("\n");
  PrintUsageBody();
  console::StdOut(
      "  --subst X: DIR  - Map drive letter X (C to Z) to the directory DIR.\n"
      "         May be repeated. When given, only the mapped drives exist.\n"
      "         Example : zuk --subst C: ~/photos --subst D: /mnt/backup /d=cd\n"
      "         Without it, C: is the root file system and D: onwards the other\n"
      "         mounted file systems, in mount-table order.\n\n"
      "  --exclude=GLOB  - Leave out entries matching GLOB (fnmatch, case-sensitive).\n"
      "         Without a '/' it matches names (a directory is not entered), with\n"
      "         one the path below the drive root, as in  --exclude=photos/cache\n"
      "         A trailing '/' matches directories only. May be repeated.\n"
      "  --min-size=SIZE, --max-size=SIZE  - Leave out files smaller or larger.\n"
      "         SIZE in bytes or with K, M, G or T (powers of 1024): --min-size=1\n"
      "         leaves out empty files.\n"
      "  --report-format=text|csv|json  - Form of the report (/l= and F9).\n"
      "         text is the default; csv has a header row, json one line a run.\n"
      "  --order=size|wasted  - Order of the groups (list, F9, /l=). size is the\n"
      "         default; wasted puts first the groups that free the most (ALIAS:\n"
      "         bytes, hard links once; NAME: files). O switches it on screen.\n"
      "  --open=FILE[:N]  - Show the groups of a JSON report (line N, default the\n"
      "         last) without a scan. Each command checks every file against the\n"
      "         report first and refuses one that changed; F5 scans afresh.\n\n"
      "  --protect=DIR  - Files below DIR (a host directory or an X:\\ path) are\n"
      "         never tagged by K, deleted by F8 or replaced by L. May be repeated.\n"
      "  --trash        - F8 moves files to the desktop trash instead of deleting.\n"
      "  --link=reflink - L clones the kept copy (where the file system can)\n"
      "         instead of making hard links.\n"
      "  --link=dedupe  - L makes each tagged file share the kept copy's blocks in\n"
      "         place (where the file system can); the kernel compares the bytes.\n"
      "         Keys: K tags all but one copy per group, L links the tagged files.\n"
      "         D (ALIAS) shows the duplicate folders; there T tags a whole folder.\n"
      "         S tags, untags or keeps the files whose path matches a pattern\n"
      "         (as --exclude reads it: */old-backup/*); / shows only the groups\n"
      "         with such a file, and every command then acts on those alone.\n\n"
      "  --drives   - List the drive letters: the directory each stands for, its\n"
      "         file system type, size and free space.\n\n"
      "  --overwrite, --append  - With /l=, the answer W or A for an existing report,\n"
      "         given in advance (cron). Without them and without a terminal, an\n"
      "         existing report ends the run with exit code 3.\n"
      "         A name typed with /l= or at F9 finds existing names in any case; a\n"
      "         new file gets the case typed. /l=/path is a host path. Started outside\n"
      "         every drive, /l=NAME is written to the working directory. A symbolic\n"
      "         link is never written through.\n\n"
      "  --wide     - On a terminal of at least 80 x 25, the main screen and the\n"
      "         viewer take the whole terminal: more list rows, whole names and\n"
      "         paths. ZUK_WIDE=1 in the environment does the same.\n\n"
      "  --jobs=N   - At most N threads (1 to 256) read directories and file\n"
      "         contents. Example : zuk --jobs=1 for a spinning disk.\n\n"
      "  --cache[=FILE] - Keep the content hashes of ALIAS runs in FILE (default\n"
      "         $XDG_CACHE_HOME/zuk/hashes.sqlite) and use them to rule files out\n"
      "         in later runs; files that may be equal are still compared byte\n"
      "         for byte.\n\n"
      "  -h, --help - This screen.\n"
      "  --version  - The version of ZUK.\n\n"
      "Exit codes:\n"
      "  0  scan completed and report written, or nothing to report (unattended:\n"
      "     one line on stderr says so, an old report is left untouched; with\n"
      "     --overwrite or --append the report is written without rows); Esc\n"
      "  1  command-line error (the argument is named), or no screen\n"
      "  2  start-up failed after the screen was set up (disk unreadable, no memory)\n"
      "  3  a key was needed and none can come (no terminal, standard input ended)\n"
      "  4  the report was refused (symbolic link, bad name) or not opened or written\n"
      "  5  unattended: no drive selected, or a selected drive is not available\n"
      "  6  unattended: too little memory (or file handles) to finish the scan,\n"
      "     or no file handle for the report (the old one is kept)\n\n");
}

// ---- Scan filters and report format ------------------------------------------

namespace {

enum class Took { Not, Yes, Failed };

// Walks the arguments after argv[0]: `take(i)` says whether argv[i] was one of
// its options (it may move i past the option's value), or failed. What it left
// is packed to the front, in order, and ends with a null.
template <class Take>
bool TakeOptions(int& argc, char** argv, Take take) {
  if (argc < 1) return true;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    switch (take(i)) {
      case Took::Not:
        argv[kept++] = argv[i];
        break;
      case Took::Yes:
        break;
      case Took::Failed:
        return false;
    }
  }
  if (kept < argc) argv[kept] = nullptr;
  argc = kept;
  return true;
}

struct LongOption {
  std::string_view name;
  bool (*take)(std::string_view value, std::string& reason);
  std::string_view example;
};

struct SizeBounds {
  std::optional<uint64_t> minimum, maximum;
};
SizeBounds sizeBounds;
std::optional<report::Format> reportFormat;
std::optional<dups::GroupOrder> groupOrder;

bool TakeExclude(std::string_view value, std::string& reason) {
  return scan::AddExclude(value, reason);
}

// Whether `value` has the form of a size (digits, then at most one of K, M, G, T
// in either case), so that a size it does not give is one too large to hold.
bool SizeShaped(std::string_view value) {
  if (!value.empty() && std::string_view("KMGTkmgt").find(value.back()) != std::string_view::npos)
    value.remove_suffix(1);
  if (value.empty()) return false;
  for (char c : value)
    if (c < '0' || c > '9') return false;
  return true;
}

bool TakeSize(std::string_view value, std::string& reason, std::optional<uint64_t>& bound) {
  const std::optional<uint64_t> size = scan::ParseSize(value);
  if (!size && SizeShaped(value)) {
    reason = "too large: a size is at most 18446744073709551615 bytes (16777215T)";
    return false;
  }
  if (!size) {
    reason = "needs a size in bytes, or a whole number with K, M, G or T (as 4096 or 10M)";
    return false;
  }
  if (!bound) bound = size;  // the first of a repeated option wins
  return true;
}

bool TakeMinSize(std::string_view value, std::string& reason) {
  return TakeSize(value, reason, sizeBounds.minimum);
}

bool TakeMaxSize(std::string_view value, std::string& reason) {
  return TakeSize(value, reason, sizeBounds.maximum);
}

bool TakeReportFormat(std::string_view value, std::string& reason) {
  const std::optional<report::Format> format = report::ParseFormat(value);
  if (!format) {
    reason = "needs text, csv or json";
    return false;
  }
  if (!reportFormat) reportFormat = format;
  return true;
}

bool TakeOrder(std::string_view value, std::string& reason) {
  dups::GroupOrder order{};
  std::string lower(value);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!dups::ParseGroupOrder(lower, order)) {
    reason = "needs size or wasted";
    return false;
  }
  if (!groupOrder) groupOrder = order;
  return true;
}

constexpr LongOption kFilterAndFormatOptions[] = {
    {"--exclude", TakeExclude, "'*.tmp'"}, {"--min-size", TakeMinSize, "1K"},
    {"--max-size", TakeMaxSize, "4G"},     {"--report-format", TakeReportFormat, "json"},
    {"--order", TakeOrder, "wasted"},
};

bool SameOptionName(std::string_view arg, std::string_view name) {
  if (arg.size() != name.size()) return false;
  for (size_t i = 0; i < arg.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(arg[i])) != name[i]) return false;
  return true;
}

// The option `arg` names, with its value when it carries one after "=".
const LongOption* FindLongOption(std::string_view arg, std::optional<std::string_view>& value) {
  const size_t equals = arg.find('=');
  const std::string_view name = arg.substr(0, equals);
  for (const LongOption& option : kFilterAndFormatOptions) {
    if (!SameOptionName(name, option.name)) continue;
    value.reset();
    if (equals != std::string_view::npos) value = arg.substr(equals + 1);
    return &option;
  }
  return nullptr;
}

bool ApplySizeBounds(std::string& error) {
  const uint64_t minimum = sizeBounds.minimum.value_or(0);
  const uint64_t maximum = sizeBounds.maximum.value_or(UINT64_MAX);
  if (minimum > maximum) {
    error = "--min-size is larger than --max-size: no file would be left";
    return false;
  }
  scan::SetSizeRange(minimum, maximum);
  return true;
}

// The value of "--NAME=VALUE" or "--NAME VALUE" at argv[i]; advances i past a
// separate value. nullopt when argv[i] is not this option.
std::optional<std::string> LongOptionValue(int& i, int argc, char** argv, std::string_view name,
                                           std::string& error) {
  const std::string_view arg = argv[i];
  if (!arg.starts_with(name)) return std::nullopt;
  if (arg.size() > name.size() && arg[name.size()] == '=')
    return std::string(arg.substr(name.size() + 1));
  if (arg.size() != name.size()) return std::nullopt;
  if (i + 1 >= argc) {
    error = std::string(name) + ": a value is needed";
    return std::string();
  }
  return std::string(argv[++i]);
}

bool TakeReclaimOption(int& i, int argc, char** argv, fileops::ReclaimSettings& reclaim,
                       std::string& error) {
  const std::string_view arg = argv[i];
  if (arg == "--trash") {
    reclaim.trash = true;
    return true;
  }
  if (arg.starts_with("--trash=")) {
    error = "--trash takes no value, as in: --trash";
    return true;
  }
  if (auto dir = LongOptionValue(i, argc, argv, "--protect", error)) {
    if (error.empty()) scan::AddProtectedDirectory(*dir, error);
    return true;
  }
  if (auto kind = LongOptionValue(i, argc, argv, "--link", error)) {
    if (!error.empty()) return true;
    if (*kind == "reflink" || *kind == "hardlink" || *kind == "dedupe") {
      reclaim.reflink = *kind == "reflink";
      reclaim.dedupe = *kind == "dedupe";
    } else {
      error = "--link=" + *kind + ": the kind is hardlink, reflink or dedupe";
    }
    return true;
  }
  return false;
}

}  // namespace

bool TakeFilterAndFormatOptions(int& argc, char** argv, report::ReportState& reports,
                                std::string& error) {
  sizeBounds = {};
  reportFormat.reset();
  groupOrder.reset();
  const bool taken = TakeOptions(argc, argv, [&](int& i) {
    std::optional<std::string_view> value;
    const LongOption* option = FindLongOption(argv[i], value);
    if (!option) return Took::Not;
    if (!value && i + 1 < argc) value = argv[++i];
    if (!value || value->empty()) {
      error = std::string(option->name) + " needs a value, as in " + std::string(option->name) +
              "=" + std::string(option->example);
      return Took::Failed;
    }
    std::string reason;
    if (!option->take(*value, reason)) {
      error = std::string(option->name) + " \"" + std::string(*value) + "\": " + reason;
      return Took::Failed;
    }
    return Took::Yes;
  });
  if (!taken || !ApplySizeBounds(error)) return false;
  report::SetFormat(reports, reportFormat.value_or(report::Format::Text));
  dups::SetGroupOrder(groupOrder.value_or(dups::GroupOrder::Size));
  return true;
}

bool TakeReclaimOptions(int& argc, char** argv, fileops::ReclaimSettings& reclaim,
                        std::string& error) {
  return TakeOptions(argc, argv, [&](int& i) {
    if (!TakeReclaimOption(i, argc, argv, reclaim, error)) return Took::Not;
    return error.empty() ? Took::Yes : Took::Failed;
  });
}

bool TakeScreenOptions(int& argc, char** argv) {
  const char* env = std::getenv("ZUK_WIDE");
  bool wide = env != nullptr && std::string_view(env) == "1";
  TakeOptions(argc, argv, [&](int& i) {
    std::string arg = argv[i];
    for (char& c : arg) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (arg != "--wide") return Took::Not;
    wide = true;
    return Took::Yes;
  });
  ui::Screen.Wide = wide;
  return true;
}

// --- Speed options: --jobs, --cache ---
namespace {

bool ParseJobs(std::string_view value, unsigned& jobs) {
  if (value.empty() || value.size() > 3) return false;
  unsigned n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + unsigned(c - '0');
  }
  if (n < 1 || n > 256) return false;
  jobs = n;
  return true;
}

// An argument that is an option of its own: a long one, or /d= /m= /f= /l=.
bool IsOptionArgument(std::string_view arg) {
  if (arg.starts_with("-")) return true;
  return arg.size() >= 3 && arg[0] == '/' && arg[2] == '=' &&
         std::strchr("dmflDMFL", arg[1]) != nullptr;
}

}  // namespace

bool TakeSpeedOptions(int& argc, char** argv, std::string& error) {
  const bool taken = TakeOptions(argc, argv, [&](int& i) {
    const std::string_view arg = argv[i];
    std::string missing;  // a bare --jobs at the end: the message below says what is wanted
    if (const std::optional<std::string> value =
            LongOptionValue(i, argc, argv, "--jobs", missing)) {
      unsigned jobs = 0;
      if (!ParseJobs(*value, jobs)) {
        error = "--jobs needs a number of threads from 1 to 256, as in: --jobs=2";
        return Took::Failed;
      }
      host::SetJobLimit(jobs);
      return Took::Yes;
    }
    if (arg == "--cache") {
      // The file may be the next argument, when that is not an option itself.
      const bool value = i + 1 < argc && !IsOptionArgument(argv[i + 1]);
      dups::EnableHashCache(value ? std::string(argv[++i]) : std::string());
      return Took::Yes;
    }
    if (!arg.starts_with("--cache=")) return Took::Not;
    if (arg.size() == 8) {
      error = "--cache= needs a file name, as in: --cache=/var/tmp/zuk.sqlite";
      return Took::Failed;
    }
    dups::EnableHashCache(std::string(arg.substr(8)));
    return Took::Yes;
  });
  if (!taken) return false;
  // Another program's file is named before anything is scanned, and left as it is.
  std::string why;
  if (!dups::CheckHashCacheFile(why)) {
    error = "--cache: " + why;
    return false;
  }
  return true;
}
// --- end of speed options ---

namespace {

// Upper-cases a /X= option in place and checks its form: the usage screen ends
// the program for anything else. Returns the option's letter.
char SlashOptionLetter(char* arg) {
  argumentInUse = arg;
  UpperCaseInPlace(arg);
  if (arg[0] != '/') ShowUsage("");
  const char letter = arg[1];
  if (letter != 'D' && letter != 'M' && letter != 'F' && letter != 'L') ShowUsage("");
  if (arg[2] != '=') ShowUsage(SyntaxError(letter));
  return letter;
}

}  // namespace

void CheckOptionsBesideDrives(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--drives") continue;
    const char letter = SlashOptionLetter(argv[i]);
    const std::string value(argv[i] + 3);
    if (letter == 'M' && value != "ALIAS" && value != "NAME") ShowUsage(SyntaxError('M'));
    if (letter == 'F' && !scan::SetScanMask(value)) ShowUsage("Bad filename mask in '/f=' option.");
  }
  argumentInUse.clear();
}

void ParseOptions(int argc, char** argv, report::ReportState& reports) {
  console::InstallBreakHandlers();
  host::DiskErrorFlag = 0;
  scan::BuildDriveTable();

  bool seen[26] = {};
  std::string outputName, typedOutput, outputArgument, driveArgument;
  bool haveOutput = false;
  for (int i = 1; i < argc; ++i) {
    char* arg = argv[i];
    const char letter = SlashOptionLetter(arg);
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
          ui::QueueKey(kF4);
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
    console::EndProgram(1);
  }
  if (haveOutput) {
    scan::Run.UnattendedRun = 1;
    reports.WriteEmptyReport = existingAnswer != 0;
    CheckSelectedDrives(driveArgument);
    HoldHandlesForTheRun();
    argumentInUse = outputArgument;
    CheckOutputFile(outputName, typedOutput);
    argumentInUse.clear();
  }
}

bool TakeReportOptions(int& argc, char** argv, std::string& error) {
  return TakeOptions(argc, argv, [&](int& i) {
    const std::string_view arg = argv[i];
    const uint16_t answer = arg == "--overwrite" ? 'W' : arg == "--append" ? 'A' : 0;
    if (answer == 0) return Took::Not;
    if (existingAnswer != 0 && existingAnswer != answer) {
      error = "'" + std::string(arg) + "': --append and --overwrite: give only one of them";
      return Took::Failed;
    }
    existingAnswer = answer;
    existingAnswerOption = arg;
    return Took::Yes;
  });
}

void ResetReportOptions() {
  existingAnswer = 0;
  existingAnswerOption.clear();
  argumentInUse.clear();
}

}  // namespace app

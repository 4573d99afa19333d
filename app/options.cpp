#include "app/options.h"

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "app/key_queue.h"
#include "app/state.h"
#include "dups/hash_cache.h"
#include "platform/cpus.h"
#include "platform/host.h"
#include "platform/keyboard.h"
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
  platform::EndProgram(1);
}

uint16_t AskAppendOrOverwrite(const std::string& name) {
  platform::StdOut(name + " already exists.\nEnter 'A' or 'W' to append to or write over the file. ");
  for (;;) {
    uint16_t key = platform::ReadPlainKey("the answer A or W to the overwrite question");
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

void CheckExistingOutput(const std::string& name);

void CheckOutputFile(const std::string& name) {
  QueueKey(kF5);
  QueueKey(kF9);
  for (unsigned char c : name) QueueKey(c);
  if (!name.empty() && name.back() == ':') ShowUsage("Bad output filename.");
  if (!OutputNameTypable(name)) ShowUsage("Bad output filename.");
  QueueKey(kEnter);

  // An empty name names no entry: the report dialog then uses its default and
  // asks about an existing one itself.
  if (!name.empty()) CheckExistingOutput(name);
  for (int i = 0; i < 3; ++i) QueueKey(kEsc);
}

void CheckExistingOutput(const std::string& name) {
  platform::DiskErrorFlag = 0;
  auto hostPath = platform::ResolveUserPath(name);
  if (!hostPath) ShowUsage("Bad output filename.");
  auto entry = platform::FindUserEntry(*hostPath);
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
      "  --jobs=N   - At most N threads (1 to 256) read directories and file\n"
      "         contents. Example : zuk --jobs=1 for a spinning disk.\n\n"
      "  --cache[=FILE] - Keep the content hashes of ALIAS runs in FILE (default\n"
      "         $XDG_CACHE_HOME/zuk/hashes.sqlite) and use them to rule files out\n"
      "         in later runs; files that may be equal are still compared byte\n"
      "         for byte.\n\n"
      "  --help     - This screen.\n"
      "  --version  - The version of ZUK.\n\n");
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

}  // namespace

bool TakeSpeedOptions(int& argc, char** argv, std::string& error) {
  if (argc < 1) return true;
  std::vector<char*> kept;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--jobs" || arg.starts_with("--jobs=")) {
      std::string_view value;
      if (arg == "--jobs") {
        if (i + 1 < argc) value = argv[++i];
      } else {
        value = arg.substr(7);
      }
      unsigned jobs = 0;
      if (!ParseJobs(value, jobs)) {
        error = "--jobs needs a number of threads from 1 to 256, as in: --jobs=2";
        return false;
      }
      platform::SetJobLimit(jobs);
    } else if (arg == "--cache") {
      dups::EnableHashCache("");
    } else if (arg.starts_with("--cache=")) {
      if (arg.size() == 8) {
        error = "--cache= needs a file name, as in: --cache=/var/tmp/zuk.sqlite";
        return false;
      }
      dups::EnableHashCache(std::string(arg.substr(8)));
    } else {
      kept.push_back(argv[i]);
    }
  }
  for (size_t k = 0; k < kept.size(); ++k) argv[1 + k] = kept[k];
  const int remaining = 1 + int(kept.size());
  if (remaining < argc) argv[remaining] = nullptr;
  argc = remaining;
  return true;
}
// --- end of speed options ---

void ParseOptions(int argc, char** argv) {
  platform::InstallBreakHandlers();
  platform::DiskErrorFlag = 0;
  scan::BuildDriveTable();

  bool seen[26] = {};
  std::string outputName;
  bool haveOutput = false;
  for (int i = 1; i < argc; ++i) {
    char* arg = argv[i];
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
        haveOutput = true;
        break;
    }
  }
  if (haveOutput) {
    UnattendedRun = 1;
    CheckOutputFile(outputName);
  }
}

}  // namespace app

/*
 * Writes the texts about the command line: the usage screen and the help go to standard output,
 * the one-line complaint about an argument to standard error. ShowUsage and PrintHelp both start
 * with PrintUsageBody, so the slash options read the same in either. ShowUsage then hands its
 * argument and message to ArgumentProblem and ends the program, while PrintHelp adds the
 * double-dash options and returns. Nothing is kept between calls.
 */
#include "app/usage.h"

#include <string>

#include "console/process.h"
#include "console/screen.h"
#include "ui/exit_screen.h"

namespace app {
namespace {

// PrintUsageBody writes these strings one after another with nothing between them, so each carries
// its own line ends; a doubled one leaves the blank line between options. The defaults and
// examples are plain text, not taken from the option parser, so a change there has to be repeated
// here by hand. An option described only in PrintHelp does not appear on the screen of a bad
// argument.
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

// The banner comes first, then the table in its order. The loop takes its length from the array,
// so a new entry needs no count changed.
void PrintUsageBody() {
  ui::PrintBanner();
  for (const char* line : kUsageLines) console::StdOut(line);
}

}  // namespace

void ShowUsage(std::string_view argument, std::string_view message) {
  console::StdOut("\n");
  PrintUsageBody();
  // Without this test an empty message would still print its line end and leave a stray blank
  // line.
  if (!message.empty()) {
    console::StdOut(message, 0x0F);
    console::StdOut("\n");
  }
  // The complaint is told again on standard error, so it is still seen when standard output is
  // redirected. An empty message is passed on as it is, because ArgumentProblem then supplies its
  // own wording.
  ArgumentProblem(argument, message);
  // This call must not come back: the header declares ShowUsage [[noreturn]], and callers have no
  // path for a return.
  console::EndProgram(1);
}

// Builds the whole line before writing it. Argument "/x" with an empty message gives: zuk: '/x':
// not an option of ZUK (see zuk --help). With an empty argument the quotes and the colon after
// them are left out, and the message follows "zuk: " directly.
void ArgumentProblem(std::string_view argument, std::string_view message) {
  std::string line = "zuk: ";
  if (!argument.empty()) {
    line += "'";
    // The argument is whatever the user typed, so it goes through the escaping call instead of
    // being appended directly; a raw line end in it would split the one-line message. The message
    // itself is added unchanged, so a caller that puts typed text into it has to escape that text
    // first.
    console::AppendEscapedControls(line, argument);
    line += "': ";
  }
  line += message.empty() ? "not an option of ZUK (see zuk --help)" : message;
  console::StdErr(line + "\n");
}

// Unlike ShowUsage this returns, writes nothing to standard error and leaves the exit code to the
// caller.
void PrintHelp() {
  console::StdOut("\n");
  PrintUsageBody();
  // The pieces below are joined into one string at compile time, so a piece without its line end
  // runs into the next. The exit codes at the end are text as well: the 1 that ShowUsage ends
  // with, or the 2 of StartupFailureExit, cannot change without this table changing too.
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

}  // namespace app

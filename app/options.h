#pragma once
// The command line, read once into one value and then put into effect in one
// place. Reading has no effect of its own: the same arguments always give the
// same value, and the arguments are left as they were.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/run_state.h"
#include "dups/group_order.h"
#include "report/report_machine.h"

namespace app {

// The kinds of option, in the order they are taken: a separate value is the
// next argument that no option of an earlier kind took, and the problem of an
// earlier kind is the one reported, wherever it stands on the line.
enum class Stage : uint8_t {
  Subst,        // --subst X: DIR
  Filters,      // --exclude, --min-size, --max-size, --report-format, --order
  Answer,       // --overwrite, --append
  Speed,        // --jobs, --cache
  Screen,       // --wide
  Open,         // --open
  Information,  // --help (-h), --version, --drives: the first of them
  Reclaim,      // --trash, --protect, --link (checked once the drive map exists)
  Dos,          // /d= /m= /f= /l=, and what an unattended run needs of them
};

struct Problem {
  Stage stage = Stage::Subst;
  std::string message = {};
  // The /X= kind: the argument the stderr line names, and whether the usage
  // screen comes first.
  std::string argument = {};
  bool usage = false;
  bool operator==(const Problem&) const = default;
};

// --subst: a drive letter (2 = C:) for a directory as given.
struct Substitution {
  int drive = 0;
  std::string directory;
  bool operator==(const Substitution&) const = default;
};

enum class Request : uint8_t { None, Help, Version, Drives };
enum class LinkKind : uint8_t { Hardlink, Reflink, Dedupe };

// /l=FILE: the name upper-cased (as the messages show it), as typed (the
// dialog finds or makes the file in this case), and the whole argument.
struct Output {
  std::string name;
  std::string typed;
  std::string argument;
  bool operator==(const Output&) const = default;
};

struct Options {
  std::vector<Substitution> substitutions;
  std::vector<std::string> excludes;
  // The first of each repeated option wins.
  std::optional<uint64_t> minSize, maxSize;
  std::optional<report::Format> reportFormat;
  std::optional<dups::GroupOrder> order;
  // The answer to an existing report's question given in advance: 'W'
  // (--overwrite), 'A' (--append) or 0, and the option that gave it.
  char answer = 0;
  std::string answerOption;
  unsigned jobs = 0;                 // --jobs=N, the last one; 0: not given
  std::optional<std::string> cache;  // --cache[=FILE], the last one; "": the default file
  bool wide = false;                 // --wide (ZUK_WIDE=1 is read when it is applied)
  std::optional<std::string> open;   // --open=FILE[:N]
  Request request = Request::None;   // the first of --help (-h), --version, --drives
  bool trash = false;
  std::vector<std::string> protect;    // --protect=DIR, as given
  LinkKind link = LinkKind::Hardlink;  // --link=KIND, the last one
  // The /X= options: the first of each letter, the values upper-cased.
  std::optional<std::string> driveList;
  std::string driveArgument;
  bool alias = false;
  std::optional<std::string> mask;
  std::optional<Output> output;
  // The problem to report: the first of the earliest stage that has one. The
  // options after it in its stage, and those of later stages, are not read.
  std::optional<Problem> problem;
  bool operator==(const Options&) const = default;
};

// Reads argv[1] to argv[argc - 1].
Options ParseCommandLine(int argc, const char* const* argv);

// Puts the options into effect, stage by stage, up to the screen's start. A
// problem ends the program (one stderr line, or the usage screen for a /X=
// option), as --help, --version and --drives do once answered: the exit code
// when it ends here.
std::optional<int> ApplyOptions(const Options& options, RunState& run);

}  // namespace app

#include "app/options.h"

#include <cctype>
#include <cstring>
#include <string_view>

#include "scan/filters.h"
#include "scan/mask.h"

namespace app {
namespace {

// The arguments after the program's name, and which of them an option took.
class Arguments {
 public:
  Arguments(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) text_.emplace_back(argv[i]);
    taken_.assign(text_.size(), false);
  }
  size_t size() const { return text_.size(); }
  std::string_view operator[](size_t at) const { return text_[at]; }
  bool Taken(size_t at) const { return taken_[at]; }
  void Take(size_t at) { taken_[at] = true; }
  // The first argument after `at` that no option took, or size().
  size_t NextFree(size_t at) const {
    do ++at;
    while (at < size() && taken_[at]);
    return at;
  }

 private:
  std::vector<std::string_view> text_;
  std::vector<bool> taken_;
};

// What may follow an option's name.
enum class Takes : uint8_t {
  Nothing,             // "--NAME=..." is another argument, not this option
  RefusedValue,        // "--NAME=..." is this option given wrongly
  Value,               // "=VALUE", else the next argument
  OptionalValue,       // "=VALUE", else the next argument unless it is an option itself
  LetterAndDirectory,  // "=X" or the next argument, then the directory
};

struct LongOption;

// An option found on the line, with the values read for it.
struct Given {
  const LongOption* option = nullptr;
  std::string_view argument;
  bool hasEquals = false;
  std::optional<std::string_view> value = {}, directory = {};
};

// The problem's message, or "" when the option was taken.
using Take = std::string (*)(Options&, const Given&);

struct LongOption {
  std::string_view name;
  Stage stage;
  Takes takes;
  bool anyCase;  // the name in any case, as --Report-Format
  Take take;
  std::string_view example = {};  // a value, for the message when it is missing
};

bool SameName(std::string_view given, std::string_view name, bool anyCase) {
  if (given.size() != name.size()) return false;
  for (size_t i = 0; i < given.size(); ++i) {
    const char c =
        anyCase ? static_cast<char>(std::tolower(static_cast<unsigned char>(given[i]))) : given[i];
    if (c != name[i]) return false;
  }
  return true;
}

// An argument that is an option of its own: a long one, or /d= /m= /f= /l=.
bool IsOptionArgument(std::string_view arg) {
  if (arg.starts_with("-")) return true;
  return arg.size() >= 3 && arg[0] == '/' && arg[2] == '=' &&
         std::strchr("dmflDMFL", arg[1]) != nullptr;
}

std::string ToLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// ---- --subst -------------------------------------------------------------------

// "X:" or "X", any case, C to Z; -1 otherwise.
int ParseDriveLetter(std::string_view text) {
  if (text.size() == 2 && text[1] == ':') text.remove_suffix(1);
  if (text.size() != 1) return -1;
  const char c = static_cast<char>(text[0] & ~0x20);
  return c >= 'C' && c <= 'Z' ? c - 'A' : -1;
}

std::string TakeSubst(Options& options, const Given& given) {
  if (!given.value || !given.directory)
    return "--subst needs a drive letter and a directory, as in: --subst D: /home/me";
  const int drive = ParseDriveLetter(*given.value);
  if (drive < 0)
    return "--subst: '" + std::string(*given.value) + "' is not a drive letter from C: to Z:";
  for (const Substitution& earlier : options.substitutions)
    if (earlier.drive == drive)
      return "--subst " + std::string(1, static_cast<char>('A' + drive)) +
             ": the drive is given twice";
  options.substitutions.push_back({drive, std::string(*given.directory)});
  return {};
}

// ---- Scan filters, the report's form and the groups' order ----------------------

// A filter's value checked by `check`: missing, empty or refused, the message
// names the option.
template <class Check>
std::string FilterValue(const Given& given, Check check) {
  const std::string_view name = given.option->name;
  if (!given.value || given.value->empty())
    return std::string(name) + " needs a value, as in " + std::string(name) + "=" +
           std::string(given.option->example);
  std::string reason;
  if (check(*given.value, reason)) return {};
  return std::string(name) + " \"" + std::string(*given.value) + "\": " + reason;
}

std::string TakeExclude(Options& options, const Given& given) {
  return FilterValue(given, [&](std::string_view value, std::string& reason) {
    if (!scan::CheckExclude(value, reason)) return false;
    options.excludes.emplace_back(value);
    return true;
  });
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

std::string TakeSize(const Given& given, std::optional<uint64_t>& bound) {
  return FilterValue(given, [&](std::string_view value, std::string& reason) {
    const std::optional<uint64_t> size = scan::ParseSize(value);
    if (!size) {
      reason = SizeShaped(value)
                   ? "too large: a size is at most 18446744073709551615 bytes (16777215T)"
                   : "needs a size in bytes, or a whole number with K, M, G or T (as 4096 or 10M)";
      return false;
    }
    if (!bound) bound = size;
    return true;
  });
}

std::string TakeMinSize(Options& options, const Given& given) {
  return TakeSize(given, options.minSize);
}

std::string TakeMaxSize(Options& options, const Given& given) {
  return TakeSize(given, options.maxSize);
}

std::string TakeReportFormat(Options& options, const Given& given) {
  return FilterValue(given, [&](std::string_view value, std::string& reason) {
    const std::optional<report::Format> format = report::ParseFormat(value);
    if (!format) reason = "needs text, csv or json";
    if (format && !options.reportFormat) options.reportFormat = format;
    return format.has_value();
  });
}

std::string TakeOrder(Options& options, const Given& given) {
  return FilterValue(given, [&](std::string_view value, std::string& reason) {
    dups::GroupOrder order{};
    if (!dups::ParseGroupOrder(ToLower(value), order)) {
      reason = "needs size or wasted";
      return false;
    }
    if (!options.order) options.order = order;
    return true;
  });
}

// ---- The answer for an existing report ------------------------------------------

std::string TakeAnswer(Options& options, const Given& given) {
  const char answer = given.option->name == "--overwrite" ? 'W' : 'A';
  if (options.answer != 0 && options.answer != answer)
    return "'" + std::string(given.argument) + "': --append and --overwrite: give only one of them";
  options.answer = answer;
  options.answerOption = given.argument;
  return {};
}

// ---- Speed ------------------------------------------------------------------------

std::optional<unsigned> ParseJobs(std::string_view value) {
  if (value.empty() || value.size() > 3) return std::nullopt;
  unsigned n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  if (n < 1 || n > 256) return std::nullopt;
  return n;
}

std::string TakeJobs(Options& options, const Given& given) {
  const std::optional<unsigned> jobs = ParseJobs(given.value.value_or(""));
  if (!jobs) return "--jobs needs a number of threads from 1 to 256, as in: --jobs=2";
  options.jobs = *jobs;
  return {};
}

std::string TakeCache(Options& options, const Given& given) {
  if (given.hasEquals && given.value->empty())
    return "--cache= needs a file name, as in: --cache=/var/tmp/zuk.sqlite";
  options.cache = std::string(given.value.value_or(""));
  return {};
}

// ---- The screen, a report to review, the information asked for -----------------

std::string TakeWide(Options& options, const Given&) {
  options.wide = true;
  return {};
}

std::string TakeOpen(Options& options, const Given& given) {
  // A separate value may be empty; "--open=" names no report.
  if (!given.value || (given.hasEquals && given.value->empty()))
    return "--open needs a report, as in --open=dupes.json";
  if (!options.open) options.open = std::string(*given.value);
  return {};
}

std::string TakeRequest(Options& options, const Given& given) {
  const std::string_view name = given.option->name;
  options.request = name == "--drives"    ? Request::Drives
                    : name == "--version" ? Request::Version
                                          : Request::Help;
  return {};
}

// ---- Reclaiming -----------------------------------------------------------------

std::string TakeTrash(Options& options, const Given& given) {
  if (given.hasEquals) return "--trash takes no value, as in: --trash";
  options.trash = true;
  return {};
}

std::string TakeProtect(Options& options, const Given& given) {
  if (!given.value) return "--protect: a value is needed";
  options.protect.emplace_back(*given.value);
  return {};
}

std::string TakeLink(Options& options, const Given& given) {
  if (!given.value) return "--link: a value is needed";
  const std::string_view kind = *given.value;
  if (kind == "hardlink") options.link = LinkKind::Hardlink;
  if (kind == "reflink") options.link = LinkKind::Reflink;
  if (kind == "dedupe") options.link = LinkKind::Dedupe;
  if (kind == "hardlink" || kind == "reflink" || kind == "dedupe") return {};
  return "--link=" + std::string(kind) + ": the kind is hardlink, reflink or dedupe";
}

constexpr LongOption kLongOptions[] = {
    {"--subst", Stage::Subst, Takes::LetterAndDirectory, false, TakeSubst},
    {"--exclude", Stage::Filters, Takes::Value, true, TakeExclude, "'*.tmp'"},
    {"--min-size", Stage::Filters, Takes::Value, true, TakeMinSize, "1K"},
    {"--max-size", Stage::Filters, Takes::Value, true, TakeMaxSize, "4G"},
    {"--report-format", Stage::Filters, Takes::Value, true, TakeReportFormat, "json"},
    {"--order", Stage::Filters, Takes::Value, true, TakeOrder, "wasted"},
    {"--overwrite", Stage::Answer, Takes::Nothing, false, TakeAnswer},
    {"--append", Stage::Answer, Takes::Nothing, false, TakeAnswer},
    {"--jobs", Stage::Speed, Takes::Value, false, TakeJobs},
    {"--cache", Stage::Speed, Takes::OptionalValue, false, TakeCache},
    {"--wide", Stage::Screen, Takes::Nothing, true, TakeWide},
    {"--open", Stage::Open, Takes::Value, false, TakeOpen},
    {"--help", Stage::Information, Takes::Nothing, false, TakeRequest},
    {"-h", Stage::Information, Takes::Nothing, false, TakeRequest},
    {"--version", Stage::Information, Takes::Nothing, false, TakeRequest},
    {"--drives", Stage::Information, Takes::Nothing, false, TakeRequest},
    {"--trash", Stage::Reclaim, Takes::RefusedValue, false, TakeTrash},
    {"--protect", Stage::Reclaim, Takes::Value, false, TakeProtect},
    {"--link", Stage::Reclaim, Takes::Value, false, TakeLink},
};

// The long option an argument names: "--NAME", or "--NAME=VALUE" for one that
// can be given so.
const LongOption* FindLongOption(std::string_view arg) {
  const size_t equals = arg.find('=');
  const std::string_view name = arg.substr(0, equals);
  for (const LongOption& option : kLongOptions) {
    if (!SameName(name, option.name, option.anyCase)) continue;
    if (equals != std::string_view::npos && option.takes == Takes::Nothing) return nullptr;
    return &option;
  }
  return nullptr;
}

// Takes the option at `at` and the values it reads: the one after "=", else
// the next arguments no option took.
Given ReadValues(Arguments& args, size_t at, const LongOption& option) {
  Given given{.option = &option, .argument = args[at]};
  args.Take(at);
  const size_t equals = given.argument.find('=');
  given.hasEquals = equals != std::string_view::npos;
  if (given.hasEquals) given.value = given.argument.substr(equals + 1);
  size_t next = args.NextFree(at);
  const auto takeNext = [&]() -> std::optional<std::string_view> {
    if (next >= args.size()) return std::nullopt;
    args.Take(next);
    const std::string_view value = args[next];
    next = args.NextFree(next);
    return value;
  };
  switch (option.takes) {
    case Takes::Nothing:
    case Takes::RefusedValue:
      break;
    case Takes::Value:
      if (!given.value) given.value = takeNext();
      break;
    case Takes::OptionalValue:
      if (!given.value && next < args.size() && !IsOptionArgument(args[next]))
        given.value = takeNext();
      break;
    case Takes::LetterAndDirectory:
      if (!given.value) given.value = takeNext();
      given.directory = takeNext();
      break;
  }
  return given;
}

// Takes the options of one stage, left to right over the arguments the earlier
// stages left; stops at the first problem.
void TakeStage(Arguments& args, Stage stage, Options& options) {
  for (size_t at = 0; at < args.size() && !options.problem; ++at) {
    if (args.Taken(at)) continue;
    const LongOption* option = FindLongOption(args[at]);
    if (option == nullptr || option->stage != stage) continue;
    std::string problem = option->take(options, ReadValues(args, at, *option));
    if (!problem.empty()) options.problem = Problem{.stage = stage, .message = std::move(problem)};
  }
}

// The first of --help, -h, --version and --drives left. It stays among the
// arguments: a later option may yet take it as its value.
void FindRequest(const Arguments& args, Options& options) {
  for (size_t at = 0; at < args.size(); ++at) {
    const LongOption* option = args.Taken(at) ? nullptr : FindLongOption(args[at]);
    if (option == nullptr || option->stage != Stage::Information) continue;
    option->take(options, Given{.option = option, .argument = args[at]});
    return;
  }
}

void CheckSizeRange(Options& options) {
  if (options.minSize.value_or(0) > options.maxSize.value_or(UINT64_MAX))
    options.problem =
        Problem{.stage = Stage::Filters,
                .message = "--min-size is larger than --max-size: no file would be left"};
}

// ---- The /X= options -----------------------------------------------------------

constexpr std::string_view kDosLetters = "DMFL";

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (static_cast<unsigned char>(c) < 0x80) c = static_cast<char>(std::toupper(c));
  return upper;
}

// The letter arrives in upper case from ParseOptions and is shown as the usage text writes it: 'M'
// gives "Syntax error in '/m=' option."
std::string SyntaxError(char letter) {
  return std::string("Syntax error in '/") +
         static_cast<char>(std::tolower(static_cast<unsigned char>(letter))) + "=' option.";
}

void UsageProblem(Options& options, std::string_view argument, std::string message) {
  options.problem = Problem{Stage::Dos, std::move(message), std::string(argument), true};
}

// The letter of a /X= option (upper case), or 0 with the problem of its form.
char DosLetter(std::string_view argument, std::string_view upper, Options& options) {
  const char letter = upper.size() > 1 ? upper[1] : '\0';
  if (upper.empty() || upper[0] != '/' || kDosLetters.find(letter) == std::string_view::npos) {
    UsageProblem(options, argument, "");
    return 0;
  }
  if (upper.size() < 3 || upper[2] != '=') {
    UsageProblem(options, argument, SyntaxError(letter));
    return 0;
  }
  return letter;
}

// The value of /m= or /f= checked; false with the problem.
bool CheckDosValue(char letter, const std::string& value, std::string_view argument,
                   Options& options) {
  if (letter == 'M' && value != "ALIAS" && value != "NAME") {
    UsageProblem(options, argument, SyntaxError('M'));
    return false;
  }
  if (letter == 'F' && !scan::ValidScanMask(value)) {
    UsageProblem(options, argument, "Bad filename mask in '/f=' option.");
    return false;
  }
  return true;
}

// A run takes the first of each letter; a later one has its form checked.
void ReadDosOptions(const Arguments& args, Options& options) {
  bool seen[kDosLetters.size()] = {};
  for (size_t at = 0; at < args.size(); ++at) {
    if (args.Taken(at)) continue;
    const std::string_view argument = args[at];
    const std::string upper = UpperCase(argument);
    const char letter = DosLetter(argument, upper, options);
    if (letter == 0) return;
    bool& done = seen[kDosLetters.find(letter)];
    if (done) continue;
    done = true;
    const std::string value = upper.substr(3);
    if (!CheckDosValue(letter, value, argument, options)) return;
    if (letter == 'D') {
      options.driveList = value;
      options.driveArgument = argument;
    }
    if (letter == 'M') options.alias = value == "ALIAS";
    if (letter == 'F') options.mask = value;
    if (letter == 'L')
      options.output = Output{value, std::string(argument.substr(3)), std::string(argument)};
  }
  if (options.answer != 0 && !options.output)
    options.problem =
        Problem{Stage::Dos, "answers the question of an unattended run: give /l=FILE with it",
                options.answerOption};
}

// Beside --drives every /X= option is checked as a run checks the first of its
// letter; nothing else is read of them.
void CheckDosOptionsBesideDrives(const Arguments& args, Options& options) {
  for (size_t at = 0; at < args.size(); ++at) {
    if (args.Taken(at) || args[at] == "--drives") continue;
    const std::string upper = UpperCase(args[at]);
    const char letter = DosLetter(args[at], upper, options);
    if (letter == 0 || !CheckDosValue(letter, upper.substr(3), args[at], options)) return;
  }
}

}  // namespace

Options ParseCommandLine(int argc, const char* const* argv) {
  Options options;
  Arguments args(argc, argv);
  for (const Stage stage : {Stage::Subst, Stage::Filters, Stage::Answer, Stage::Speed,
                            Stage::Screen, Stage::Open, Stage::Information, Stage::Reclaim}) {
    if (stage == Stage::Information) {
      FindRequest(args, options);
      // The answer ends the program: what follows is never read.
      if (options.request == Request::Help || options.request == Request::Version) return options;
      continue;
    }
    TakeStage(args, stage, options);
    if (!options.problem && stage == Stage::Filters) CheckSizeRange(options);
    if (options.problem) return options;
  }
  if (options.request == Request::Drives)
    CheckDosOptionsBesideDrives(args, options);
  else
    ReadDosOptions(args, options);
  return options;
}

}  // namespace app

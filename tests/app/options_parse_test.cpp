// The command line read into its value: which argument becomes which field,
// which value an option takes, which problem is the one kept; and reading is
// free of effects.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/run_testing.h"
#include "scan/filters.h"
#include "scan/mask.h"
#include "tests/harness/harness.h"

namespace {

using app::Options, app::Problem, app::Request, app::Stage;

// The argv array holds pointers borrowed from args and is gone when the function returns. No null
// pointer follows the last argument, so the count alone tells the parser where to stop.
Options Parse(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"zuk"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  return app::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Feeds only the failure message; the comparison itself uses the equality of Options, so a field
// left out here is still compared. An unset size prints as 0 and an unset text as "-".
std::string Describe(const Options& o) {
  std::ostringstream text;
  for (const auto& s : o.substitutions) text << "subst " << s.drive << " " << s.directory << "; ";
  for (const auto& e : o.excludes) text << "exclude " << e << "; ";
  // Choices print as numbers: -1 stands for a format or order that was not given, and an answer of
  // 'W' shows as 87.
  text << "min " << o.minSize.value_or(0) << " max " << o.maxSize.value_or(0) << " format "
       << (o.reportFormat ? static_cast<int>(*o.reportFormat) : -1) << " order "
       << (o.order ? static_cast<int>(*o.order) : -1) << " answer " << static_cast<int>(o.answer)
       << " " << o.answerOption << " jobs " << o.jobs << " cache " << o.cache.value_or("-")
       << " wide " << o.wide << " open " << o.open.value_or("-") << " request "
       << static_cast<int>(o.request) << " trash " << o.trash << " link "
       << static_cast<int>(o.link) << "; ";
  for (const auto& p : o.protect) text << "protect " << p << "; ";
  text << "drives " << o.driveList.value_or("-") << " (" << o.driveArgument << ") alias " << o.alias
       << " mask " << o.mask.value_or("-");
  if (o.output)
    text << " output " << o.output->name << "|" << o.output->typed << "|" << o.output->argument;
  if (o.problem)
    text << " problem " << static_cast<int>(o.problem->stage) << " '" << o.problem->argument << "' "
         << o.problem->message << (o.problem->usage ? " (usage)" : "");
  return text.str();
}

// The function sets only the fields the arguments should change. A field it does not name is
// thereby expected to keep its default, which is how a case also states what was not read.
struct Case {
  std::vector<std::string> args;
  std::function<void(Options&)> expect;  // from Options{}
};

std::string Printable(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += arg + " ";
  return text;
}

// For problems whose message already names the option: argument and usage keep their defaults.
Problem LongProblem(Stage stage, std::string message) {
  return Problem{.stage = stage, .message = std::move(message)};
}

// For an argument refused together with the usage screen. The argument is kept exactly as typed,
// and the message may be empty. The parameters come in the other order than the fields, where
// message precedes argument.
Problem Usage(std::string argument, std::string message = "") {
  return Problem{Stage::Dos, std::move(message), std::move(argument), true};
}

// Built on the first call and shared by both tests: the first uses arguments and expectations, the
// second only the arguments.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // --subst: every form, the letters in any case, the order kept.
      {{"/d=c", "--subst", "c:", "/a", "/m=alias", "--subst=E", "/b", "--subst", "d", "/c", "/l=x"},
       [](Options& o) {
         // Drives are counted from A: as 0, so "c:" gives 2, "E" gives 4 and "d" gives 3. The
         // colon may be left out.
         o.substitutions = {{2, "/a"}, {4, "/b"}, {3, "/c"}};
         o.driveList = "C";
         o.driveArgument = "/d=c";
         o.alias = true;
         o.output = app::Output{"X", "x", "/l=x"};
       }},
      {{"--subst", "B", "/a"},
       [](Options& o) {
         // With the letter refused, the directory after it is not stored and "/a" raises no
         // problem of its own.
         o.problem = LongProblem(Stage::Subst, "--subst: 'B' is not a drive letter from C: to Z:");
       }},
      {{"--subst", "A:", "/a"},
       [](Options& o) {
         o.problem = LongProblem(Stage::Subst, "--subst: 'A:' is not a drive letter from C: to Z:");
       }},
      {{"--subst", "CD:", "/a"},
       [](Options& o) {
         o.problem =
             LongProblem(Stage::Subst, "--subst: 'CD:' is not a drive letter from C: to Z:");
       }},
      {{"--subst=1:", "/a"},
       [](Options& o) {
         o.problem = LongProblem(Stage::Subst, "--subst: '1:' is not a drive letter from C: to Z:");
       }},
      {{"--subst", "D:", "/a", "--subst", "d", "/b"},
       [](Options& o) {
         // The first directory for D: stays and the second is dropped. The message shows the
         // letter in upper case although the repeat was typed as "d".
         o.substitutions = {{3, "/a"}};
         o.problem = LongProblem(Stage::Subst, "--subst D: the drive is given twice");
       }},
      {{"--subst"},
       [](Options& o) {
         o.problem = LongProblem(
             Stage::Subst,
             "--subst needs a drive letter and a directory, as in: --subst D: /home/me");
       }},
      {{"--min-size=1", "--subst", "D:"},
       [](Options& o) {
         // The valid --min-size=1 stands first on the line, yet minSize is expected to stay unset:
         // the --subst problem keeps the filters from being read.
         o.problem = LongProblem(
             Stage::Subst,
             "--subst needs a drive letter and a directory, as in: --subst D: /home/me");
       }},
      // Names in any case where the option allows it; an "=" where it takes none
      // makes another argument.
      {{"--Report-Format", "JSON", "--EXCLUDE=x", "--WIDE", "--Order=Wasted"},
       [](Options& o) {
         o.reportFormat = report::Format::Json;
         o.excludes = {"x"};
         o.wide = true;
         o.order = dups::GroupOrder::Wasted;
       }},
      {{"--Subst", "C:", "/a"}, [](Options& o) { o.problem = Usage("--Subst"); }},
      {{"--wide=1"}, [](Options& o) { o.problem = Usage("--wide=1"); }},
      {{"--help=1"}, [](Options& o) { o.problem = Usage("--help=1"); }},
      {{"--trash="},
       [](Options& o) {
         // An "=" with nothing after it already counts as a value. Unlike --wide=1 above, the
         // option is still recognised, so the problem names it without the usage screen.
         o.problem = LongProblem(Stage::Reclaim, "--trash takes no value, as in: --trash");
       }},
      // A separate value is the next argument that no earlier kind took.
      {{"--exclude", "--subst", "D:", "/a"},
       [](Options& o) {
         // --subst is read first and takes "D:" and "/a", which leaves nothing behind --exclude.
         // The substitution is kept beside the later problem.
         o.substitutions = {{3, "/a"}};
         o.problem =
             LongProblem(Stage::Filters, "--exclude needs a value, as in --exclude='*.tmp'");
       }},
      {{"--min-size", "--max-size=1"},
       [](Options& o) {
         // Both options are filters, so --max-size=1 is not yet taken when --min-size looks for
         // its value. Leading dashes do not stop it from being used as one, and maxSize stays
         // unset.
         o.problem = LongProblem(Stage::Filters,
                                 "--min-size \"--max-size=1\": needs a size in bytes, or a whole "
                                 "number with K, M, G or T (as 4096 or 10M)");
       }},
      {{"--open", "--wide"},
       [](Options& o) {
         // --wide belongs to an earlier kind, so it is set and gone from the line before --open
         // looks for a value.
         o.wide = true;
         o.problem = LongProblem(Stage::Open, "--open needs a report, as in --open=dupes.json");
       }},
      {{"--open", "", "/l=x"},
       [](Options& o) {
         // An empty argument is still an argument: open holds an empty string, which differs from
         // unset, and no problem arises.
         o.open = "";
         o.output = app::Output{"X", "x", "/l=x"};
       }},
      {{"--jobs", "--overwrite", "2"},
       [](Options& o) {
         // --overwrite is taken before the speed options are read, so the next argument left for
         // --jobs is "2". The values already read stay in place although the line then fails for
         // want of /l=.
         o.answer = 'W';
         o.answerOption = "--overwrite";
         o.jobs = 2;
         o.problem =
             Problem{Stage::Dos, "answers the question of an unattended run: give /l=FILE with it",
                     "--overwrite"};
       }},
      {{"--jobs", "2", "--cache", "/l=x"},
       [](Options& o) {
         // --cache can stand without a value. Here it leaves /l=x for the output file and becomes
         // an empty string, which is not the same as unset.
         o.jobs = 2;
         o.cache = "";
         o.output = app::Output{"X", "x", "/l=x"};
       }},
      {{"--cache", "hashes.db"}, [](Options& o) { o.cache = "hashes.db"; }},
      {{"--protect", "--help"}, [](Options& o) { o.request = Request::Help; }},
      {{"--drives", "--protect", "--drives", "--link", "dedupe"},
       [](Options& o) {
         // The first --drives is the request. The second is still on the line when the reclaiming
         // options are read, so --protect takes it as its directory.
         o.request = Request::Drives;
         o.protect = {"--drives"};
         o.link = app::LinkKind::Dedupe;
       }},
      {{"--protect"},
       [](Options& o) { o.problem = LongProblem(Stage::Reclaim, "--protect: a value is needed"); }},
      // Which of a repeated option counts.
      {{"--min-size=1", "--min-size=2", "--report-format=csv", "--report-format=json", "--open=a",
        "--open=b"},
       [](Options& o) {
         // For these options the first occurrence counts; the case below has options where the
         // last one does.
         o.minSize = 1;
         o.reportFormat = report::Format::Csv;
         o.open = "a";
       }},
      {{"--jobs=2", "--jobs=3", "--cache=a", "--cache", "--link=reflink", "--link=hardlink",
        "--trash", "--trash"},
       [](Options& o) {
         // The last --jobs wins, and a later bare --cache replaces "a" with the empty value. link
         // is not set here, so the two --link options must end at the default kind.
         o.jobs = 3;
         o.cache = "";
         o.trash = true;
       }},
      // Of one kind the first problem on the line, the size range once all are read.
      {{"--max-size=1", "--min-size=2", "--exclude=/"},
       [](Options& o) {
         o.maxSize = 1;
         o.minSize = 2;
         o.problem = LongProblem(
             Stage::Filters,
             "--exclude \"/\": needs a glob to match names or paths below the drive root");
       }},
      {{"--max-size=1", "--min-size=2"},
       [](Options& o) {
         o.maxSize = 1;
         o.minSize = 2;
         o.problem = LongProblem(Stage::Filters,
                                 "--min-size is larger than --max-size: no file would be left");
       }},
      {{"--append", "--overwrite"},
       [](Options& o) {
         // The first answer is kept, and the message names the second option as the one that
         // contradicts it.
         o.answer = 'A';
         o.answerOption = "--append";
         o.problem = LongProblem(Stage::Answer,
                                 "'--overwrite': --append and --overwrite: give only one of them");
       }},
      // The /X= options: the first of a letter, values upper-cased, the name as typed.
      {{"/D=cd", "/d=e", "/m=Alias", "/M=name", "/f=read*.*", "/l=Out.Log", "/L=other"},
       [](Options& o) {
         // Only the copies meant for matching are upper-cased: driveArgument keeps "/D=cd", and
         // the output holds "OUT.LOG" beside the typed "Out.Log". The later /d=e, /M=name and
         // /L=other change nothing.
         o.driveList = "CD";
         o.driveArgument = "/D=cd";
         o.alias = true;
         o.mask = "READ*.*";
         o.output = app::Output{"OUT.LOG", "Out.Log", "/l=Out.Log"};
       }},
      {{"/m=name", "/m"},
       [](Options& o) { o.problem = Usage("/m", "Syntax error in '/m=' option."); }},
      {{"/f=a+b.txt", "/x=1"},
       [](Options& o) { o.problem = Usage("/f=a+b.txt", "Bad filename mask in '/f=' option."); }},
      {{"/", "/x=1"}, [](Options& o) { o.problem = Usage("/"); }},
      {{"--overwrite", "--overwrite"},
       [](Options& o) {
         // Giving the same answer twice is no contradiction; what remains wrong is the missing
         // /l=.
         o.answer = 'W';
         o.answerOption = "--overwrite";
         o.problem =
             Problem{Stage::Dos, "answers the question of an unattended run: give /l=FILE with it",
                     "--overwrite"};
       }},
      // Beside --drives every /m= and /f= is checked, and nothing else is read.
      {{"/m=name", "/m=fast", "--drives"},
       [](Options& o) {
         // The first /m= is good, so only a check of each one finds /m=fast. Without --drives the
         // same pair is accepted, as a case below shows.
         o.request = Request::Drives;
         o.problem = Usage("/m=fast", "Syntax error in '/m=' option.");
       }},
      {{"--drives", "/d=cd", "/l=x", "--append"},
       [](Options& o) {
         // driveList and output stay unset although /d= and /l= are on the line, and --append
         // without a run to answer for is no problem here.
         o.request = Request::Drives;
         o.answer = 'A';
         o.answerOption = "--append";
       }},
      {{"/m=name", "/m=fast"}, [](Options&) {}},
      // --help and --version: the first of them, nothing after them read.
      {{"--version", "--help", "/x=1", "--protect"},
       [](Options& o) { o.request = Request::Version; }},
      {{"-h", "--drives"}, [](Options& o) { o.request = Request::Help; }},
      {{"/x=1", "--drives", "--help"},
       [](Options& o) {
         // Once --drives is the request, --help is only a leftover argument. /x=1 stands before it
         // and is therefore the one reported.
         o.request = Request::Drives;
         o.problem = Usage("/x=1");
       }},
  };
  return cases;
}

TEST(ParseCommandLine, EachArgumentBecomesItsField) {
  for (const Case& c : Cases()) {
    // A fresh value for each case, so nothing carries over from the case before.
    Options expected;
    c.expect(expected);
    const Options parsed = Parse(c.args);
    EXPECT_EQ(parsed, expected) << Printable(c.args) << "\n  got:      " << Describe(parsed)
                                << "\n  expected: " << Describe(expected);
  }
}

// Reading twice gives the same value, and neither the arguments nor the state
// the options set later (mask, filters, cache) change.
TEST(ParseCommandLine, ReadingHasNoEffect) {
  harness::ScreenCatalog catalog;
  std::vector<std::vector<std::string>> lines;
  for (const Case& c : Cases()) lines.push_back(c.args);
  // One more line that gives the mask, a filter, the cache and other options together without a
  // problem, so the reading gets through all of them. The checks after the loop would show a mask
  // or an exclude that leaked out.
  lines.push_back({"/f=x*.*", "--exclude=*.tmp", "--min-size=1", "--cache=/tmp/h.db", "--jobs=1",
                   "--report-format=csv", "--order=wasted", "--trash", "--wide", "/l=x"});
  app::StartAsANewProcess();
  for (const auto& args : lines) {
    // The strings are copied because argv needs writable characters. All of them must be in place
    // before their addresses are taken: a vector that grows moves its strings and would leave the
    // pointers dangling.
    std::vector<std::string> text{"zuk"};
    text.insert(text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : text) argv.push_back(arg.data());
    // The second reading follows directly with the same array, so a trace left by the first that
    // influenced parsing would make the two values differ.
    const Options first = app::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    const Options second = app::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(first, second) << Printable(args);
    // Starts at 1 because text[0] is the program name, which args does not have; hence args[i -
    // 1]. The first check compares addresses, since EXPECT_EQ does not look at the text behind two
    // char pointers, and the second compares the characters.
    for (size_t i = 1; i < text.size(); ++i) {
      EXPECT_EQ(argv[i], text[i].data()) << Printable(args);
      EXPECT_EQ(text[i], args[i - 1]) << Printable(args);
    }
  }
  // The state after every line was read, among them lines with /f= and --exclude: the mask still
  // matches everything.
  EXPECT_EQ(catalog.Mask.ScanMask, "*.*");
  EXPECT_FALSE(scan::ExcludesGiven(catalog.filters));
  // The report format and the hash cache live in the run's state, which the
  // parse is not given.
}

}  // namespace

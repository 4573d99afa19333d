// The manual page and the README tell what --help prints, and the manual page
// tells which keys are never signals and how to stop the program from outside.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/harness/harness.h"
#include "ui/help_text.h"

namespace {

std::string SourceFile(const std::string& rel) {
  const auto root = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
  std::ifstream in(root / rel);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// groff writes "-" in option names as "\-".
std::string Unescaped(std::string text) {
  for (size_t at; (at = text.find("\\-")) != std::string::npos;) text.erase(at, 1);
  return text;
}

TEST(Manual, EveryLongOptionOfTheHelpIsDocumented) {
  const std::string help = harness::RunInProcess({"--help"}, {}).out;
  std::set<std::string> options;
  static const std::regex option("(^|\\s)(--[a-z][a-z-]*)");
  for (auto it = std::sregex_iterator(help.begin(), help.end(), option);
       it != std::sregex_iterator(); ++it)
    options.insert((*it)[2]);
  ASSERT_TRUE(options.count("--drives")) << help;
  const std::string manual = Unescaped(SourceFile("doc/zuk.1"));
  const std::string readme = SourceFile("README.md");
  ASSERT_FALSE(manual.empty());
  for (const std::string& name : options) {
    EXPECT_NE(manual.find(name), std::string::npos) << name << " is not in doc/zuk.1";
    EXPECT_NE(readme.find("`" + name), std::string::npos) << name << " is not in README.md";
  }
  // The F1 help tells every option beyond the original's but the two that only print.
  std::string screenHelp;
  for (std::string_view line : ui::HelpText()) screenHelp.append(line).append("\n");
  for (const std::string& name : options) {
    if (name == "--help" || name == "--version") continue;
    EXPECT_NE(screenHelp.find(name), std::string::npos) << name << " is not in the F1 help";
  }
}

TEST(Manual, KeysThatAreNeverSignalsAndHowToStopTheProgram) {
  const std::string manual = Unescaped(SourceFile("doc/zuk.1"));
  for (const char* text : {"Ctrl-C, Ctrl-Z and Ctrl-\\e are keys, not signals", ".SH SIGNALS",
                           "SIGTERM", "SIGHUP", "128 plus the"})
    EXPECT_NE(manual.find(text), std::string::npos) << text;
}

}  // namespace

// --open=FILE: a JSON report's groups in the list without a scan. Each command
// checks the files against the report before touching them; a damaged or
// foreign report is refused before the screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "platform/winkit.h"
#include "tests/harness/harness.h"
#include "ui/screen.h"

namespace {

using harness::RunResult;

constexpr uint16_t kF5 = 0x3F00, kF8 = 0x4200, kF10 = 0x4400, kEsc = 27;
constexpr int64_t kTime = 1'700'000'000;

// Three copies of one content, and a JSON report of them written by the program.
struct Reported {
  harness::TempTree tree;
  std::string report, first;  // the report file; the host path of its first file

  explicit Reported(const std::vector<std::string>& more = {}) {
    for (const char* dir : {"A", "B", "C"})
      tree.File(std::string(dir) + "/x.dat", "same bytes", kTime);
    std::vector<std::string> args{"--subst",
                                  "C:",
                                  tree.path(),
                                  "/m=alias",
                                  "--report-format=json",
                                  "/l=" + tree.Abs("rep.json")};
    args.insert(args.end(), more.begin(), more.end());
    const RunResult run = harness::RunBinary(args, "", tree.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    report = tree.Read("rep.json");
    const std::string key = "\"path\":\"";
    const size_t at = report.find(key) + key.size();
    first = report.substr(at, report.find('"', at) - at);
  }
  std::vector<std::string> Open() const {
    return {"--subst", "C:", tree.path(), "--open=" + tree.Abs("rep.json")};
  }
};

std::string Trimmed(std::string text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

struct Seen {
  std::string title, message, error, row0;
};

std::vector<Seen> RunKeys(const std::vector<std::string>& args, std::vector<uint16_t> keys) {
  std::vector<Seen> seen;
  harness::RunInProcess(args, keys, [&](size_t) {
    Seen s{harness::Row(0), Trimmed(harness::Span(6, 1, 78)), "",
           Trimmed(harness::Span(8, 27, 52))};
    if (platform::WinVisible(ui::Screen.ErrorBox)) s.error = Trimmed(harness::Span(12, 10, 60));
    seen.push_back(s);
  });
  return seen;
}

uint64_t Inode(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(Review, TheListComesFromTheReportAndSaysSo) {
  Reported r;
  const size_t at = r.report.find("\"created\":\"") + 11;
  const std::string created = r.report.substr(at, r.report.find('"', at) - at);
  const auto seen = RunKeys(r.Open(), {kEsc});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].title.find("MERIDOX - V1.50 - REPORT OF " + created), std::string::npos)
      << seen[0].title;
  EXPECT_EQ(seen[0].message, "List from the report of " + created + ".  F5 scans afresh");
  EXPECT_EQ(seen[0].row0.substr(0, 5), "x.dat") << seen[0].row0;
}

}  // namespace

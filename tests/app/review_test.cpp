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

#include "console/screen.h"
#include "console/winkit.h"
#include "tests/harness/harness.h"
#include "ui/screen.h"

namespace {

using harness::RunResult;

constexpr uint16_t kF5 = 0x3F00, kF6 = 0x4000, kF7 = 0x4100, kF8 = 0x4200, kF10 = 0x4400,
                   kDown = 0x5000, kEsc = 27;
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
    const size_t at = report.find(key, report.find("\"files\":[")) + key.size();
    first = report.substr(at, report.find('"', at) - at);
  }
  std::vector<std::string> Open() const {
    return {"--subst", "C:", tree.path(), "--open=" + tree.Abs("rep.json")};
  }
};

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

struct Seen {
  std::string title, message, error, row0, mode;
};

std::vector<Seen> RunKeys(const std::vector<std::string>& args, const std::vector<uint16_t>& keys) {
  std::vector<Seen> seen;
  harness::RunInProcess(args, keys, [&](size_t) {
    Seen s{harness::Row(0), Trimmed(harness::Span(6, 1, 78)), "", Trimmed(harness::Span(8, 27, 52)),
           harness::Span(4, 68, 5)};
    if (console::WinVisible(ui::Screen.ErrorBox)) s.error = Trimmed(harness::Span(12, 10, 60));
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
  EXPECT_EQ(seen[0].mode, "ALIAS");
}

// Same length, other bytes, the modification time put back: only the change
// time tells.
void Rewrite(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("diff bytes", f);
  std::fclose(f);
  const struct timespec times[2] = {{kTime, 0}, {kTime, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The same bytes under the same name and time, but another file.
void Replace(const std::string& path) {
  const std::string other = path + ".new";
  FILE* f = std::fopen(other.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("same bytes", f);
  std::fclose(f);
  const struct timespec times[2] = {{kTime, 0}, {kTime, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
  ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
}

// What was done to the report's first file after the report was written, and
// what each command then says of it.
struct Stale {
  const char* name;
  void (*change)(const std::string& path);
};
const Stale kStale[] = {
    {"changed", Rewrite},
    {"removed", [](const std::string& path) { ASSERT_EQ(unlink(path.c_str()), 0); }},
    {"replaced", Replace},
    {"renamed",
     [](const std::string& path) {
       ASSERT_EQ(std::rename(path.c_str(), (path + ".old").c_str()), 0);
     }},
};

// The file stands as the change left it: its bytes where it is now.
std::string Left(const std::string& path, const char* name) {
  const std::string now = std::string(name) == "renamed" ? path + ".old" : path;
  FILE* f = std::fopen(now.c_str(), "rb");
  if (f == nullptr) return "(gone)";
  char buffer[32] = {};
  const size_t n = std::fread(buffer, 1, sizeof buffer, f);
  std::fclose(f);
  return std::string(buffer, n);
}

TEST(Review, EveryCommandRefusesAFileThatIsNoLongerTheReportedOne) {
  // The keys act on the first line of the list; what the screen then says, by
  // whether the name still leads to a file.
  struct Command {
    const char* name;
    std::vector<uint16_t> keys;
    const char *there, *gone;
  } commands[] = {
      {"F8", {kF8, 'Y'}, "File has changed since the scan", "File does not exist"},
      {"T F8", {'T', kF8, 'Y'}, "", ""},
      {"T L", {'T', 'L', 'Y'}, "Linked 0, skipped 1: 1 changed", "Linked 0, skipped 1: 1 changed"},
      {"F10",
       {kF10, kEsc},
       "The viewer couldn't open that file",
       "The viewer couldn't open that file"},
      {"F6 F7",
       {kF6, kDown, kF7},
       "Cannot open marked file.  Compare aborted",
       "Cannot open marked file.  Compare aborted"},
  };
  for (const Stale& stale : kStale) {
    const bool gone = std::string(stale.name) == "removed" || std::string(stale.name) == "renamed";
    for (const Command& command : commands) {
      Reported r;
      stale.change(r.first);
      const std::string before = Left(r.first, stale.name);
      std::vector<uint16_t> keys = command.keys;
      keys.push_back(kEsc);
      const auto seen = RunKeys(r.Open(), keys);
      std::string said;
      for (const Seen& s : seen) said += "[" + s.message + "|" + s.error + "]";
      const std::string expected = gone ? command.gone : command.there;
      EXPECT_NE(said.find(expected), std::string::npos)
          << stale.name << " " << command.name << said;
      EXPECT_EQ(Left(r.first, stale.name), before) << stale.name << " " << command.name;
      // The other two copies are untouched.
      int others = 0;
      for (const char* dir : {"A", "B", "C"}) {
        const std::string path = r.tree.Abs(std::string(dir) + "/x.dat");
        if (path != r.first && r.tree.Read(std::string(dir) + "/x.dat") == "same bytes") ++others;
      }
      EXPECT_EQ(others, 2) << stale.name << " " << command.name;
    }
  }
}

// Nothing changed since the report: F8 deletes, L links, as after a scan.
TEST(Review, AnUnchangedReportIsActedOn) {
  Reported r;
  RunKeys(r.Open(), {kF8, 'Y', 'T', 'L', 'Y', kEsc});
  std::vector<uint64_t> inodes;
  for (const char* dir : {"A", "B", "C"}) {
    const std::string rel = std::string(dir) + "/x.dat";
    if (!r.tree.Exists(rel)) continue;
    EXPECT_EQ(r.tree.Read(rel), "same bytes");
    inodes.push_back(Inode(r.tree.Abs(rel)));
  }
  EXPECT_FALSE(r.tree.Exists(r.first.substr(r.tree.path().size() + 1))) << "F8 deleted it";
  ASSERT_EQ(inodes.size(), 2u);
  EXPECT_EQ(inodes[0], inodes[1]) << "L made the two left one file";
}

// A file that is not a whole report of ZUK's is refused before the screen, with
// one line naming it and what is wrong, and exit code 1.
TEST(Review, ADamagedOrForeignReportIsRefused) {
  Reported r;
  harness::TempTree other;
  std::string old = r.report;
  for (const char* field : {"\"ctime\":", "\"mtime_ns\":"})
    for (size_t at; (at = old.find(field)) != std::string::npos;)
      old.erase(at - 1, old.find_first_of(",}", at) - at + 1);
  const std::string doc = r.report.substr(0, r.report.size() - 1);
  // One file given twice in its group: deleting "a copy" of it would leave none.
  std::string twice = r.report;
  const size_t from = twice.find("\"files\":[") + 9;
  const std::string entry = twice.substr(from, twice.find('}', from) - from + 1);
  twice.insert(from, entry + ",");
  struct Case {
    const char* name;
    std::string contents, suffix;
    std::vector<std::string> map;  // the drives of the run
    std::string reason;
  } cases[] = {
      {"cut short", doc.substr(0, doc.size() / 2) + "\n", "", {}, "line 1 is not valid JSON"},
      {"foreign",
       "{\"name\":\"x\",\"groups\":[]}\n",
       "",
       {},
       "line 1: it is not a report of ZUK's (no \"zuk\" member)"},
      {"empty", "", "", {}, "holds no report"},
      {"older",
       old,
       "",
       {},
       "line 1: a file of group 1 has no \"ctime\": the report was written by an older ZUK, "
       "and a review needs the exact times (write it again)"},
      {"no such line", r.report, ":5", {}, "has no line 5 (it has 1)"},
      {"a file twice", twice, "", {}, ""},
      {"a file on no drive", r.report, "", {"--subst", "C:", other.path()}, ""},
  };
  for (const Case& c : cases) {
    const std::string file = r.tree.Abs(std::string("bad-") + c.name + ".json");
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(c.contents.c_str(), f);
    std::fclose(f);
    std::vector<std::string> args =
        c.map.empty() ? std::vector<std::string>{"--subst", "C:", r.tree.path()} : c.map;
    args.push_back("--open=" + file + c.suffix);
    const RunResult run = harness::RunBinary(args, "");
    EXPECT_EQ(run.exitCode, 1) << c.name;
    const std::string reason = !c.reason.empty() ? c.reason
                               : c.contents == twice
                                   ? r.first + " is listed twice"
                                   : r.first + " is on no drive (map its directory with --subst)";
    EXPECT_EQ(run.err, "zuk: --open=" + file + ": " + reason + "\n") << c.name;
    EXPECT_EQ(run.out, "") << c.name << ": no screen";
  }
}

// A report edited to put two contents in one group: F8 compares a file with the
// copy it leaves before it goes, so neither content loses its last copy.
TEST(Review, F8ComparesTheBytesTheReportSaysAreEqual) {
  harness::TempTree tree;
  for (const char* dir : {"A", "B"}) {
    tree.File(std::string(dir) + "/x.dat", "same bytes", kTime);
    tree.File(std::string(dir) + "/y.dat", "diff bytes", kTime);
  }
  const RunResult run = harness::RunBinary({"--subst", "C:", tree.path(), "/m=alias",
                                            "--report-format=json", "/l=" + tree.Abs("rep.json")},
                                           "", tree.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::string report = tree.Read("rep.json");
  const std::string seam = "]},{\"group\":2,\"size\":10,\"files\":[";
  const size_t at = report.find(seam);
  ASSERT_NE(at, std::string::npos) << report;
  report.replace(at, seam.size(), ",");
  FILE* f = std::fopen(tree.Abs("rep.json").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs(report.c_str(), f);
  std::fclose(f);
  // Lines 2 and 3 are the second content's two files: both tagged, then F8.
  RunKeys({"--subst", "C:", tree.path(), "--open=" + tree.Abs("rep.json")},
          {kDown, kDown, 'T', kDown, 'T', kF8, 'Y', kEsc});
  int x = 0, y = 0;
  for (const char* dir : {"A", "B"}) {
    x += tree.Exists(std::string(dir) + "/x.dat");
    y += tree.Exists(std::string(dir) + "/y.dat");
  }
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 2);
}

// F5 leaves the report: the drives are scanned as they are now.
TEST(Review, F5ScansAfresh) {
  Reported r;
  ASSERT_EQ(unlink(r.first.c_str()), 0);
  std::vector<std::string> lines;
  harness::RunInProcess(r.Open(), {kF5, kEsc}, [&](size_t) {
    std::string shown;
    for (int row = 8; row < 12; ++row) shown += Trimmed(harness::Span(row, 28, 5)) + ";";
    lines.push_back(harness::Row(0).find("REPORT OF") == std::string::npos ? shown
                                                                           : "report " + shown);
  });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "report x.dat;x.dat;x.dat;;");
  EXPECT_EQ(lines[1], "x.dat;x.dat;;;");
}

// A file of several nights: the last by default, line N with :N.
TEST(Review, ALineOfTheFileIsPicked) {
  Reported r;
  ASSERT_EQ(unlink(r.first.c_str()), 0);
  const RunResult run =
      harness::RunBinary({"--subst", "C:", r.tree.path(), "/m=alias", "--report-format=json",
                          "--append", "/l=" + r.tree.Abs("rep.json")},
                         "", r.tree.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  struct Case {
    std::string suffix, rows;
  } cases[] = {{"", "x.dat;x.dat;;"}, {":2", "x.dat;x.dat;;"}, {":1", "x.dat;x.dat;x.dat;"}};
  for (const Case& c : cases) {
    std::string shown;
    harness::RunInProcess(
        {"--subst", "C:", r.tree.path(), "--open=" + r.tree.Abs("rep.json") + c.suffix}, {kEsc},
        [&](size_t) {
          for (int row = 8; row < 11; ++row) shown += Trimmed(harness::Span(row, 28, 5)) + ";";
        });
    EXPECT_EQ(shown, c.rows) << c.suffix;
  }
}

}  // namespace

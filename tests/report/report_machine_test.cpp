// The report as CSV and JSON Lines: parsed back by a real parser and checked
// against the files on disk (names with a line break, a quote, a comma and bytes
// that are not UTF-8), appends, the text report untouched by the option, and the
// same files read by jq and Python's csv module.
#include "report/report_machine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "scan/run_flags.h"
#include "tests/fileops/session.h"

namespace {

using Json = nlohmann::json;
using zuktest::Session;

// Names that break naive writers; each is a duplicate (same name, same bytes).
const std::vector<std::string> kHostileNames = {"line\nbreak.txt",
                                                "a \"quoted\" name",
                                                "comma,separated.csv",
                                                "not utf8 \xFF\xFE.bin",
                                                "caf\xC3\xA9 \xE6\x97\xA5.txt",
                                                "cr\rtab\t.txt",
                                                "back\\slash.txt"};

// Each name gets two copies with equal bytes, so it forms one pair in NAME and in ALIAS mode
// alike. The name is part of the content to keep different names from merging into one ALIAS
// group. The two directories carry different times, so a row showing its twin's time is caught.
void HostileTree(harness::TempTree& tree) {
  for (const std::string& name : kHostileNames) {
    tree.File("ONE/" + name, "same " + name, 1'000'000'000);
    tree.File("TWO/" + name, "same " + name, 1'600'000'000);
  }
}

// Collects the report in memory from the current Session's catalog, so the calling test must keep
// its Session alive. With addingToData the writer is told that its target already holds data,
// which makes the CSV form leave out its heading record.
std::string Capture(report::Format format, bool addingToData = false) {
  std::string out;
  EXPECT_TRUE(report::WriteMachineReport(
      Session::Current().catalog, format,
      [&out](std::string_view piece) {
        out += piece;
        return true;
      },
      addingToData));
  return out;
}

// Each character adds 6 bits, and a byte is taken from the top of the pending bits once there are
// 8. "QUI=" gives 6, then 12 bits (byte 0x41, 4 left), then 10 (byte 0x42, 2 left); the "=" ends
// the loop and the 2 padding bits are dropped.
std::string DecodeBase64(const std::string& text) {
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    const size_t value = digits.find(c);
    EXPECT_NE(value, std::string::npos) << text;
    // Bits already used are not masked off: they move up and out of the unsigned value, and at
    // most 12 pending bits are needed at a time.
    bits = bits << 6 | static_cast<uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

// The exact bytes of a name field: from its "_bytes" sibling when there is one.
std::string NameBytes(const Json& object, const std::string& key) {
  // The repaired text no longer names the file on disk, so callers that go on to lstat the path
  // need the decoded bytes.
  if (object.contains(key + "_bytes")) {
    EXPECT_NE(object[key].get<std::string>().find("\xEF\xBF\xBD"), std::string::npos)
        << "a repaired name shows U+FFFD";
    return DecodeBase64(object[key + "_bytes"].get<std::string>());
  }
  return object[key].get<std::string>();
}

// Seconds since the epoch of "YYYY-MM-DDTHH:MM:SS+HH:MM".
int64_t IsoSeconds(const std::string& text) {
  // regex_match covers the whole text, so trailing characters fail, and so does a "Z" in place of
  // a numeric offset.
  static const std::regex iso(R"((\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)([+-])(\d\d):(\d\d))");
  std::smatch m;
  EXPECT_TRUE(std::regex_match(text, m, iso)) << text;
  // A failed match leaves no groups; stoi on their empty text would throw and hide the message
  // above.
  if (m.empty()) return -1;
  std::tm tm{};
  tm.tm_year = std::stoi(m[1]) - 1900;
  tm.tm_mon = std::stoi(m[2]) - 1;
  tm.tm_mday = std::stoi(m[3]);
  tm.tm_hour = std::stoi(m[4]);
  tm.tm_min = std::stoi(m[5]);
  tm.tm_sec = std::stoi(m[6]);
  // Zones east of UTC count as positive, and the sign applies to hours and minutes together:
  // "-03:30" is -12600.
  const int64_t offset = (std::stoi(m[8]) * 3600 + std::stoi(m[9]) * 60) * (m[7] == "-" ? -1 : 1);
  // timegm reads the fields as UTC, where mktime would bring in the machine's own zone.
  // "2001-09-09T03:46:40+02:00" first gives 1000007200, and taking off 7200 leaves 1000000000.
  return static_cast<int64_t>(timegm(&tm)) - offset;
}

// Does not follow a symbolic link. The result starts zeroed, so after a failed call the caller
// compares against zeros, not leftover memory.
struct stat Lstat(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Checks one file object against the file on disk; returns its host path.
std::string CheckFile(const Json& file, const harness::TempTree& tree) {
  std::string path = NameBytes(file, "path");
  const std::string drivePath = NameBytes(file, "drive_path");
  // rfind with position 0 can match at the start only, which makes this a prefix test.
  EXPECT_EQ(path.rfind(tree.path() + "/", 0), 0u) << path;
  std::string below = path.substr(tree.path().size() + 1);
  std::string expectedDrive = "C:\\" + below;
  // "C:\" takes three characters, so a slash at index i below the root stands at 3 + i here.
  // "ONE/back\slash.txt" has its slash at 3 and becomes "C:\ONE\back\slash.txt": the backslash in
  // the name itself stays as it is, unlike in the text report.
  for (size_t slash = 0; (slash = below.find('/', slash)) != std::string::npos; ++slash)
    expectedDrive[3 + slash] = '\\';
  EXPECT_EQ(drivePath, expectedDrive);
  const struct stat st = Lstat(path);
  EXPECT_EQ(file["size"].get<uint64_t>(), uint64_t(st.st_size));
  EXPECT_EQ(file["inode"].get<uint64_t>(), uint64_t(st.st_ino));
  EXPECT_EQ(file["device"].get<uint64_t>(), uint64_t(st.st_dev));
  EXPECT_EQ(file["links"].get<uint64_t>(), uint64_t(st.st_nlink));
  EXPECT_EQ(IsoSeconds(file["mtime"].get<std::string>()), int64_t(st.st_mtime));
  return path;
}

// RFC 4180 as a strict reader takes it: quoted fields with doubled quotes, CR LF
// between records.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  // Starts with one open record; each CR LF closes the field and the record and opens the next, so
  // well-formed text ends with an empty record that is dropped at the end. Empty text gives no
  // records at all.
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  // quoted means the reader is inside quotes; wasQuoted means the current field had quotes, so
  // after the closing one just a comma or CR LF may follow.
  bool quoted = false, wasQuoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        // A doubled quote stands for one, and its second half is skipped: "a ""quoted"" name"
        // reads as a "quoted" name.
        field += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      EXPECT_TRUE(field.empty() && !wasQuoted) << "a quote inside an unquoted field";
      quoted = wasQuoted = true;
    } else if (c == ',') {
      rows.back().push_back(field);
      field.clear();
      // A CR ends a record only together with an LF. Alone it falls through to the last branch and
      // fails there, as a bare LF does.
      wasQuoted = false;
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      rows.back().push_back(field);
      field.clear();
      wasQuoted = false;
      rows.emplace_back();
      ++i;
    } else {
      EXPECT_TRUE(c != '\r' && c != '\n') << "a bare line break outside quotes";
      EXPECT_FALSE(wasQuoted) << "text after a closing quote";
      field += c;
    }
  }
  EXPECT_FALSE(quoted) << "an unclosed quote";
  EXPECT_TRUE(rows.back().empty() && field.empty()) << "the last record ends in CR LF";
  rows.pop_back();
  return rows;
}

// The host paths of both copies of each name, as a set, since the tests do not depend on the order
// of the groups.
std::set<std::string> HostilePaths(const harness::TempTree& tree) {
  std::set<std::string> paths;
  for (const std::string& name : kHostileNames)
    for (const char* dir : {"/ONE/", "/TWO/"}) paths.insert(tree.path() + dir + name);
  return paths;
}

TEST(MachineReport, JsonIsOneLineThatGivesBackEveryNameExactly) {
  for (int mode : {scan::NAME, scan::ALIAS}) {
    harness::TempTree tree;
    HostileTree(tree);
    Session session(tree, mode);
    scan::Catalog& catalog = session.catalog;
    ASSERT_EQ(catalog.Tables.DuplicateCount, 2 * kHostileNames.size());
    const std::string text = Capture(report::Format::Json);
    ASSERT_FALSE(text.empty());
    // The first LF is also the last byte, so the one inside a name must have been escaped and the
    // document ends in a single line break.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one document, one line";
    const Json doc = Json::parse(text);  // throws on anything that is not JSON

    EXPECT_EQ(doc["zuk"], "1.50");
    EXPECT_EQ(doc["mode"], mode == scan::ALIAS ? "alias" : "name");
    // The time is taken again after the report was made, so a few seconds of slack keep a slow
    // machine from failing.
    EXPECT_LE(std::abs(IsoSeconds(doc["created"].get<std::string>()) - int64_t(std::time(nullptr))),
              5);
    ASSERT_EQ(doc["drives"].size(), 1u);
    EXPECT_EQ(doc["drives"][0]["drive"], "C:");
    EXPECT_EQ(doc["drives"][0]["path"], tree.path());
    std::set<std::string> paths;
    uint32_t lastGroup = 0;
    for (const Json& group : doc["groups"]) {
      // Starting from 0 and strictly rising: no group number is 0, repeated or out of order.
      EXPECT_GT(group["group"].get<uint32_t>(), lastGroup);
      lastGroup = group["group"].get<uint32_t>();
      // Copies found by content share one size, so it can stand on the group; files grouped by
      // name may differ in size and give it per file only.
      EXPECT_EQ(group.contains("size"), mode == scan::ALIAS);
      ASSERT_EQ(group["files"].size(), 2u);
      std::set<std::string> names;
      for (const Json& file : group["files"]) {
        const std::string path = CheckFile(file, tree);
        if (mode == scan::ALIAS) {
          EXPECT_EQ(group["size"], file["size"]);
        }
        // Cut at the last "/", so the two copies give the same entry although their directories
        // differ.
        names.insert(path.substr(path.rfind('/')));
        paths.insert(path);
      }
      EXPECT_EQ(names.size(), 1u) << "the two copies of one name form a group";
    }
    EXPECT_EQ(paths, HostilePaths(tree));
    EXPECT_EQ(doc["summary"]["groups"], kHostileNames.size());
    EXPECT_EQ(doc["summary"]["files"], 2 * kHostileNames.size());
  }
}

TEST(MachineReport, CsvRowsHoldTheNameBytesAsTheyAre) {
  harness::TempTree tree;
  HostileTree(tree);
  Session session(tree, scan::ALIAS);
  const std::vector<std::vector<std::string>> rows = ParseCsv(Capture(report::Format::Csv));
  // One heading record and two rows for each name: 15 with the seven names.
  ASSERT_EQ(rows.size(), 1 + 2 * kHostileNames.size());
  EXPECT_EQ(rows[0], (std::vector<std::string>{"group", "path", "drive_path", "size", "mtime",
                                               "device", "inode", "links"}));
  std::set<std::string> paths;
  std::map<std::string, std::set<std::string>> groups;
  for (size_t r = 1; r < rows.size(); ++r) {
    const std::vector<std::string>& row = rows[r];
    ASSERT_EQ(row.size(), 8u);
    const std::string& path = row[1];
    const struct stat st = Lstat(path);
    // The three characters taken are the directory, which works because ONE and TWO are equally
    // long. Joining the parts by hand leaves the backslash in one of the names alone.
    EXPECT_EQ(row[2], "C:\\" + path.substr(tree.path().size() + 1, 3) + "\\" +
                          path.substr(path.rfind('/') + 1));
    EXPECT_EQ(row[3], std::to_string(st.st_size));
    EXPECT_EQ(IsoSeconds(row[4]), int64_t(st.st_mtime));
    EXPECT_EQ(row[5], std::to_string(st.st_dev));
    EXPECT_EQ(row[6], std::to_string(st.st_ino));
    EXPECT_EQ(row[7], std::to_string(st.st_nlink));
    paths.insert(path);
    // Keyed by group number: one number shared by two names would put two entries in its set, and
    // a pair split over two numbers would give too many groups.
    groups[row[0]].insert(path.substr(path.rfind('/')));
  }
  EXPECT_EQ(paths, HostilePaths(tree));
  EXPECT_EQ(groups.size(), kHostileNames.size());
  for (const auto& [group, names] : groups) EXPECT_EQ(names.size(), 1u) << group;
  // Rows added to a report that holds data come without a second header.
  EXPECT_EQ(ParseCsv(Capture(report::Format::Csv, true)).size(), 2 * kHostileNames.size());
}

// Links are the counts the scan saw; the bytes freed count hard links of one
// file once, as deleting one of them frees nothing.
TEST(MachineReport, LinksAsScannedAndTheWasteCountsALinkedFileOnce) {
  harness::TempTree tree;
  tree.File("A/SAME.DAT", "12345");
  tree.File("B/SAME.DAT", "12345");
  tree.Dir("C");
  ASSERT_EQ(link(tree.Abs("A/SAME.DAT").c_str(), tree.Abs("C/LINKED.DAT").c_str()), 0);
  tree.File("D/PAIR.TXT", "xy");
  tree.File("E/PAIR.TXT", "xy");
  // BIG.TXT has a size no other file shares, while SMALL.TXT is two bytes long like PAIR.TXT, so
  // its content alone keeps it out of that group.
  tree.File("F/BIG.TXT", "abc");
  tree.File("G/SMALL.TXT", "ab");  // not a copy: listed in no group
  // Two names of one inode and no other copy: one file, listed in no group.
  tree.File("H/ONCE.BIN", "once");  // between the pair and SAME.DAT by size
  tree.Dir("I");
  ASSERT_EQ(link(tree.Abs("H/ONCE.BIN").c_str(), tree.Abs("I/ONCE.BIN").c_str()), 0);
  Session session(tree, scan::ALIAS);
  scan::Catalog& catalog = session.catalog;
  // Three names of SAME.DAT, the hard link included, and two of PAIR.TXT.
  ASSERT_EQ(catalog.Tables.DuplicateCount, 5u);

  const Json doc = Json::parse(Capture(report::Format::Json));
  std::map<std::string, Json> links;
  for (const Json& group : doc["groups"])
    for (const Json& file : group["files"])
      links[file["drive_path"].get<std::string>()] = file["links"];
  EXPECT_EQ(links, (std::map<std::string, Json>{{"C:\\A\\SAME.DAT", 2},
                                                {"C:\\C\\LINKED.DAT", 2},
                                                {"C:\\B\\SAME.DAT", 1},
                                                {"C:\\D\\PAIR.TXT", 1},
                                                {"C:\\E\\PAIR.TXT", 1}}));
  // Keeping one of each group frees 5 bytes (the linked pair is one file) and 2.
  EXPECT_EQ(doc["summary"]["wasted_bytes"], 7);
  EXPECT_EQ(doc["summary"]["groups"], 2);
  // This counts names, so both names of the linked file are in it, although the wasted bytes take
  // them as one file.
  EXPECT_EQ(doc["summary"]["files"], 5);
  // ONCE.BIN uses up no number: the two groups are numbered without a gap.
  EXPECT_EQ(doc["groups"][0]["group"], 1);
  EXPECT_EQ(doc["groups"][1]["group"], 2);
  // The heading record goes through the same loop, which is why "drive_path" is among the expected
  // values.
  std::set<std::string> rows;
  for (const auto& row : ParseCsv(Capture(report::Format::Csv))) {
    rows.insert(row[2]);
    if (row[2] == "C:\\C\\LINKED.DAT") {
      EXPECT_EQ(row[7], "2");
    }
  }
  EXPECT_EQ(rows,
            (std::set<std::string>{"drive_path", "C:\\A\\SAME.DAT", "C:\\B\\SAME.DAT",
                                   "C:\\C\\LINKED.DAT", "C:\\D\\PAIR.TXT", "C:\\E\\PAIR.TXT"}));
}

// Cuts the title, which holds the report's name and its time of creation and so differs between
// two runs; the CR LF after it stays. A report without a title comes back whole, so the comparison
// still shows the difference.
std::string WithoutTitle(const std::string& report) {
  const size_t start = report.find("Duplicate file list ");
  const size_t end = report.find("\r\n", start);
  if (start == std::string::npos || end == std::string::npos) return report;
  return report.substr(0, start) + report.substr(end);
}

// Runs ZUK unattended on the tree as C:, its report written to D: (`out`).
harness::RunResult Unattended(const harness::TempTree& tree, const harness::TempTree& out,
                              std::vector<std::string> options, const std::string& report,
                              const std::string& answer = "") {
  // /d=c limits the scan to C:, so reports that gather on D: do not turn up in the lists they are
  // meant to check.
  std::vector<std::string> args{"--subst", "C:", tree.path(), "--subst", "D:", out.path(), "/d=c"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("/l=D:\\" + report);
  return harness::RunBinary(args, answer, out.path());
}

TEST(MachineReport, TextAsTheFormatIsTheReportOfToday) {
  harness::TempTree tree, out;
  HostileTree(tree);
  tree.File("DEEP/ER/SOLO.TXT", "alone");
  for (const char* mode : {"/m=name", "/m=alias"}) {
    // The second mode writes to the same two names; with the old files gone there is no existing
    // report to ask about, and these runs supply no answer.
    std::remove(out.Abs("PLAIN.LOG").c_str());
    std::remove(out.Abs("TEXT.LOG").c_str());
    ASSERT_EQ(Unattended(tree, out, {mode}, "PLAIN.LOG").exitCode, 0);
    ASSERT_EQ(Unattended(tree, out, {mode, "--report-format=text"}, "TEXT.LOG").exitCode, 0);
    const std::string plain = out.Read("PLAIN.LOG");
    // Makes sure the title is there before it is cut off, as WithoutTitle would pass over a
    // missing one in silence.
    ASSERT_NE(plain.find("Duplicate file list D:\\PLAIN.LOG"), std::string::npos);
    EXPECT_EQ(WithoutTitle(plain), WithoutTitle(out.Read("TEXT.LOG")));
  }
}

TEST(MachineReport, AppendingAddsALineOrRowsWithoutASecondHeader) {
  harness::TempTree tree, out;
  HostileTree(tree);
  // It exists but holds nothing, so the run has to be answered like an append and still write a
  // heading.
  out.File("EMPTY.CSV", "");
  for (int run = 0; run < 2; ++run) {
    // The first run creates the files and is asked nothing; the second finds them and answers "A"
    // to append.
    const std::string answer = run == 0 ? "" : "A";
    ASSERT_EQ(Unattended(tree, out, {"--report-format=json"}, "NIGHTS.JSON", answer).exitCode, 0);
    ASSERT_EQ(Unattended(tree, out, {"--report-format=csv"}, "NIGHTS.CSV", answer).exitCode, 0);
  }
  ASSERT_EQ(Unattended(tree, out, {"--report-format=csv"}, "EMPTY.CSV", "A").exitCode, 0);
  const std::string nights = out.Read("NIGHTS.JSON");
  const size_t first = nights.find('\n');
  ASSERT_NE(first, std::string::npos);
  // The second LF is the last byte, so the names' own line breaks added none.
  EXPECT_EQ(nights.find('\n', first + 1), nights.size() - 1) << "two lines";
  // Each line is a document of its own and is parsed apart: the parser rejects a second document
  // after the first.
  const Json night1 = Json::parse(nights.substr(0, first + 1));
  const Json night2 = Json::parse(nights.substr(first + 1));
  // Just the groups are compared, since the "created" time may differ between the two runs.
  EXPECT_EQ(night1["groups"], night2["groups"]);
  EXPECT_EQ(night2["summary"]["files"], 2 * kHostileNames.size());
  const auto rows = ParseCsv(out.Read("NIGHTS.CSV"));
  // One heading and two runs of 14 rows: 29 records. The loop below checks that no further heading
  // sits among them.
  ASSERT_EQ(rows.size(), 1 + 4 * kHostileNames.size());
  for (size_t r = 1; r < rows.size(); ++r) EXPECT_NE(rows[r][0], "group") << r;
  // An empty file has no header yet: it gets one.
  const auto fresh = ParseCsv(out.Read("EMPTY.CSV"));
  ASSERT_FALSE(fresh.empty());
  EXPECT_EQ(fresh[0][0], "group");
}

// A drive mapped to a directory whose name is not UTF-8 gives its bytes back too.
TEST(MachineReport, ADriveDirectoryThatIsNotUtf8) {
  harness::TempTree tree, out;
  // The bad byte lies in the mapped directory and not in the names below it, so it has to be
  // carried into each host path as well.
  const std::string root = tree.Abs("drive \xFF");
  tree.File("drive \xFF/A/X.TXT", "x");
  tree.File("drive \xFF/B/X.TXT", "x");
  const harness::RunResult run =
      harness::RunBinary({"--subst", "C:", root, "--subst", "D:", out.path(), "/d=c",
                          "--report-format=json", "/l=D:\\R.JSON"},
                         "", out.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Json doc = Json::parse(out.Read("R.JSON"));
  // D: is mapped too, but it was not scanned and is not listed.
  ASSERT_EQ(doc["drives"].size(), 1u);
  EXPECT_EQ(NameBytes(doc["drives"][0], "path"), root);
  EXPECT_EQ(NameBytes(doc["groups"][0]["files"][0], "path").rfind(root + "/", 0), 0u);
}

// F9 in an interactive ALIAS run writes the chosen form too, with the filters
// applied to what was scanned.
TEST(MachineReport, F9WritesTheChosenFormOfAFilteredScan) {
  harness::TempTree tree;
  HostileTree(tree);
  // Same name and same bytes as the copies in ONE and TWO: if --exclude failed, this path would
  // join their group and the final set would differ.
  tree.File("CACHE/line\nbreak.txt", "same line\nbreak.txt");
  // Two empty files are equal by content and would form an ALIAS group if --min-size=1 let them
  // in.
  tree.File("SMALL/A.TXT", "");
  tree.File("SMALL/B.TXT", "");
  // F9 asks for the report's name, which is typed and confirmed with Enter. The name is relative
  // and the file is then read from the top of the tree.
  const harness::RunResult run = harness::RunInProcess(
      {"--subst", "C:", tree.path(), "--report-format=json", "--exclude=CACHE", "--min-size=1"},
      harness::Keys({{harness::kF4, harness::kF5, harness::kF9},
                     harness::Text("f9.json"),
                     {harness::kEnter, harness::kEsc}}));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Json doc = Json::parse(tree.Read("f9.json"));
  EXPECT_EQ(doc["mode"], "alias");
  std::set<std::string> paths;
  for (const Json& group : doc["groups"])
    for (const Json& file : group["files"]) paths.insert(CheckFile(file, tree));
  EXPECT_EQ(paths, HostilePaths(tree));
}

// Standard tools read both forms of a report on a hostile tree: jq gives back
// every name's bytes, Python's csv module every path.
TEST(MachineReport, JqAndPythonCsvReadTheHostileTree) {
  // Both tools are optional on the machine: a missing one skips the test and does not fail it.
  if (std::system("command -v jq >/dev/null 2>&1") != 0) GTEST_SKIP() << "jq is not installed";
  if (std::system("command -v python3 >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3 is not installed";
  harness::TempTree tree, out;
  HostileTree(tree);
  ASSERT_EQ(Unattended(tree, out, {"/m=alias", "--report-format=json"}, "R.JSON").exitCode, 0);
  ASSERT_EQ(Unattended(tree, out, {"/m=alias", "--report-format=csv"}, "R.CSV").exitCode, 0);
  // newline='' leaves line breaks inside quoted fields to the csv module, and strict makes it
  // raise on malformed input. surrogateescape carries bytes that are not UTF-8 through decoding
  // and back. Paths are printed in hex so that one with a line break still takes one output line.
  out.File("read.py",
           "import csv, sys\n"
           "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8',\n"
           "                            errors='surrogateescape'), strict=True))\n"
           "assert rows[0] == 'group,path,drive_path,size,mtime,device,inode,links'.split(',')\n"
           "for row in rows[1:]:\n"
           "    assert len(row) == 8, row\n"
           "    print(row[1].encode('utf-8', 'surrogateescape').hex())\n");
  // Runs a shell command and returns its output lines as a set, so order and repeats are lost.
  // Lines must fit the buffer, as fgets would hand over a longer one in pieces. The exit status is
  // checked at pclose, which is where a failed assert in the script shows up.
  const auto lines = [](const std::string& command) {
    std::set<std::string> found;
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    if (!pipe) return found;
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, pipe)) {
      std::string line(buffer);
      if (!line.empty() && line.back() == '\n') line.pop_back();
      found.insert(line);
    }
    EXPECT_EQ(pclose(pipe), 0) << command;
    return found;
  };
  std::set<std::string> fromJq;
  // jq takes "path_bytes" where it exists and otherwise encodes "path" itself, so each line is
  // base64 and no line break in a name can split it; -r prints it without JSON quotes.
  for (const std::string& encoded :
       lines("jq -r '.groups[].files[] | (.path_bytes // (.path | @base64))' '" +
             out.Abs("R.JSON") + "'"))
    fromJq.insert(DecodeBase64(encoded));
  EXPECT_EQ(fromJq, HostilePaths(tree));
  std::set<std::string> fromPython;
  for (const std::string& hex :
       lines("python3 '" + out.Abs("read.py") + "' '" + out.Abs("R.CSV") + "'")) {
    std::string bytes;
    // Two hex digits make one byte: "0a" gives back the line feed.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
      bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    fromPython.insert(bytes);
  }
  EXPECT_EQ(fromPython, HostilePaths(tree));
}

}  // namespace

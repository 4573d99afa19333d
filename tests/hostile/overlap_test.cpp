// One directory reached twice in a pass, through two drives that overlap or a
// bind mount: every file is listed under one path only, since deleting one such
// "copy" would delete the only one.
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "tests/hostile/hostile.h"

namespace {

namespace fs = std::filesystem;

// A listed DOS path back to the host file it names, for C: = tree and the
// other drive's directory.
std::string HostFileOf(const std::string& dos, const std::string& cDir, const std::string& eDir) {
  std::string rel = dos.substr(3);
  for (char& c : rel)
    if (c == '\\') c = '/';
  return fs::canonical(fs::path(dos[0] == 'C' ? cDir : eDir) / rel).string();
}

struct Overlap {
  const char* label;
  const char* cDir;  // below the tree ("" for the tree itself)
  const char* eDir;
};
void PrintTo(const Overlap& o, std::ostream* os) { *os << o.label; }

const Overlap kOverlaps[] = {
    {"SecondInsideFirst", "", "SUB"},
    {"FirstInsideSecond", "SUB", ""},
    {"SameDirectoryTwice", "", ""},
    {"ThroughALink", "", "LINK_TO_SUB"},
};

class Overlapping : public testing::TestWithParam<Overlap> {};

TEST_P(Overlapping, DrivesListEachFileOnce) {
  harness::TempTree tree, out;
  tree.File("A/X.TXT", "x");
  tree.File("SUB/X.TXT", "x");
  tree.File("SUB/DEEP/X.TXT", "x");
  fs::create_directory_symlink(tree.Abs("SUB"), tree.Abs("LINK_TO_SUB"));
  const std::string c = tree.Abs(GetParam().cDir), e = tree.Abs(GetParam().eDir);
  for (const char* mode : {"/m=name", "/m=alias"}) {
    const hostile::Unattended u =
        hostile::RunUnattended({"--subst", "C:", c, "--subst", "E:", e, "/d=ce"}, out, mode);
    ASSERT_EQ(u.run.exitCode, 0) << mode << u.run.err;
    std::map<std::string, int> times;
    for (const std::string& dos : hostile::ReportPaths(u.report)) ++times[HostFileOf(dos, c, e)];
    for (const auto& [file, count] : times) EXPECT_EQ(count, 1) << mode << ": " << file;
    // The three X.TXT of the tree, each once, however the drives overlap.
    EXPECT_EQ(times.size(), 3u) << mode;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Overlapping, testing::ValuesIn(kOverlaps),
                         [](const testing::TestParamInfo<Overlap>& info) {
                           return info.param.label;
                         });

// A bind mount shows SUB again as BIND inside the same drive. Mounting needs
// root and a mount namespace of our own (unshare -m), so that nothing outside
// the test sees it.
TEST(BindMount, ADirectoryMountedTwiceInsideTheDriveIsListedOnce) {
  if (!hostile::RunningAsRoot()) GTEST_SKIP() << "a bind mount needs root";
  if (hostile::Shell("unshare -m true").exitCode != 0) GTEST_SKIP() << "unshare -m is refused here";
  harness::TempTree tree, out;
  tree.File("A/X.TXT", "x");
  tree.File("SUB/X.TXT", "x");
  tree.Dir("BIND");
  for (const char* mode : {"/m=name", "/m=alias"}) {
    const hostile::Unattended u = hostile::RunUnattended(
        hostile::Drives(tree), out, mode,
        "unshare -m sh -c 'mount --bind \"$0\" \"$1\" && shift && exec \"$@\"' " +
            hostile::Quote(tree.Abs("SUB")) + " " + hostile::Quote(tree.Abs("BIND")) + " ");
    ASSERT_EQ(u.run.exitCode, 0) << mode << u.run.err;
    const std::multiset<std::string> paths = hostile::ReportPaths(u.report);
    EXPECT_EQ(paths.size(), 2u) << mode;
    EXPECT_EQ(paths.count(hostile::Dos("A/X.TXT")), 1u) << mode;
    EXPECT_EQ(paths.count(hostile::Dos("SUB/X.TXT")) + paths.count(hostile::Dos("BIND/X.TXT")), 1u)
        << mode;
  }
}

}  // namespace

// Typed report names on a case-sensitive host: each component is the existing
// name spelled so, else the one equal to it ignoring case, else taken as typed.
#include <filesystem>
#include <string>

#include "host/paths.h"
#include "tests/host/host_fixture.h"

namespace {

using hosttest::HostTree;
using TypedNames = HostTree;

TEST_F(TypedNames, EachComponentIsFoundExactlyElseByItsOneCaseFoldedName) {
  tree.Dir("c/reports");
  tree.File("c/reports/old.TXT", "x");
  tree.Dir("c/Both");
  tree.Dir("c/BOTH");
  tree.File("c/Exact", "x");
  tree.File("c/EXACT", "x");
  tree.File("c/Twice", "x");
  tree.File("c/TWICE", "x");
  hosttest::WorkingDir inC(tree.Abs("c"));
  Map({{"C:", "c"}});
  const std::string c = tree.Abs("c");
  struct Case {
    std::string typed, host, problem;
  } cases[] = {
      {"D:\\REPORTS\\DUPES.TXT", "", ""},  // no drive D:
      {"C:\\REPORTS\\DUPES.TXT", c + "/reports/DUPES.TXT", ""},
      {"c:\\reports\\dupes.txt", c + "/reports/dupes.txt", ""},  // new file: as typed
      {"\\REPORTS\\OLD.TXT", c + "/reports/old.TXT", ""},
      {"REPORTS", c + "/reports", ""},
      {"Exact", c + "/Exact", ""},  // exact wins over a folded match
      {"EXACT", c + "/EXACT", ""},
      {"both\\X", "", "differs from both only in case"},
      {"twice", "", "differs from twice only in case"},
      {"NEWDIR\\SUB\\A.LOG", c + "/NEWDIR/SUB/A.LOG", ""},
  };
  for (const Case& k : cases) {
    const host::TypedPath path = host::ResolveTypedPath(k.typed, true);
    EXPECT_EQ(path.host, k.host) << k.typed;
    if (k.problem.empty())
      EXPECT_EQ(path.problem, "") << k.typed;
    else
      EXPECT_NE(path.problem.find(k.problem), std::string::npos) << k.typed << ": " << path.problem;
  }
}

TEST_F(TypedNames, ASlashStartsAHostPath) {
  tree.Dir("c");
  tree.Dir("Host/Dir");
  hosttest::WorkingDir inC(tree.Abs("c"));
  Map({{"C:", "c"}});
  EXPECT_EQ(host::ResolveTypedPath(tree.Abs("host/dir/r.log"), true).host,
            tree.Abs("Host/Dir/r.log"));
  // The upper-case form a DOS user types finds the host's own names.
  std::string upper = tree.Abs("HOST/DIR/R.LOG");
  EXPECT_EQ(host::ResolveTypedPath(upper, true).host.substr(tree.path().size()), "/Host/Dir/R.LOG");
}

// Started outside every drive, a relative report name is taken from the
// working directory; other names and names with a drive or from the drive's
// root still go through the drive map.
TEST_F(TypedNames, ARelativeNameTypedOutsideEveryDriveIsTakenFromTheWorkingDirectory) {
  tree.Dir("pictures");
  tree.Dir("home/Lists");
  hosttest::WorkingDir inHome(tree.Abs("home"));
  Map({{"C:", "pictures"}});
  ASSERT_EQ(host::WorkingDirectoryOutsideDrives(), std::filesystem::canonical(tree.Abs("home")));
  const std::string home = host::WorkingDirectoryOutsideDrives();
  const std::string pictures = std::filesystem::canonical(tree.Abs("pictures")).string();
  EXPECT_EQ(host::ResolveTypedPath("dupes.txt", true).host, home + "/dupes.txt");
  EXPECT_EQ(host::ResolveTypedPath("LISTS\\DUPES.TXT", true).host, home + "/Lists/DUPES.TXT");
  EXPECT_EQ(host::ResolveTypedPath("ZUKLIST.LOG", false).host, pictures + "/ZUKLIST.LOG");
  EXPECT_EQ(host::ResolveTypedPath("C:dupes.txt", true).host, pictures + "/dupes.txt");
  EXPECT_EQ(host::ResolveTypedPath("\\dupes.txt", true).host, pictures + "/dupes.txt");
}

}  // namespace

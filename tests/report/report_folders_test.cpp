// The JSON report of an ALIAS run lists the duplicate folders; a NAME run's
// report has no such member.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tests/harness/harness.h"

namespace {

using Json = nlohmann::json;

Json Report(const harness::TempTree& tree, const harness::TempTree& out, const char* mode) {
  const harness::RunResult run =
      harness::RunBinary({"--subst", "C:", tree.path(), "--subst", "D:", out.path(), "/d=c", mode,
                          "--report-format=json", "--overwrite", "/l=D:\\R.JSON"},
                         "", out.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return Json::parse(out.Read("R.JSON"));
}

TEST(FolderReport, ListsTheGroupsOfEqualFoldersWithTheirHostPaths) {
  harness::TempTree tree, out;
  tree.File("A/x", "xxxx");
  tree.File("A/s/y", "yyyyy");
  tree.File("B/x", "xxxx");
  tree.File("B/y", "yyyyy");
  tree.File("bad \xFF/x", "xxxx");
  tree.File("bad \xFF/y", "yyyyy");
  const Json doc = Report(tree, out, "/m=alias");
  ASSERT_TRUE(doc.contains("folders"));
  ASSERT_EQ(doc["folders"].size(), 1u);
  const Json& group = doc["folders"][0];
  EXPECT_EQ(group["group"], 1);
  EXPECT_EQ(group["size"], 9);
  EXPECT_EQ(group["files"], 2);
  ASSERT_EQ(group["paths"].size(), 3u);
  EXPECT_EQ(group["paths"][0], tree.Abs("A"));
  EXPECT_EQ(group["paths"][1], tree.Abs("B"));
  EXPECT_EQ(group["paths"][2], tree.Abs("bad \xEF\xBF\xBD"));
  // A name that is not UTF-8: every path's exact bytes, in base64, beside them.
  ASSERT_EQ(group["paths_bytes"].size(), 3u);
  EXPECT_EQ(group["paths_bytes"][2].get<std::string>().size() % 4, 0u);
  const Json names = Report(tree, out, "/m=name");
  EXPECT_FALSE(names.contains("folders"));
}

}  // namespace

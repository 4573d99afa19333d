// Deleting loses data: only the very file that was scanned may go, however the
// tree was rearranged behind the program's back.
#include <gtest/gtest.h>

#include <string>

#include "fileops/delete.h"
#include "tests/fileops/session.h"

namespace {

namespace fs = std::filesystem;
using zuktest::Session;

struct Swap {
  const char* name;
  // Rearranges `tree` after the scan so that C:\SUB\X.TXT leads to `outside`.
  void (*apply)(harness::TempTree& tree, harness::TempTree& outside);
};
void PrintTo(const Swap& c, std::ostream* os) { *os << c.name; }

void DirectoryBecomesLink(harness::TempTree& tree, harness::TempTree& outside) {
  fs::rename(tree.Abs("SUB"), tree.Abs("SUB.OLD"));
  fs::create_directory_symlink(outside.path(), tree.Abs("SUB"));
}

void FileBecomesLink(harness::TempTree& tree, harness::TempTree& outside) {
  fs::rename(tree.Abs("SUB/X.TXT"), tree.Abs("SUB/X.OLD"));
  fs::create_symlink(outside.Abs("X.TXT"), tree.Abs("SUB/X.TXT"));
}

class DeleteThroughSwappedPaths : public testing::TestWithParam<Swap> {
 protected:
  harness::TempTree tree, outside;
  void SetUp() override {
    tree.File("SUB/X.TXT", "the scanned file");
    tree.File("OTHER/X.TXT", "its duplicate");
    outside.File("X.TXT", "the scanned file");  // same bytes, same name: a tempting target
  }
  void ExpectNothingLost() {
    EXPECT_EQ(outside.Read("X.TXT"), "the scanned file");
    EXPECT_TRUE(tree.Exists("OTHER/X.TXT"));
    EXPECT_EQ(scan::DuplicateCount, 2u);
  }
};

TEST_P(DeleteThroughSwappedPaths, TheSingleDeleteRefuses) {
  Session session(tree);
  const int line = Session::LineOf("C:\\SUB\\X.TXT");
  ASSERT_GE(line, 0);
  GetParam().apply(tree, outside);
  Session::Select(line);
  session.Keys({'Y'});
  EXPECT_EQ(fileops::DeleteCurrentFile(), 0);
  EXPECT_NE(zuktest::MessageText(), "File deleted");
  ExpectNothingLost();
}

TEST_P(DeleteThroughSwappedPaths, TheTaggedDeleteLeavesTheFileListedAndTagged) {
  Session session(tree);
  const int line = Session::LineOf("C:\\SUB\\X.TXT");
  ASSERT_GE(line, 0);
  Session::Select(line);
  fileops::ToggleTag();
  GetParam().apply(tree, outside);
  session.Keys({'Y'});
  EXPECT_EQ(fileops::DeleteTaggedFiles(), 1);
  ExpectNothingLost();
  EXPECT_TRUE(Session::Tagged(Session::LineOf("C:\\SUB\\X.TXT")));
  EXPECT_EQ(scan::TaggedCount, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, DeleteThroughSwappedPaths,
                         testing::Values(Swap{"DirectoryBecomesLink", DirectoryBecomesLink},
                                         Swap{"FileBecomesLink", FileBecomesLink}),
                         [](const testing::TestParamInfo<Swap>& info) { return info.param.name; });

// Two names of one inode are two listed files; deleting one leaves the other.
TEST(DeleteSafety, AHardLinkedCopyKeepsItsOtherName) {
  harness::TempTree tree;
  tree.File("A/H.TXT", "shared inode");
  fs::create_directories(tree.Abs("B"));
  fs::create_hard_link(tree.Abs("A/H.TXT"), tree.Abs("B/H.TXT"));
  Session session(tree);
  ASSERT_EQ(scan::DuplicateCount, 2u);
  Session::Select(Session::LineOf("C:\\A\\H.TXT"));
  session.Keys({'Y'});
  EXPECT_EQ(fileops::DeleteCurrentFile(), 1);
  EXPECT_FALSE(tree.Exists("A/H.TXT"));
  EXPECT_EQ(tree.Read("B/H.TXT"), "shared inode");
}

}  // namespace

// F6/F7 and T/U/F8 as a user types them, through the whole program.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "scan/tables.h"
#include "tests/fileops/session.h"

namespace {

using harness::kDown;
using harness::kEsc;
using harness::kF5;
using harness::kF6;
using harness::kF7;
using harness::kF8;

TEST(Journey, MarkCompareTagAndDeleteFromTheCommandLoop) {
  harness::TempTree tree;
  tree.File("A/SAME.TXT", "same");
  tree.File("B/SAME.TXT", "same");
  tree.File("A/ZETA.TXT", "one");
  tree.File("B/ZETA.TXT", "two");
  tree.File("C/ZETA.TXT", "six");
  // Before each key: what the message line said, and the list's size.
  std::map<size_t, std::string> messages;
  std::map<size_t, uint32_t> lines;
  const std::vector<uint16_t> keys = {kF5,   kF6, kDown, kF7,  // 13 left at F7
                                      kDown, 't', 'u',   't', kDown, 'T', kF8, 'y', kF8, 'n', kEsc};
  auto result = harness::RunInProcess({"--subst", "C:", tree.path()}, keys, [&](size_t left) {
    messages[left] = zuktest::MessageText();
    lines[left] = harness::Running().catalog.Tables.DuplicateCount;
  });
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(lines[keys.size() - 1], 5u);
  EXPECT_EQ(messages[keys.size() - 4], "File contents are identical");  // after F7
  EXPECT_EQ(messages[4], "Delete all tagged files ?");
  // Lines 2 and 3 (two of the ZETA.TXT group) were tagged and went; the third
  // ZETA.TXT was left alone and pruned; the SAME.TXT pair stays.
  EXPECT_EQ(lines[3], 2u);
  EXPECT_EQ(messages[2], "Delete this file ?");  // no tags left: F8 asks for one file
  EXPECT_EQ(messages[1], "Delete request cancelled");
  int zetas = 0;
  for (const char* dir : {"A", "B", "C"}) zetas += tree.Exists(std::string(dir) + "/ZETA.TXT");
  EXPECT_EQ(zetas, 1);
  EXPECT_TRUE(tree.Exists("A/SAME.TXT"));
  EXPECT_TRUE(tree.Exists("B/SAME.TXT"));
}

}  // namespace

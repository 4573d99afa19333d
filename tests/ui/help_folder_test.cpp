// The page of the folder view comes after the page of the reclaiming keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/help_text.h"

namespace {

// Lines are compared whole, so a heading with the wrong indent counts as absent. "DUPLICATE
// FOLDERS" has 17 characters and needs (76 - 17) / 2 = 29 leading blanks.
TEST(HelpFolderPage, FollowsTheReclaimPageAndTellsTheKey) {
  std::vector<std::string> lines;
  for (std::string_view line : ui::HelpText()) lines.emplace_back(line);
  auto centred = [](const std::string& text) {
    return std::string((76 - text.size()) / 2, ' ') + text;
  };
  const auto at = [&](const std::string& text) {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i] == text) return static_cast<int>(i);
    // A missing line gives -1, which fails each of the greater-than checks below.
    return -1;
  };
  const int reclaim = at(centred("RECLAIMING SPACE"));
  const int page = at(centred("DUPLICATE FOLDERS"));
  ASSERT_GT(reclaim, 0);
  ASSERT_GT(page, reclaim);
  EXPECT_GT(at("D/d - Duplicate folders."), page);
  EXPECT_EQ(lines[page - 1], "");
}

}  // namespace

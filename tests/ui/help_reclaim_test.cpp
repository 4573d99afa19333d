// The page of the reclaiming keys and options comes after every other page and
// tells each of them, the protected mark included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen.h"
#include "ui/help_text.h"

namespace {

// Ties the page to its neighbours: the last sentence of the disclaimer, two blank lines, the
// centred heading, one blank line, then the entries.
TEST(HelpReclaimPage, FollowsTheDisclaimerAndTellsEveryKeyAndOption) {
  std::vector<std::string> lines;
  for (std::string_view line : ui::HelpText()) lines.emplace_back(line);
  auto centred = [](const std::string& text) {
    return std::string((76 - text.size()) / 2, ' ') + text;
  };
  const auto at = [&](const std::string& text) {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i] == text) return static_cast<int>(i);
    return -1;
  };
  const int disclaimer = at(centred("DISCLAIMER"));
  const int page = at(centred("RECLAIMING SPACE"));
  ASSERT_GT(disclaimer, 0);
  ASSERT_GT(page, disclaimer);
  EXPECT_EQ(lines[page - 1], "");
  EXPECT_EQ(lines[page - 2], "");
  EXPECT_EQ(lines[page - 3], "Deleted files cannot be brought back: look before you press Y.");
  EXPECT_EQ(lines[page + 1], "");
  // Each search starts again at the first help line, and its result must lie beyond the previous
  // one. So the entries have to stand in this order, and none may already appear as a whole line
  // before the page. A missing entry gives -1 and fails too.
  int from = page;
  for (const char* heading : {"K/k - Keep one per group.", "L/l - Link tagged files.",
                              "--link=reflink", "--link=dedupe", "--trash", "--protect=DIR"}) {
    const int found = at(heading);
    EXPECT_GT(found, from) << heading;
    from = found;
  }
  std::string all;
  // Only text from this page onward is joined, so a phrase found earlier in the help does not
  // count. The line breaks stay in, so each phrase must fit on one line.
  for (size_t i = page; i < lines.size(); ++i) all += lines[i] + "\n";
  for (const std::string& needle :
       {std::string("N the newest"), std::string("O the oldest"), std::string("F the first listed"),
        std::string(".Trash-UID"), "mark " + console::Cp437(0xFE), std::string("T on them beeps")})
    EXPECT_NE(all.find(needle), std::string::npos) << needle;
}

}  // namespace

// The scan mask: which texts are masks, and which names they match, for 8.3
// names as DOS matches them and for long host names.
#include "scan/mask.h"

#include <gtest/gtest.h>

#include <string>

#include "scan/catalog.h"

namespace scantest {
namespace {

class MaskTest : public ::testing::Test {
 protected:
  scan::Catalog catalog;
};

TEST_F(MaskTest, WhichTextsAreMasks) {
  struct Case {
    const char* text;
    bool valid;
    int all;
  } cases[] = {
      {"*.*", true, 1},
      {"*", true, 1},
      {"????????.???", true, 1},
      {"*.", true, 1},
      {".*", true, 1},
      {"A*.*", true, 0},
      {".TXT", true, 0},
      {"README.TX", true, 0},
      {"!#$%&'()-.@^_", false, 0},  // 13 characters
      {"!#$%&'().-@^", true, 0},
      {"`{}~?0Z9.*", true, 0},
      {"A*+;.*", true, 0},          // after a "*" nothing is checked
      {"ABCDEFGH+.TXT", false, 0},  // too long
      {"ABCDEFGHI.TXT", false, 0},
      {"ABCDEFGHIJ", true, 0},  // beyond the eighth: ignored
      {"A.TXTX+", true, 0},     // beyond the third: ignored
      {"", false, 0},
      {"abc.txt", false, 0},
      {"A B.TXT", false, 0},
      {"A.B.C", false, 0},
      {"1234567890123", false, 0},
  };
  for (const Case& c : cases) {
    catalog.Mask = scan::MaskState{};
    ASSERT_EQ(scan::SetScanMask(catalog.Mask, "README.TX"), 1);
    EXPECT_EQ(scan::SetScanMask(catalog.Mask, c.text), c.valid ? 1 : 0) << c.text;
    // A text that is no mask leaves the mask that was there.
    EXPECT_EQ(catalog.Mask.ScanMask, c.valid ? std::string(c.text) : "README.TX") << c.text;
    EXPECT_EQ(catalog.Mask.MaskIsAll, c.valid ? c.all : 0) << c.text;
  }
  for (const char* bad : {"+", ",", ";", "=", "[", "]", "\\", "/", ":", "|", "<", ">", "\""}) {
    EXPECT_EQ(scan::SetScanMask(catalog.Mask, std::string("A") + bad), 0) << bad;
  }
}

TEST_F(MaskTest, ARefusedTextChangesNothing) {
  ASSERT_EQ(scan::SetScanMask(catalog.Mask, "READ"), 1);
  EXPECT_EQ(scan::SetScanMask(catalog.Mask, "read"), 0);
  EXPECT_EQ(catalog.Mask.ScanMask, "READ");
  EXPECT_EQ(catalog.Mask.MaskIsAll, 0);
  EXPECT_EQ(scan::MaskMatches(catalog.Mask, "READ.ME"), 1);
  EXPECT_EQ(scan::MaskMatches(catalog.Mask, "OTHER"), 0);
}

TEST_F(MaskTest, WhichNamesMatch) {
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  } cases[] = {
      // 8.3 names, as DOS matches them.
      {"A*.*", "A", true},
      {"A*.*", "AB.C", true},
      {"A*.*", "ABCDEFGH.TXT", true},
      {"A*.*", "BA.TXT", false},
      {"A???????.???", "AB", true},
      {"READ", "READ", true},
      {"READ", "READ.ME", true},
      {"READ", "READ.TXT", true},
      {"READ", "READER.DOC", false},
      {"READ", "REA", false},
      {".TXT", "NOTES.TXT", true},
      {".TXT", "NOTES.TX", false},
      {"README.TX", "README.TX", true},
      {"README.TX", "README.TXT", false},
      {"README.TX", "README", false},
      {"*.TXT", "README", false},
      {"?.?", "A.B", true},
      {"?.?", "AB.B", false},
      {"*.", "README", true},
      // Host names: any case, the last dot, "*" taking a long remainder.
      {"A*.*", "Abstract_long_name.txt", true},
      {"*.JP*", "photo.jpeg", true},
      {"*.JP*", "photo.png", false},
      {"*.TXT", "notes.txt", true},
      {"*.TXT", "archive.tar.txt", true},
      {"*.TXT", "notes.txt.gz", false},
      {"NOTES.*", "notes.tar.gz", false},  // the base is "notes.tar"
      {"NOTES*.*", "notes.tar.gz", true},
      {"A???????.???", "Abstract_long_name.txt", false},  // "?" is one character
      {"*.TX?", "a.tx", true},
      {"*.TX?", "a.text", false},
      {"*.???", "a.jpeg", true},  // all "?" is "*"
      {"README.*", "readme", true},
      {"*.PROFILE", ".profile", false},  // a leading dot alone is part of the base
      {"*.", ".profile", true},
      {"CAF?.TXT", "CAF\xc3\x89.txt", true},  // one UTF-8 character
      {"CAF?.TXT", "CAF\xff\xfe.txt", false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(scan::SetScanMask(catalog.Mask, c.mask), 1) << c.mask;
    EXPECT_EQ(scan::MaskMatches(catalog.Mask, c.name), c.match ? 1 : 0) << c.mask << " " << c.name;
  }
}

}  // namespace
}  // namespace scantest

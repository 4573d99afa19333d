#include "scan/mask.h"

#include <cstddef>
#include <string>
#include <utility>

namespace scan {

namespace {

constexpr size_t kMaxMaskLength = 12;

constexpr std::string_view kAllowedPunctuation = "!#$%&'()-@^_`{}~?";

bool Allowed(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         kAllowedPunctuation.find(c) != std::string_view::npos;
}

// Checks a part of at most `width` characters: "*" fills the rest with "?" and
// ends the check; a character outside the set refuses the mask.
bool CompilePart(std::string_view part, size_t width, PartPattern& out) {
  out = PartPattern{std::string(width, '?'), true};
  if (part.empty()) return true;
  part = part.substr(0, width);
  out.star = false;
  std::string chars;
  for (char c : part) {
    if (c == '*') {
      out.star = true;
      break;
    }
    if (!Allowed(c)) return false;
    chars += c;
  }
  if (out.star) chars.resize(width, '?');
  // A part of nothing but "?" at full width is DOS's "*" as well.
  if (chars == std::string(width, '?')) out.star = true;
  out.chars = chars;
  return true;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Bytes of the character starting at `at`: a whole UTF-8 sequence, so that "?"
// stands for one character of a host name; any other byte counts alone.
size_t CharBytes(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const size_t length = lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
  if (length == 1 || lead >= 0xF5 || at + length > text.size()) return 1;
  for (size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
  return length;
}

// DOS matching of one part: while the text has characters the pattern needs an
// equal one or "?" at that position; once the text ends, only "?" may remain.
// Past the pattern's width a part that ended in "*" takes any remainder.
bool MatchPart(std::string_view text, const PartPattern& pattern) {
  const std::string& chars = pattern.chars;
  size_t position = 0;
  for (size_t at = 0; at < text.size(); at += CharBytes(text, at), ++position) {
    if (position >= chars.size()) return pattern.star;
    if (chars[position] != '?' && chars[position] != Upper(text[at])) return false;
  }
  for (; position < chars.size(); ++position)
    if (chars[position] != '?') return false;
  return true;
}

bool IsAllPattern(const PartPattern& name, const PartPattern& extension) {
  return name.chars == std::string(kNameLength, '?') &&
         extension.chars == std::string(kExtensionLength, '?');
}

// The patterns of a mask's name and extension; false when the text is no mask.
bool CompileMask(std::string_view text, PartPattern& name, PartPattern& ext) {
  if (text.empty() || text.size() > kMaxMaskLength) return false;
  const size_t dot = text.find('.');
  const std::string_view base = text.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  return CompilePart(base, kNameLength, name) && CompilePart(extension, kExtensionLength, ext);
}

}  // namespace

bool ValidScanMask(std::string_view text) {
  PartPattern name, ext;
  return CompileMask(text, name, ext);
}

int SetScanMask(MaskState& mask, std::string_view text) {
  PartPattern name, ext;
  if (!CompileMask(text, name, ext)) return 0;
  mask.namePattern = std::move(name);
  mask.extensionPattern = std::move(ext);
  mask.MaskIsAll = IsAllPattern(mask.namePattern, mask.extensionPattern) ? 1 : 0;
  mask.ScanMask = std::string(text);
  return 1;
}

int MaskMatches(const MaskState& mask, std::string_view name) {
  const size_t dot = name.rfind('.');
  // A name whose only dot leads it (".profile") is all base, no extension.
  const bool split = dot != std::string_view::npos && dot != 0;
  const std::string_view base = split ? name.substr(0, dot) : name;
  const std::string_view extension = split ? name.substr(dot + 1) : std::string_view();
  return MatchPart(base, mask.namePattern) && MatchPart(extension, mask.extensionPattern) ? 1 : 0;
}

}  // namespace scan

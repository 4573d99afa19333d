#include <locale.h>
#include <wchar.h>

#include <array>
#include <string>

#include "console/screen.h"
#include "console/terminal_detail.h"

namespace console {

namespace {

// The IBM PC's glyphs; codes below 0x20 are shown as the graphics the PC's video
// memory shows for them, since the program writes them as graphic characters.
constexpr std::array<char16_t, 256> kCp437 = {
    u' ',      u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC',
    u' ',      u'!',      u'"',      u'#',      u'$',      u'%',      u'&',      u'\'',
    u'(',      u')',      u'*',      u'+',      u',',      u'-',      u'.',      u'/',
    u'0',      u'1',      u'2',      u'3',      u'4',      u'5',      u'6',      u'7',
    u'8',      u'9',      u':',      u';',      u'<',      u'=',      u'>',      u'?',
    u'@',      u'A',      u'B',      u'C',      u'D',      u'E',      u'F',      u'G',
    u'H',      u'I',      u'J',      u'K',      u'L',      u'M',      u'N',      u'O',
    u'P',      u'Q',      u'R',      u'S',      u'T',      u'U',      u'V',      u'W',
    u'X',      u'Y',      u'Z',      u'[',      u'\\',     u']',      u'^',      u'_',
    u'`',      u'a',      u'b',      u'c',      u'd',      u'e',      u'f',      u'g',
    u'h',      u'i',      u'j',      u'k',      u'l',      u'm',      u'n',      u'o',
    u'p',      u'q',      u'r',      u's',      u't',      u'u',      u'v',      u'w',
    u'x',      u'y',      u'z',      u'{',      u'|',      u'}',      u'~',      u'\u2302',
    u'\u00C7', u'\u00FC', u'\u00E9', u'\u00E2', u'\u00E4', u'\u00E0', u'\u00E5', u'\u00E7',
    u'\u00EA', u'\u00EB', u'\u00E8', u'\u00EF', u'\u00EE', u'\u00EC', u'\u00C4', u'\u00C5',
    u'\u00C9', u'\u00E6', u'\u00C6', u'\u00F4', u'\u00F6', u'\u00F2', u'\u00FB', u'\u00F9',
    u'\u00FF', u'\u00D6', u'\u00DC', u'\u00A2', u'\u00A3', u'\u00A5', u'\u20A7', u'\u0192',
    u'\u00E1', u'\u00ED', u'\u00F3', u'\u00FA', u'\u00F1', u'\u00D1', u'\u00AA', u'\u00BA',
    u'\u00BF', u'\u2310', u'\u00AC', u'\u00BD', u'\u00BC', u'\u00A1', u'\u00AB', u'\u00BB',
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u2561', u'\u2562', u'\u2556',
    u'\u2555', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u255C', u'\u255B', u'\u2510',
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u255E', u'\u255F',
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u2567',
    u'\u2568', u'\u2564', u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553', u'\u256B',
    u'\u256A', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u258C', u'\u2590', u'\u2580',
    u'\u03B1', u'\u00DF', u'\u0393', u'\u03C0', u'\u03A3', u'\u03C3', u'\u00B5', u'\u03C4',
    u'\u03A6', u'\u0398', u'\u03A9', u'\u03B4', u'\u221E', u'\u03C6', u'\u03B5', u'\u2229',
    u'\u2261', u'\u00B1', u'\u2265', u'\u2264', u'\u2320', u'\u2321', u'\u00F7', u'\u2248',
    u'\u00B0', u'\u2219', u'\u00B7', u'\u221A', u'\u207F', u'\u00B2', u'\u25A0', u'\u00A0',
};

constexpr char32_t kReplacement = U'\uFFFD';

// Widths come from the C library's UTF-8 tables, read under a fixed locale so
// that the layout never depends on the user's locale settings. The locale is
// made at the first width asked for (on any thread; the report's helpers
// measure too) and kept: making it at start-up costs a run under a tight
// address-space limit the memory its scan needs.
locale_t Utf8Locale() {
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  return loc;
}

int FallbackWidth(char32_t ch) {
  const bool wide = (ch >= 0x1100 && ch <= 0x115F) || (ch >= 0x2E80 && ch <= 0xA4CF) ||
                    (ch >= 0xAC00 && ch <= 0xD7A3) || (ch >= 0xF900 && ch <= 0xFAFF) ||
                    (ch >= 0xFE30 && ch <= 0xFE4F) || (ch >= 0xFF00 && ch <= 0xFF60) ||
                    (ch >= 0xFFE0 && ch <= 0xFFE6) || (ch >= 0x1F300 && ch <= 0x1FAFF) ||
                    (ch >= 0x20000 && ch <= 0x3FFFD);
  if (wide) return 2;
  if (ch >= 0x300 && ch <= 0x36F) return 0;
  return 1;
}

// A decoded glyph with the bytes it came from, for cutting texts on glyphs.
struct Piece {
  Glyph glyph;
  size_t begin, end;
};

std::vector<Piece> DecodePieces(std::string_view utf8) {
  std::vector<Piece> pieces;
  pieces.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    Glyph glyph{};
    const size_t len = detail::NextGlyph(utf8, i, glyph);
    pieces.push_back({glyph, i, i + len});
    i += len;
  }
  return pieces;
}

}  // namespace

namespace detail {

size_t NextGlyph(std::string_view utf8, size_t at, Glyph& glyph) {
  char32_t cp = 0;
  size_t len = DecodeUtf8(utf8, at, cp);
  if (len == 0) {
    cp = kReplacement;
    len = 1;
  }
  if (cp < 0x20) {
    cp = 0x2400 + cp;  // the Control Pictures block: a visible name for each C0 code
  } else if (cp == 0x7F) {
    cp = 0x2421;
  }
  const char32_t safe = CellSafe(cp);
  glyph = {safe, CodePointWidth(safe) == 2 ? 2 : 1};
  return len;
}

}  // namespace detail

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when the byte at i
// does not start a valid, complete, shortest-form sequence.
size_t DecodeUtf8(std::string_view s, size_t i, char32_t& out) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  size_t len;
  char32_t cp;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  out = cp;
  return len;
}

void AppendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

void AppendEscapedControls(std::string& out, std::string_view text, bool backslashToo) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  auto escape = [&](std::string_view bytes) {
    for (const char b : bytes) {
      const auto c = static_cast<unsigned char>(b);
      out += '<';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
      out += '>';
    }
  };
  for (size_t k = 0; k < text.size();) {
    // A run of printable ASCII other than "<" (and "\" when asked) goes in as it is, at once.
    size_t plain = k;
    while (plain < text.size() && text[plain] >= 0x20 && text[plain] < 0x7F && text[plain] != '<' &&
           (!backslashToo || text[plain] != '\\'))
      ++plain;
    if (plain != k) {
      out.append(text.substr(k, plain - k));
      k = plain;
      continue;
    }
    char32_t cp = 0;
    const size_t len = DecodeUtf8(text, k, cp);
    // "<" itself is escaped too, so "<" always opens an escape and a name that
    // spells one reads differently from the byte.
    if (len == 0) {
      escape(text.substr(k, 1));
      ++k;
      continue;
    }
    if (cp < 0x20 || cp == '<' || (backslashToo && cp == '\\') || (cp >= 0x7F && cp < 0xA0))
      escape(text.substr(k, len));
    else
      out.append(text.substr(k, len));
    k += len;
  }
}

namespace detail {

int CodePointWidth(char32_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return 1;
  locale_t loc = Utf8Locale();
  if (loc == nullptr) return FallbackWidth(ch);
  locale_t old = uselocale(loc);
  const int width = wcwidth(static_cast<wchar_t>(ch));
  uselocale(old);
  return width;
}

char32_t CellSafe(char32_t ch) {
  if (ch < 0x20 || ch == 0x7F) return kCp437[ch == 0x7F ? 0x7F : ch];
  if (ch < 0x7F) return ch;
  if (ch < 0xA0 || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return kReplacement;
  const int width = CodePointWidth(ch);
  return width == 1 || width == 2 ? ch : kReplacement;
}

}  // namespace detail

char32_t Cp437ToUnicode(uint8_t code) { return kCp437[code]; }

std::string Cp437(uint8_t code) {
  std::string out;
  detail::AppendUtf8(out, kCp437[code]);
  return out;
}

std::string Cp437Repeat(uint8_t code, int count) {
  std::string one = Cp437(code), out;
  for (int i = 0; i < count; ++i) out += one;
  return out;
}

namespace detail {
bool PlainAscii(std::string_view text) {
  for (const char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}
}  // namespace detail

using detail::PlainAscii;

std::vector<Glyph> DecodeText(std::string_view utf8) {
  std::vector<Glyph> glyphs;
  if (PlainAscii(utf8)) {
    glyphs.reserve(utf8.size());
    for (const char c : utf8) glyphs.push_back({static_cast<char32_t>(c), 1});
    return glyphs;
  }
  for (const Piece& p : DecodePieces(utf8)) glyphs.push_back(p.glyph);
  return glyphs;
}

int TextCells(std::string_view utf8) {
  if (PlainAscii(utf8)) return static_cast<int>(utf8.size());
  int cells = 0;
  for (const Piece& p : DecodePieces(utf8)) cells += p.glyph.width;
  return cells;
}

void AppendFitText(std::string& out, std::string_view utf8, int cells) {
  if (cells <= 0) return;
  const auto field = static_cast<size_t>(cells);
  if (utf8.size() <= field && PlainAscii(utf8)) {
    out.append(utf8);
    out.append(field - utf8.size(), ' ');
    return;
  }
  const std::vector<Piece> pieces = DecodePieces(utf8);
  int total = 0;
  for (const Piece& p : pieces) total += p.glyph.width;
  if (total <= cells) {
    out.append(utf8);
    out.append(static_cast<size_t>(cells - total), ' ');
    return;
  }
  int used = 0;
  size_t end = 0;
  for (const Piece& p : pieces) {
    if (used + p.glyph.width > cells - 1) break;
    used += p.glyph.width;
    end = p.end;
  }
  out.append(utf8.substr(0, end));
  out += '~';
  out.append(static_cast<size_t>(cells - 1 - used), ' ');
}

std::string FitText(std::string_view utf8, int cells) {
  std::string out;
  AppendFitText(out, utf8, cells);
  return out;
}

namespace {

bool Continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The shortest end of `utf8` that still holds more than `cells` cells, cut
// where decoding the whole text also cuts (every glyph is at most four bytes
// and at least one cell wide); the whole text when it is short. A byte that
// does not continue a sequence starts a glyph, and so does a continuation byte
// with three more before it: no sequence reaches it.
std::string_view TailToFit(std::string_view utf8, int cells) {
  const size_t keep = FitTextTailBytes(cells) - 3;  // and up to three bytes before
  if (utf8.size() <= keep) return utf8;
  const size_t start = utf8.size() - keep;
  for (size_t back = 0; back <= 3 && back <= start; ++back) {
    if (!Continuation(utf8[start - back])) return utf8.substr(start - back);
  }
  return utf8.substr(start);
}

}  // namespace

// Costs in proportion to the cells shown, however long the text: a path
// thousands of levels deep is shown as fast as a short one.
std::string FitTextTail(std::string_view whole, int cells) {
  if (cells <= 0) return {};
  // Only the end is decoded; when it is not the whole text, the text is longer
  // than the field for sure.
  const std::string_view utf8 = TailToFit(whole, cells);
  // Printable ASCII is a cell a byte: the field is the text's last bytes.
  if (PlainAscii(utf8)) {
    const auto field = static_cast<size_t>(cells);
    std::string out;
    out.reserve(field);
    if (utf8.size() == whole.size() && utf8.size() <= field) {
      out.append(utf8);
    } else {
      out += '~';
      out.append(utf8.substr(utf8.size() - (field - 1)));
    }
    out.resize(field, ' ');
    return out;
  }
  const std::vector<Piece> pieces = DecodePieces(utf8);
  if (utf8.size() == whole.size()) {
    int total = 0;
    for (const Piece& p : pieces) total += p.glyph.width;
    if (total <= cells) return std::string(utf8) + std::string(cells - total, ' ');
  }
  int used = 0;
  size_t begin = utf8.size();
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
    if (used + it->glyph.width > cells - 1) break;
    used += it->glyph.width;
    begin = it->begin;
  }
  std::string out(1, '~');
  out.append(utf8.substr(begin));
  out.append(static_cast<size_t>(cells - 1 - used), ' ');
  return out;
}

}  // namespace console
